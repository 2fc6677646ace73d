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
    testing::PresenterDriver engine{state, window, dialogs, settings, clock};
};

TEST_F(ClockDisplay, TotalFillsItsFieldsAndCaption)
{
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
    double secondsGone;  // against the 4 s an empty run is estimated at
    std::vector<QString> shown;
};

class TimeLeftAtStart : public ClockDisplay, public ::testing::WithParamInterface<TimeLeftCase> {};

TEST_P(TimeLeftAtStart, ShowsUnderASecondOnlyBelowOne)
{
    state.TimeProc = GetParam().secondsGone;
    engine.BuildDirectories();
    std::vector<QString> shown;
    for (const auto& [control, text] : window.textLog)
        if (control == Control::DispTimeLeft)
            shown.push_back(text);
    EXPECT_EQ(shown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Clocks, TimeLeftAtStart, ::testing::Values(
    // The last text is the finished run's.
    TimeLeftCase{"ExactlyOneSecondIsAClock", 3, {"0:00:01", "0"}},
    TimeLeftCase{"JustUnderOneSecondIsUnderASecond", 3.25, {"0:00:01", "<1 sec", "0"}}),
    testing::CaseName());

}  // namespace
}  // namespace brevora
