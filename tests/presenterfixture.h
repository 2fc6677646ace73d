#pragma once

#include <QFile>

#include "presenterdriver.h"
#include "fakewindow.h"
#include "fixtures.h"
#include "scratchsettings.h"

namespace brevora::testing {

/// The presenter and its engine over a fake window, dialogs, clock and settings, with a
/// temporary folder holding "src" and "tgt".
class PresenterTest : public ::testing::Test {
protected:
    PresenterTest()
    {
        makePath(tree.path("src"));
        makePath(tree.path("tgt"));
        window.setPath(Control::SourceDirectory, tree.path("src"));
        window.setPath(Control::TargetDirectory, tree.path("tgt"));
        state.copy = {100, 100, Preset::NormalWeb, CopyMetadata::All};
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
    PresenterDriver engine{state, window, dialogs, settings, clock};
};

}  // namespace brevora::testing
