/*
 * Tests of the presenter's clock fields: a total of seconds shown as h:mm:ss, a negative time left
 * held at zero in the state itself, and the time-left texts set during a run over one empty
 * folder. Each test drives PresenterDriver over a fake window whose text log keeps every text set,
 * in order, and a fake clock whose step sets the time between readings.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fixtures.h"

#include "presenterdriver.h"
#include "fakewindow.h"

namespace brevora {
namespace {

class ClockDisplay : public ::testing::Test {
protected:
    struct NoSettings : SettingsPort {
        void StoreSettings() override {}
        QString storedTimePerImage() const override { return {}; }
    };
    State state;
    testing::FakeWindow window;
    testing::FakeDialogs dialogs;
    NoSettings settings;
    testing::FakeClock clock;
    // Declared last, so the state and fakes it is given are already constructed when it is.
    testing::PresenterDriver engine{state, window, dialogs, settings, clock};
};

TEST_F(ClockDisplay, TotalFillsItsFieldsAndCaption)
{
    // 3725 s is 1 h, 2 min and 5 s.
    state.TimeTot = 3725;
    engine.DispTimeTotBuild();
    EXPECT_EQ(window.text(Control::DispTimeTot), "1:02:05");
}

TEST_F(ClockDisplay, NegativeTimeLeftIsClampedToZeroInTheState)
{
    state.TimeLeft = -12.5;
    engine.DispTimeLeftBuild();
    EXPECT_EQ(state.TimeLeft, 0);
    EXPECT_EQ(window.text(Control::DispTimeLeft), "0:00:00");
}

struct TimeLeftCase {
    const char* name;
    double secondsGone;  // at the end of the one folder, against the 4 s an empty run is estimated at
    std::vector<QString> shown;
};

class TimeLeftAtFolderEnd : public ClockDisplay, public ::testing::WithParamInterface<TimeLeftCase> {};

TEST_P(TimeLeftAtFolderEnd, ShowsUnderASecondOnlyBelowOne)
{
    testing::TempTree tree;
    testing::makePath(tree.path("src"));
    testing::makePath(tree.path("tgt"));
    window.setPath(Control::SourceDirectory, tree.path("src"));
    window.setPath(Control::TargetDirectory, tree.path("tgt"));
    state.copy.boxWidth = 10;
    state.copy.boxHeight = 10;
    engine.ScanTree();
    // Only the texts the run sets are counted, not the scan's.
    window.textLog.clear();
    // The clock moves at each reading: the start, then the folder's end.
    clock.step = GetParam().secondsGone;
    engine.BuildDirectories();
    std::vector<QString> shown;
    for (const auto& [control, text] : window.textLog)
        if (control == Control::DispTimeLeft)
            shown.push_back(text);
    EXPECT_EQ(shown, GetParam().shown);
}

// With 4 s estimated, 3 s gone leaves exactly 1 s, shown as a clock. 3.25 s gone leaves 0.75 s,
// shown as under a second.
INSTANTIATE_TEST_SUITE_P(Clocks, TimeLeftAtFolderEnd, ::testing::Values(
    // The first text is the start's, the last the finished run's.
    TimeLeftCase{"ExactlyOneSecondIsAClock", 3, {"0:00:04", "0:00:01", "0"}},
    TimeLeftCase{"JustUnderOneSecondIsUnderASecond", 3.25, {"0:00:04", "0:00:01", "<1 sec", "0"}}),
    testing::CaseName());

}  // namespace
}  // namespace brevora
