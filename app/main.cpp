#include <QApplication>
#include <QSettings>

#include "mainwindow.h"
#include "translations.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const brevora::Translations translations;
    // Lets the desktop match the window to its launcher entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.brevora.Brevora"));
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, brevora::kStoreName, brevora::kStoreName);
    brevora::MainWindow window(store, nullptr, [] { QCoreApplication::exit(0); });
    window.show();
    return app.exec();
}
