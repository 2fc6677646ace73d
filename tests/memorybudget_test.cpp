// The memory a run's images share: what a reservation takes, waits for or
// is refused, and what one image may take alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "enginefixture.h"
#include "wait.h"

namespace brevora {
namespace {

// One call to MemoryBudget::admit: limit is the shared budget, alone what one image may take by
// itself, used what is already held, bytes what is asked, and stopped whether the budget has been
// stopped.
struct AdmissionCase {
    const char* name;
    double limit, alone, used, bytes;
    bool stopped;
    MemoryBudget::Admission expected;
};

class Admission : public ::testing::TestWithParam<AdmissionCase> {};

TEST_P(Admission, AReservationTakesWaitsOrIsRefused)
{
    const AdmissionCase& c = GetParam();
    // admit is called directly with plain numbers, so each answer is checked without threads or
    // waiting.
    EXPECT_EQ(MemoryBudget::admit(c.limit, c.alone, c.used, c.bytes, c.stopped), c.expected);
}

using Answer = MemoryBudget::Admission;
// Traced for limit 100: with 60 held, 40 reaches exactly 100 and is taken while 41 waits; 101 is
// over the budget and is refused rather than left waiting. With alone 400, 101 is taken only while
// nothing is held and 401 is refused; once 101 is held, even 1 byte waits. An alone of 50, below
// the limit, leaves the limit of 100 in force.
INSTANTIATE_TEST_SUITE_P(Budget, Admission, ::testing::Values(
    AdmissionCase{"FitsBesideWhatIsHeldExactly", 100, 0, 60, 40, false, Answer::Take},
    AdmissionCase{"OneByteMoreWaits", 100, 0, 60, 41, false, Answer::Wait},
    AdmissionCase{"TheWholeBudgetIsTakenWhenNothingIsHeld", 100, 0, 0, 100, false, Answer::Take},
    AdmissionCase{"TheWholeBudgetWaitsWhileAnythingIsHeld", 100, 0, 1, 100, false, Answer::Wait},
    AdmissionCase{"OneByteMoreThanTheWholeBudgetIsRefused", 100, 0, 0, 101, false, Answer::Refuse},
    AdmissionCase{"MoreThanTheBudgetIsRefusedRatherThanWaitedFor", 100, 0, 60, 101, false, Answer::Refuse},
    AdmissionCase{"OneByteOverTheSharedBudgetRunsAloneWhenNothingIsHeld", 100, 400, 0, 101, false, Answer::Take},
    AdmissionCase{"OneByteOverTheSharedBudgetWaitsWhileAnythingIsHeld", 100, 400, 1, 101, false, Answer::Wait},
    AdmissionCase{"AllThatOneImageMayTakeAloneIsTaken", 100, 400, 0, 400, false, Answer::Take},
    AdmissionCase{"OneByteMoreThanOneImageMayTakeAloneIsRefused", 100, 400, 0, 401, false, Answer::Refuse},
    AdmissionCase{"NothingFitsBesideAnImageRunningAlone", 100, 400, 101, 1, false, Answer::Wait},
    AdmissionCase{"AnAllowanceAloneBelowTheSharedOneChangesNothing", 100, 50, 0, 100, false, Answer::Take},
    AdmissionCase{"NothingIsTakenOnceStopped", 100, 0, 0, 1, true, Answer::Stopped}),
    testing::CaseName());

/// Threads a test waits for: one that has not ended within the bound is left
/// to itself and the wait fails, so a broken budget fails the test instead of
/// hanging it. What the threads use is theirs (shared), as a thread left
/// behind outlives the test.
class BoundedThreads {
public:
    // Joining here keeps a joinable std::thread from being destroyed, which would call
    // std::terminate; after an explicit joinAll the vectors are empty and this does nothing.
    ~BoundedThreads() { joinAll(); }
    void start(std::function<void()> work)
    {
        // The flag is shared with the thread, so a thread that joinAll detaches still writes into
        // live memory after this object is gone.
        auto ended = std::make_shared<std::atomic<bool>>(false);
        m_ended.push_back(ended);
        m_threads.emplace_back([work = std::move(work), ended] {
            work();
            *ended = true;
        });
    }
    /// Whether every thread ended within the bound.
    bool joinAll()
    {
        // Waits up to 30 seconds for every flag to be set; the result says only whether all ended
        // in time.
        const bool ended = testing::waitUntil(
            [&] { return std::all_of(m_ended.begin(), m_ended.end(), [](const auto& one) { return one->load(); }); },
            std::chrono::seconds(30));
        // Ended threads are joined and the rest detached, so joinAll returns instead of blocking
        // on a reservation that never wakes.
        for (std::size_t i = 0; i < m_threads.size(); ++i) {
            if (*m_ended[i])
                m_threads[i].join();
            else
                m_threads[i].detach();
        }
        m_threads.clear();
        m_ended.clear();
        return ended;
    }

private:
    std::vector<std::thread> m_threads;
    std::vector<std::shared_ptr<std::atomic<bool>>> m_ended;
};

TEST(MemoryBudget, ALargeReservationWaitsForTheOthersAndTheOnesAfterItWaitBehindIt)
{
    // The budget and counters are held through shared_ptr and captured by value, so a thread left
    // detached keeps them alive.
    const auto budget = std::make_shared<MemoryBudget>(100);
    ASSERT_TRUE(budget->acquire(60));
    const auto order = std::make_shared<std::atomic<int>>(0);
    const auto largeAt = std::make_shared<std::atomic<int>>(0);
    const auto smallAt = std::make_shared<std::atomic<int>>(0);
    BoundedThreads threads;
    threads.start([=] {
        EXPECT_TRUE(budget->acquire(100));
        *largeAt = ++*order;
        budget->release(100);
    });
    // The second thread starts only once the first is queued, which fixes which one asked first.
    ASSERT_TRUE(testing::waitUntil([&] { return budget->waiting() == 1; }, std::chrono::seconds(30)));
    // Fits beside the 60 held, but the large one asked first.
    threads.start([=] {
        EXPECT_TRUE(budget->acquire(10));
        *smallAt = ++*order;
        budget->release(10);
    });
    // Both waiting, with order still 0, shows that the 10 was held back although 60 + 10 fits
    // within 100.
    ASSERT_TRUE(testing::waitUntil([&] { return budget->waiting() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(*order, 0);
    // Freeing the 60 lets the large one take all 100 and give it back, and only then the small
    // one: order 1, then 2.
    budget->release(60);
    ASSERT_TRUE(threads.joinAll()) << "a reservation is still waiting";
    EXPECT_EQ(*largeAt, 1);
    EXPECT_EQ(*smallAt, 2);
    EXPECT_FALSE(budget->acquire(101)) << "more than the whole budget";
    EXPECT_TRUE(budget->acquire(100)) << "a refusal holds nothing and blocks no one";
}

struct AloneCase {
    const char* name;
    double shared, physical, expected;
};

class MemoryAlone : public ::testing::TestWithParam<AloneCase> {};

TEST_P(MemoryAlone, IsAQuarterOfTheMachineAndNeverLessThanTheSharedBudget)
{
    EXPECT_EQ(memoryAlone(GetParam().shared, GetParam().physical), GetParam().expected);
}

// memoryAlone is expected to give a quarter of physical, or shared when that quarter is smaller:
// 4000 gives 1000, 960 gives 240, 964 gives 241, 956 gives 239 and so 240, and 0 gives 240.
INSTANTIATE_TEST_SUITE_P(Budget, MemoryAlone, ::testing::Values(
    AloneCase{"AQuarterOfTheMachine", 240, 4000, 1000},
    AloneCase{"AQuarterEqualToTheSharedBudget", 240, 960, 240},
    AloneCase{"AQuarterAByteOverTheSharedBudget", 240, 964, 241},
    AloneCase{"AQuarterAByteUnderTheSharedBudgetGivesTheShared", 240, 956, 240},
    AloneCase{"AMachineThatDoesNotTellGivesTheShared", 240, 0, 240}),
    testing::CaseName());

TEST(MemoryBudget, AnImageOverTheSharedBudgetRunsOnlyWithNothingBesideIt)
{
    // Shared budget 100 and up to 400 for one image alone: the 300 asked below is over the shared
    // budget but within the allowance.
    const auto budget = std::make_shared<MemoryBudget>(100, 400);
    EXPECT_EQ(budget->alone(), 400);
    ASSERT_TRUE(budget->acquire(10));
    const auto order = std::make_shared<std::atomic<int>>(0);
    const auto largeAt = std::make_shared<std::atomic<int>>(0);
    const auto smallAt = std::make_shared<std::atomic<int>>(0);
    // largeHeld tells the test the 300 was granted; the promise keeps it held until the small
    // request has been seen waiting.
    const auto largeHeld = std::make_shared<std::atomic<bool>>(false);
    const auto letLargeGo = std::make_shared<std::promise<void>>();
    const std::shared_future<void> largeLetGo = letLargeGo->get_future().share();
    BoundedThreads threads;
    threads.start([=] {
        EXPECT_TRUE(budget->acquire(300));
        *largeAt = ++*order;
        *largeHeld = true;
        // Bounded, so the thread still releases and ends if the test never sets the promise.
        largeLetGo.wait_for(std::chrono::seconds(30));
        budget->release(300);
    });
    ASSERT_TRUE(testing::waitUntil([&] { return budget->waiting() == 1; }, std::chrono::seconds(30)));
    EXPECT_FALSE(*largeHeld) << "taken while another image is decoded";
    budget->release(10);
    // Only once the 10 is released and nothing else is held does the 300 go through.
    ASSERT_TRUE(testing::waitUntil([&] { return largeHeld->load(); }, std::chrono::seconds(30)));
    // Fits the shared budget, but not beside the image running alone.
    threads.start([=] {
        EXPECT_TRUE(budget->acquire(1));
        *smallAt = ++*order;
        budget->release(1);
    });
    // The 1-byte request waits although it fits the shared budget, because the 300 is running
    // alone.
    ASSERT_TRUE(testing::waitUntil([&] { return budget->waiting() == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(*smallAt, 0);
    letLargeGo->set_value();
    ASSERT_TRUE(threads.joinAll()) << "a reservation is still waiting";
    EXPECT_EQ(*largeAt, 1);
    EXPECT_EQ(*smallAt, 2);
    EXPECT_FALSE(budget->acquire(401)) << "more than one image may take alone";
}

TEST(MemoryBudget, StoppingWakesTheReservationsWaitingAndRefusesTheOnesToCome)
{
    const auto budget = std::make_shared<MemoryBudget>(100);
    ASSERT_TRUE(budget->acquire(100));
    const auto refused = std::make_shared<std::atomic<int>>(0);
    BoundedThreads threads;
    // Three reservations of 10 wait behind a full budget of 100; stop must wake each of them with
    // a refusal.
    for (int i = 0; i < 3; ++i)
        threads.start([=] { *refused += budget->acquire(10) ? 0 : 1; });
    ASSERT_TRUE(testing::waitUntil([&] { return budget->waiting() == 3; }, std::chrono::seconds(30)));
    budget->stop();
    ASSERT_TRUE(threads.joinAll()) << "a reservation is still waiting after the stop";
    EXPECT_EQ(*refused, 3);
    // With everything released, a stopped budget still refuses, so even acquire(1) returns false.
    budget->release(100);
    EXPECT_FALSE(budget->acquire(1));
}

}  // namespace
}  // namespace brevora
