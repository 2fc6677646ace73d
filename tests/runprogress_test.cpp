// The numbers both front ends show of a run and of a scan, decided once in
// the engine: the progress value at each moment, the estimate, and whether
// a run may start.

#include <gtest/gtest.h>

#include <QDir>

#include <atomic>
#include <cmath>
#include <vector>

#include "fakeclock.h"
#include "fixtures.h"
#include "jpegs.h"
#include "platform/platform.h"
#include "run/admission.h"
#include "run/runcontroller.h"
#include "run/runestimate.h"
#include "run/runprogress.h"
#include "systemcalls.h"
#include "wait.h"

namespace brevora {
namespace {

using testing::CaseName;
using testing::TempTree;

// --- The progress value ------------------------------------------------------

const QDateTime kStart(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

/// Counts with `images` counted, `toFit` of them to fit, `handled` handled
/// of which `written` written and `upToDate` up to date.
RunCounts countsOf(int images, int toFit, int handled, int written, int upToDate)
{
    // Fields not set here keep whatever a fresh `RunCounts` starts them at.
    RunCounts counts;
    counts.images = images;
    counts.toFit = toFit;
    counts.handled = handled;
    counts.written = written;
    counts.upToDate = upToDate;
    return counts;
}

// The inputs of one meter reading (its moment, the counts, the starting seconds per image and the
// seconds since the start) and every figure the resulting `RunProgress` must show.
struct ProgressCase {
    std::string name;
    RunProgress::Moment moment;
    RunCounts counts;
    double perImage;  ///< at the start
    double seconds;   ///< since the start
    int wholePercent;
    double bar;
    int imagesLeft;
    double perImageAfter;
    double total;
    double left;
};

class Progress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(Progress, IsTakenByTheRulesOfItsMoment)
{
    const ProgressCase& c = GetParam();
    // The meter starts from the counts, the starting per-image time and `kStart`. `progress()`
    // gives the Start moment as is, and the switch replaces it with the reading for the case's
    // moment at `now`.
    RunMeter meter(c.counts, c.perImage, kStart);
    const QDateTime now = kStart.addMSecs(static_cast<qint64>(c.seconds * 1000));
    RunProgress p = meter.progress();
    switch (c.moment) {
    case RunProgress::Moment::Start: break;
    case RunProgress::Moment::Entry: p = meter.entry(c.counts, QStringLiteral("/src/a.jpg"), now); break;
    case RunProgress::Moment::FolderDone: p = meter.folderDone(c.counts, now); break;
    case RunProgress::Moment::End: p = meter.end(c.counts, now); break;
    }
    EXPECT_EQ(p.moment, c.moment);
    EXPECT_EQ(p.wholePercent(), c.wholePercent);
    EXPECT_DOUBLE_EQ(p.barPercent(), c.bar);
    EXPECT_EQ(p.imagesLeft, c.imagesLeft);
    EXPECT_DOUBLE_EQ(p.perImage, c.perImageAfter);
    EXPECT_DOUBLE_EQ(p.total, c.total);
    EXPECT_DOUBLE_EQ(p.left, c.left);
    // `current` names an image only for an Entry reading; every other moment leaves it empty.
    EXPECT_EQ(p.current, c.moment == RunProgress::Moment::Entry ? QStringLiteral("/src/a.jpg") : QString());
}

using M = RunProgress::Moment;

// Every total is the images to fit times the per-image time plus a fixed 4 s, and `left` uses the
// images still to fit the same way. `imagesLeft` is images less handled with no floor, so handling
// 3 of 2 gives -1. The bar stops at 100 while the whole percent does not, and with nothing counted
// both read 100.
INSTANTIATE_TEST_SUITE_P(RunMeter, Progress, ::testing::Values(
    // 10 to fit at 0.5 s: 9 s, all of it left.
    ProgressCase{"StartIsTheEstimateFromCount", M::Start, countsOf(10, 10, 0, 0, 0), 0.5, 0, 0, 0, 10, 0.5, 9, 9},
    // (9 × 0.5 + 4 s / 2) / 10 = 0.65; left 8 × 0.65 + 4; total 10 × 0.65 + 4.
    ProgressCase{"EntrySmoothsByNineTenths", M::Entry, countsOf(10, 10, 2, 2, 0), 0.5, 4, 20, 20, 8, 0.65, 10.5, 9.2},
    // Up to date only: nothing worked on, nothing learned.
    ProgressCase{"EntryWithNothingWorkedOnLearnsNothing", M::Entry, countsOf(10, 8, 2, 0, 2), 0.5, 4, 20, 20, 8, 0.5, 8, 8},
    // 29 ÷ 100 × 100 is a hair below 29: rounded down, division first.
    ProgressCase{"PercentIsTheDivisionFirstRoundedDown", M::Entry, countsOf(100, 0, 29, 0, 29), 1, 0, 28,
                 29.0 / 100 * 100, 71, 1, 4, 4},
    ProgressCase{"PercentPassesAHundredTheBarDoesNot", M::Entry, countsOf(2, 0, 3, 0, 3), 1, 0, 150, 100, -1, 1, 4, 4},
    ProgressCase{"NothingCountedIsAHundredPercent", M::Entry, countsOf(0, 0, 1, 0, 1), 1, 0, 100, 100, -1, 1, 4, 4},
    // 10 × 0.5 + 4 = 9 less 3 s gone.
    ProgressCase{"FolderDoneIsTheTotalLessTheTimeGone", M::FolderDone, countsOf(10, 10, 2, 2, 0), 0.5, 3, 20, 20, 8, 0.5, 9, 6},
    ProgressCase{"FolderDoneNeverLeavesLessThanNothing", M::FolderDone, countsOf(10, 10, 2, 2, 0), 0.5, 30, 20, 20, 8, 0.5, 9, 0},
    // 12 s over the 4 fitted; the up-to-date one teaches nothing.
    ProgressCase{"EndMeasuresAndLearnsPerFittedImage", M::End, countsOf(5, 4, 5, 4, 1), 0.5, 12, 100, 100, 0, 3, 12, 0},
    ProgressCase{"EndWithNothingFittedKeepsTheStartingTime", M::End, countsOf(5, 0, 5, 0, 5), 0.5, 12, 100, 100, 0, 0.5, 12, 0}),
    CaseName());

/// Records what a run controller says of its progress.
struct ProgressRecord {
    // Every `RunProgress` the controller sent, in the order it sent them.
    std::vector<RunProgress> progress;
    /// The moment of each report, entries and folders included, in order.
    QStringList order;
};

// A hand-made plan of two folders: a note and a.jpg in the first, b.jpg in the second. A fake
// clock lets every elapsed time be counted exactly.
TEST(RunProgress, TheControllerTellsEachMomentBeforeItsReport)
{
    TempTree tree;
    testing::makePath(tree.path("src/A"));
    testing::makePath(tree.path("tgt"));
    testing::writeFile(tree.path("src/n.txt"), "a note");
    ASSERT_TRUE(testing::writeJpeg(tree.path("src/a.jpg"), 40, 30));
    ASSERT_TRUE(testing::writeJpeg(tree.path("src/A/b.jpg"), 40, 30));
    const QChar sep = platform::separator();
    RunPlan plan;
    plan.sourceFolders = {QDir::toNativeSeparators(tree.path("src")) + sep, QDir::toNativeSeparators(tree.path("src/A")) + sep};
    plan.files = {{QStringLiteral("n.txt"), QStringLiteral("a.jpg")}, {QStringLiteral("b.jpg")}};
    plan.target = QDir::toNativeSeparators(tree.path("tgt"));
    plan.copy = CopySpec{20, 20, Preset::NormalWeb, CopyMetadata::All};
    // The starting seconds per image, which the meter smooths from and which enters the first
    // entry's figure below.
    plan.perImage = 2;

    testing::FakeClock clock;
    // Each reading of the clock moves it one second, so elapsed time is the number of readings
    // since the start.
    clock.step = 1;
    RunController controller;
    // With one worker the reports can be checked as the single fixed order below.
    controller.setWorkers(1);
    controller.setClock(clock);
    ProgressRecord record;
    bool finished = false;
    QObject::connect(&controller, &RunController::progressed, [&](const RunProgress& p) {
        record.progress.push_back(p);
        // The moment is logged as its number: 0 Start, 1 Entry, 2 FolderDone, 3 End, as the
        // expected order shows.
        record.order << QStringLiteral("progress %1 %2").arg(static_cast<int>(p.moment)).arg(p.handled);
    });
    QObject::connect(&controller, &RunController::entryHandled, [&](const EntryReport& e) { record.order << "entry " + e.name; });
    QObject::connect(&controller, &RunController::folderDone, [&](std::size_t i) { record.order << QStringLiteral("folder %1").arg(i); });
    QObject::connect(&controller, &RunController::finished, [&] {
        record.order << QStringLiteral("finished");
        finished = true;
    });
    controller.start(plan);
    EXPECT_TRUE(record.progress.empty()) << "nothing is told from inside start()";
    ASSERT_TRUE(testing::waitUntil([&] { return finished; }, std::chrono::seconds(60)));

    // The note before the first image moves nothing: no progress for it.
    EXPECT_EQ(record.order, QStringList({"progress 0 0", "entry n.txt", "progress 1 1", "entry a.jpg", "progress 2 1",
                                         "folder 0", "progress 1 2", "entry b.jpg", "progress 2 2", "folder 1",
                                         "progress 3 2", "finished"}));
    // Six reports: the start, a.jpg, the first folder, b.jpg, the second folder and the end. The
    // note adds none.
    ASSERT_EQ(record.progress.size(), 6u);
    // The clock moves a second at each reading: start, a.jpg, the folder,
    // b.jpg, the folder, the end.
    const RunProgress& first = record.progress[1];
    // The a.jpg entry, read one second after the start. Of two images one is handled, so one is
    // left. One second over one fitted image is smoothed into the starting 2 s as (9 × 2 + 1) ÷ 10
    // = 1.9.
    EXPECT_EQ(first.current, plan.sourceFolders[0] + "a.jpg");
    EXPECT_EQ(first.imagesLeft, 1);
    EXPECT_DOUBLE_EQ(first.elapsed, 1);
    EXPECT_DOUBLE_EQ(first.perImage, (9 * 2 + 1.0) / 10);
    // The end comes five readings after the start, so the run took 5 s.
    const RunProgress& end = record.progress.back();
    EXPECT_DOUBLE_EQ(end.total, 5);
    EXPECT_DOUBLE_EQ(end.perImage, 2.5) << "5 s over the 2 images fitted";
    // The controller still holds the last reading after `finished`.
    EXPECT_DOUBLE_EQ(controller.progress().perImage, 2.5);
}

// --- The estimate of a scan --------------------------------------------------

struct EstimateCase {
    // Scan totals in, and the images to fit and seconds the estimate must give.
    std::string name;
    int images;
    int upToDate;
    int kept;
    double perImage;
    int toFit;
    double seconds;
};

class LearnedEstimate : public ::testing::TestWithParam<EstimateCase> {};

// Images to fit are images less those up to date and those kept. The seconds are that count times
// the learned time plus 4 s: 10 × 1.2 + 4 = 16, and (10 − 3 − 2) × 2 + 4 = 14. Every case expects
// one image at a time.
TEST_P(LearnedEstimate, CountsTheImagesToFitAtTheLearnedTime)
{
    const EstimateCase& c = GetParam();
    ScanTotals totals;
    totals.images = c.images;
    totals.upToDate = c.upToDate;
    totals.keptNotOurs = c.kept;
    const ScanEstimate estimate = learnedEstimate(totals, c.perImage);
    EXPECT_EQ(estimate.imagesToFit, c.toFit);
    EXPECT_DOUBLE_EQ(estimate.seconds, c.seconds);
    EXPECT_DOUBLE_EQ(estimate.perImage, c.perImage);
    EXPECT_EQ(estimate.atOnce, 1);
}

INSTANTIATE_TEST_SUITE_P(Estimate, LearnedEstimate, ::testing::Values(
    EstimateCase{"NoImagesIsFourSeconds", 0, 0, 0, 0.75, 0, 4},
    EstimateCase{"EveryImageToFit", 10, 0, 0, 1.2, 10, 16},
    EstimateCase{"UpToDateAndKeptCostNothing", 10, 3, 2, 2, 5, 14}),
    CaseName());

// --- Whether a run may start -------------------------------------------------

/// A scanned tree: pics with the subfolder Sub, and the folders around it.
class Admit : public ::testing::Test {
protected:
    // Scans pics with pics/small as the target, so the scan leaves that folder out. The folders
    // small and other stand beside pics for the tests to aim at.
    void SetUp() override
    {
        ASSERT_TRUE(testing::writeJpeg(tree.path("pics/Sub/a.jpg"), 40, 30));
        testing::makePath(tree.path("small"));
        testing::makePath(tree.path("other"));
        testing::makePath(tree.path("pics/small"));
        const std::atomic<bool> stop{false};
        scan = walkTree(tree.path("pics") + platform::separator(), {tree.path("pics/small"), box}, stop);
        ASSERT_EQ(scan.end, ScanReport::End::Complete);
    }

    // Both paths are taken inside the temporary tree, and only the refusal of the admission is
    // returned.
    Refusal admit(const QString& source, const QString& target, const CopySpec& copy) const
    {
        return admitRun(scan, tree.path(source), tree.path(target), copy).refusal;
    }

    TempTree tree;
    CopySpec box{40, 40, Preset::NormalWeb, CopyMetadata::All};
    ScanReport scan;
};

TEST_F(Admit, ARunIntoAnotherFolderStarts)
{
    EXPECT_EQ(admit("pics", "small", box), Refusal::None);
    EXPECT_EQ(admit("pics", "Small", box), Refusal::None) << "the folder is not there: not the source";
}

TEST_F(Admit, TheSameTextIsTheSameFolder)
{
    EXPECT_EQ(admit("pics", "pics", box), Refusal::SameFolder);
    EXPECT_EQ(admit("gone", "gone", box), Refusal::SameFolder) << "even where nothing is there";
}

TEST_F(Admit, TheScannedFolderByAnotherPathIsTheSameFolder)
{
    BREVORA_NEEDS_LINKS();
    ASSERT_TRUE(testing::symLink(tree.path("pics"), tree.path("link")));
    // A link to the scanned folder counts as that folder, not as another one.
    EXPECT_EQ(admit("pics", "link", box), Refusal::SameFolder);
    // Picked after the scan: the target is still the folder it walked.
    EXPECT_EQ(admit("pics/Sub", "pics", box), Refusal::SameFolder);
}

// Only folders the scan walked count as inside the source. pics/small was the scan's own target,
// so the scan skipped it and it may be used.
TEST_F(Admit, AFolderTheScanWalkedIsRefusedOneItLeftOutIsNot)
{
    EXPECT_EQ(admit("pics", "pics/Sub", box), Refusal::TargetInSource);
    EXPECT_EQ(admit("pics", "pics/small", box), Refusal::None) << "the scan left the target out";
}

// A source other than the scanned folder is refused until it is scanned. The scanned folder's path
// written with a trailing separator still counts as that folder.
TEST_F(Admit, ASourcePickedAfterTheScanNeedsAScan)
{
    EXPECT_EQ(admit("other", "small", box), Refusal::ScanNotCurrent);
    EXPECT_EQ(admit("pics/", "small", box), Refusal::None) << "the scanned folder's own text";
}

// Each side of the box is checked alone. A zero on either side refuses the run, and 1 × 1 is
// accepted.
TEST_F(Admit, ABoxOfLessThanAPixelIsRefusedEachWay)
{
    EXPECT_EQ(admit("pics", "small", CopySpec{0, 40, Preset::NormalWeb, CopyMetadata::All}), Refusal::EmptyBox);
    EXPECT_EQ(admit("pics", "small", CopySpec{40, 0, Preset::NormalWeb, CopyMetadata::All}), Refusal::EmptyBox);
    EXPECT_EQ(admit("pics", "small", CopySpec{1, 1, Preset::NormalWeb, CopyMetadata::All}), Refusal::None);
}

// A source and a target before any scan, and the refusal `admitScan` must give them.
struct ScanAdmissionCase {
    std::string name;
    const char* source;
    const char* target;
    Refusal refusal;
};

class AdmitScan : public ::testing::TestWithParam<ScanAdmissionCase> {};

// No scan is made here: `admitScan` judges the two paths on what stands on disk.
TEST_P(AdmitScan, TheSourceMustBeAFolderToListAndNotTheTarget)
{
    TempTree tree;
    ASSERT_TRUE(testing::writeJpeg(tree.path("pics/a.jpg"), 40, 30));
    testing::makePath(tree.path("small"));
    const Admission admission = admitScan(tree.path(GetParam().source), tree.path(GetParam().target));
    EXPECT_EQ(admission.refusal, GetParam().refusal);
}

// A missing source, a file given as the source, and a target that resolves to the source ("pics/."
// is pics) are each refused for a different reason.
INSTANTIATE_TEST_SUITE_P(Admit, AdmitScan, ::testing::Values(
    ScanAdmissionCase{"AFolderIntoAnother", "pics", "small", Refusal::None},
    ScanAdmissionCase{"AMissingSource", "gone", "small", Refusal::SourceMissing},
    ScanAdmissionCase{"AFileAsSource", "pics/a.jpg", "small", Refusal::SourceNotFolder},
    ScanAdmissionCase{"TheSourceAsTarget", "pics", "pics/.", Refusal::SameFolder}),
    CaseName());

}  // namespace
}  // namespace brevora
