/*
 * Checks how a count of seconds is shown as hours:minutes:seconds once `clockParts` has split it
 * and `clockText` has written it. Seconds round half to even (2.5 gives 2, 3.5 gives 4), and a
 * rounded sixty carries into minutes and then hours. Hours have no upper limit, as 26 and 40000
 * show.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine.h"
#include "fixtures.h"

namespace brevora {
namespace {

// Seconds in, and the exact clock text expected out.
struct ClockCase {
    const char* name;
    double seconds;
    const char* text;
};

class ClockText : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockText, ShowsHoursMinutesSeconds)
{
    EXPECT_EQ(clockText(clockParts(GetParam().seconds)), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Times, ClockText, ::testing::Values(
    ClockCase{"HourTwoMinutesFive", 3725, "1:02:05"},
    ClockCase{"FourSeconds", 4, "0:00:04"},
    ClockCase{"Zero", 0, "0:00:00"},
    ClockCase{"ExactlyOneSecond", 1, "0:00:01"},
    ClockCase{"TenHours", 36000, "10:00:00"},
    ClockCase{"TwentySixHours", 93600, "26:00:00"},
    ClockCase{"HalfRoundsToEvenDown", 2.5, "0:00:02"},
    ClockCase{"HalfRoundsToEvenUp", 3.5, "0:00:04"},
    ClockCase{"RoundedSixtyCarriesIntoMinutes", 59.5, "0:01:00"},
    ClockCase{"RoundedSixtyCarriesIntoHours", 3599.7, "1:00:00"},
    ClockCase{"PastSixteenBitHours", 40000.0 * 3600, "40000:00:00"}),
    testing::CaseName());

}  // namespace
}  // namespace brevora
