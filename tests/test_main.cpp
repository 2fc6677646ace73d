#include <QFile>
#include <QTemporaryDir>
#ifdef BREVORA_WIDGET_TESTS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <gtest/gtest.h>

#ifndef BREVORA_TESTS_WITHOUT_ENGINE
#include "platform/ownthread.h"
#endif
#ifdef BREVORA_TESTS_WITH_WORDS
#include "translations.h"
#endif


int main(int argc, char** argv)
{
#ifdef BREVORA_WIDGET_TESTS
    // Offscreen unless a run asks for a platform on a screen by name (the
    // Windows checks measure the captions with Windows' own).
    const QByteArray platform = qgetenv("BREVORA_WINDOW_TESTS_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
#ifdef _WIN32
    // The offscreen platform reads its faces from a folder, Qt's own by
    // default, which holds none: the system's font folder is the one a
    // window on screen would use.
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", QFile::encodeName(qEnvironmentVariable("WINDIR") + QStringLiteral("\\Fonts")));
#endif
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    // The fallback folder is the home folder: keep the user's own out of reach.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    // Nor does the user's desktop hear of the tests' runs: no session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + QFile::encodeName(home.path()) + "/no-bus");
#ifdef BREVORA_TESTS_WITH_WORDS
    // The front ends' English counts, as the programs load them ("1 copy",
    // "2 copies"), whatever the language of the machine running the tests.
    const brevora::Translations english(QLocale(QLocale::English));
#endif
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#ifndef BREVORA_TESTS_WITHOUT_ENGINE
    return brevora::platform::finishProcess(result);
#else
    return result;
#endif
}
