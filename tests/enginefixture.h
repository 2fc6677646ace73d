#pragma once

#include <QFile>

#include "enginedriver.h"
#include "fakewindow.h"
#include "fixtures.h"
#include "scratchsettings.h"

namespace brevora::testing {

/// An engine over a fake window, dialogs, clock and settings, with a
/// temporary folder holding "src" and "tgt".
class EngineTest : public ::testing::Test {
protected:
    EngineTest()
    {
        makePath(tree.path("src"));
        makePath(tree.path("tgt"));
        window.setPath(Control::SourceDirectory, tree.path("src"));
        window.setPath(Control::TargetDirectory, tree.path("tgt"));
        state.VIWidth = 100;
        state.VIHeight = 100;
        state.ResizeQuality = presetFlags(Preset::NormalWeb);
    }

    QString src(const QString& relative = {}) const { return tree.path("src/" + relative); }
    QString tgt(const QString& relative = {}) const { return tree.path("tgt/" + relative); }
    static bool exists(const QString& path) { return QFile::exists(path); }

    TempTree tree;
    State state;
    FakeWindow window;
    FakeDialogs dialogs;
    ScratchSettings settings{state};
    FakeClock clock;
    EngineDriver engine{state, window, dialogs, settings, clock};
};

}  // namespace brevora::testing
