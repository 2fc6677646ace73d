#pragma once

#include <QApplication>
#include <QSettings>
#include <QTest>

#include <memory>

#include "fakewindow.h"
#include "fixtures.h"
#include "mainwindow.h"
#include "platform/ownthread.h"
#include "wait.h"

namespace brevora::testing {

/// The real main window over a throw-away store, with fake dialogs and an
/// exit that only counts.
class WindowTest : public ::testing::Test {
protected:
    void store(const QString& key, const QString& value) { ini.setValue("Directories/" + key, value); }

    MainWindow& open()
    {
        window = std::make_unique<MainWindow>(ini, &dialogs, [this] { ++exits; });
        window->show();
        return *window;
    }

    template <class T = QWidget>
    T* child(const char* name) const
    {
        T* found = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    /// Clicks a control and lets the window work until what it started (a
    /// scan, a run, a folder being made, a drive's answer) is done.
    void click(const char* name)
    {
        QTest::mouseClick(child(name), Qt::LeftButton);
        settle();
    }
    void settle()
    {
        waitUntil([this] { return !window->presenter().busy() && !window->commands().pending(); });
    }

    void TearDown() override
    {
        window.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
        // A folder listing or a drive's answer still out would run on into
        // the next test, or into the program's exit.
        EXPECT_TRUE(platform::settleOwnThreads(std::chrono::seconds(10)))
            << "a call on a thread of its own outlived the test";
    }

    TempTree tree;
    QSettings ini{tree.path("store.ini"), QSettings::IniFormat};
    FakeDialogs dialogs;
    int exits = 0;
    std::unique_ptr<MainWindow> window;
};

}  // namespace brevora::testing
