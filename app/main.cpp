#include <QApplication>
#include <QSettings>

#include <memory>

#include "mainwindow.h"
#include "platform/memory.h"
#include "platform/ownthread.h"
#include "settingsstore.h"
#include "textfit.h"
#include "translations.h"

int main(int argc, char** argv)
{
    // Before any thread starts: the workers then share the heaps set up here.
    brevora::platform::prepareAllocator();
    QApplication app(argc, argv);
    const brevora::Translations translations;
    brevora::loadShippedFaces(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    // Lets the desktop match the window to its launcher entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.brevora.Brevora"));
    int code = 0;
    {
        const std::unique_ptr<QSettings> store = brevora::nativeStore();
        brevora::MainWindow window(*store, nullptr, [] { QCoreApplication::exit(0); });
        // Message boxes and the prompt carry the program's icon too.
        QApplication::setWindowIcon(window.windowIcon());
        window.show();
        code = app.exec();
    }
    // The window and the store are gone, the store written.
    return brevora::platform::finishProcess(code);
}
