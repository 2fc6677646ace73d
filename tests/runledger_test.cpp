// The run's ledger over the table of entries every front end is driven
// through: the counts and problems are decided here, once.

#include <gtest/gtest.h>

#include <QDir>
#include <QHash>

#include <algorithm>
#include <atomic>

#include "fixtures.h"
#include "ledgercase.h"
#include "platform/platform.h"
#include "image/rules.h"
#include "run/runcontroller.h"
#include "run/scancontroller.h"
#include "systemcalls.h"
#include "wait.h"

namespace brevora {
namespace {

using testing::LedgerEntryCase;

/// The counts as one line, so a mismatch shows every field.
std::string countsText(const RunCounts& c)
{
    return QStringLiteral("images %1 toFit %2 handled %3 written %4 upToDate %5 remade %6 kept %7/%8/%9 failed %10 "
                          "notImages %11 inGoneFolders %12 appeared %13")
        .arg(c.images)
        .arg(c.toFit)
        .arg(c.handled)
        .arg(c.written)
        .arg(c.upToDate)
        .arg(c.remade)
        .arg(c.keptNotOurs)
        .arg(c.keptChanged)
        .arg(c.keptOtherPhotograph)
        .arg(c.failed)
        .arg(c.notImages)
        .arg(c.inGoneFolders)
        .arg(c.appeared)
        .toStdString();
}

/// A scan and a run of the source into the target, the way both front
/// ends make them; `betweenScanAndRun` changes the tree in between.
struct LedgerRun {
    ScanReport scan;
    RunLedger ledger;
    QHash<QString, EntryOutcome> outcomes;  ///< by source path
    /// Each entry's kind with the counts as they stood once it was counted.
    std::vector<std::pair<Outcome, RunCounts>> steps;
};

LedgerRun scanAndRun(const testing::TempTree& tree, const std::function<void()>& betweenScanAndRun = {})
{
    LedgerRun run;
    const CopyPlan copies{tree.path("tgt"), CopySpec{testing::kLedgerBox, testing::kLedgerBox, Preset::NormalWeb,
                          CopyMetadata::All}};
    const std::atomic<bool> stop{false};
    run.scan = walkTree(tree.path("src") + platform::separator(), copies, stop);
    EXPECT_EQ(run.scan.end, ScanReport::End::Complete);
    if (betweenScanAndRun)
        betweenScanAndRun();
    EXPECT_FALSE(makeTargetFolder(copies.target, run.scan.root()));
    RunController controller;
    controller.setWorkers(1);
    bool finished = false;
    QObject::connect(&controller, &RunController::entryHandled,
                     [&](const EntryReport& entry) {
                         run.outcomes.insert(entry.result.outcome.path, entry.result.outcome);
                         run.steps.emplace_back(entry.result.outcome.kind, controller.ledger().counts());
                     });
    QObject::connect(&controller, &RunController::finished, [&](const RunLedger& ledger) {
        run.ledger = ledger;
        finished = true;
    });
    controller.start(planFromScan(run.scan, copies));
    EXPECT_TRUE(testing::waitUntil([&] { return finished; }, std::chrono::seconds(120)));
    return run;
}

/// The second run over the table, the folder of one row removed after the scan.
LedgerRun secondRun(const testing::TempTree& tree)
{
    EXPECT_TRUE(testing::writeLedgerFirstRun(tree.root()));
    scanAndRun(tree);
    EXPECT_TRUE(testing::writeLedgerSecondRun(tree.root()));
    return scanAndRun(tree, [&] { EXPECT_TRUE(QDir(tree.path("src/" + testing::ledgerGoneFolder())).removeRecursively()); });
}

class LedgerEntry : public ::testing::TestWithParam<LedgerEntryCase> {};

TEST_P(LedgerEntry, IsCountedAndNamedOnce)
{
    const LedgerEntryCase& entry = GetParam();
    testing::TempTree tree;
    const LedgerRun run = secondRun(tree);
    const QString source = tree.path("src/" + entry.path);
    const RunLedger& ledger = run.ledger;
    EXPECT_TRUE(ledger.finished());
    switch (entry.content) {
    case testing::EntryContent::FolderRemovedInRun: {
        // One problem, naming the folder and what it held; its images are
        // failed images, though none is named one by one.
        ASSERT_EQ(ledger.problems().size(), 1u);
        const ImageProblem& gone = ledger.problems().front();
        EXPECT_EQ(gone.kind, Outcome::SourceFolderUnreadable);
        EXPECT_EQ(gone.path, source + platform::separator());
        EXPECT_EQ(gone.images, entry.images);
        EXPECT_EQ(gone.reason, testing::systemWords(testing::SystemFailure::NotThere));
        EXPECT_EQ(ledger.goneFolders().size(), 1u);
        EXPECT_EQ(ledger.counts().inGoneFolders, entry.images);
        EXPECT_EQ(ledger.counts().failed, entry.images);
        EXPECT_TRUE(ledger.failures().empty());
        EXPECT_FALSE(ledger.clean());
        break;
    }
    case testing::EntryContent::StrayBytes:
        ASSERT_EQ(ledger.remarks().size(), 1u);
        EXPECT_EQ(ledger.remarks().front().path, source);
        EXPECT_EQ(ledger.remarks().front().reason, QStringLiteral("Corrupt JPEG data: 4 extraneous bytes before marker 0xdb"));
        break;
    case testing::EntryContent::ForeignFileAtCopy:
        ASSERT_EQ(ledger.kept().size(), 1u);
        EXPECT_EQ(ledger.kept().front().path, tree.path("tgt/" + entry.path));
        EXPECT_EQ(ledger.kept().front().source, source);
        EXPECT_EQ(ledger.kept().front().reason, QStringLiteral("a file Brevora did not make stands at this name; it was kept"));
        break;
    default: break;
    }
    if (entry.content != testing::EntryContent::FolderRemovedInRun) {
        ASSERT_TRUE(run.outcomes.contains(source)) << source.toStdString();
        EXPECT_EQ(run.outcomes.value(source).kind, entry.outcome);
    }
}

INSTANTIATE_TEST_SUITE_P(Ledger, LedgerEntry, ::testing::ValuesIn(testing::ledgerEntries()), testing::CaseName());

TEST(Ledger, CountsTheWholeTableAsTheScanSawIt)
{
    testing::TempTree tree;
    const LedgerRun run = secondRun(tree);
    EXPECT_EQ(countsText(run.ledger.counts()), countsText(testing::expectedLedgerCounts()));
    // The clocks count what the scan left to fit, as its estimate does.
    EXPECT_EQ(run.ledger.counts().toFit, run.scan.totals.toFit());
    EXPECT_EQ(run.ledger.counts().toFitLeft(), 0);
}

// The clocks follow the ledger in the middle of a run, where no clamp at the
// end hides a count running ahead.
TEST(Ledger, TheImagesLeftToFitFallByTheImagesFittedOnly)
{
    testing::TempTree tree;
    const LedgerRun run = secondRun(tree);
    int images = 0;
    int fitted = 0;
    int passed = 0;
    for (const auto& [kind, counts] : run.steps) {
        if (kind == Outcome::NotAnImage)
            continue;
        ++images;
        // Up to date or kept: no work, as the scan's count to fit says.
        const bool worked = kind != Outcome::UpToDate && !isKept(kind);
        fitted += worked ? 1 : 0;
        passed += worked ? 0 : 1;
        EXPECT_EQ(counts.handled, images);
        EXPECT_EQ(counts.toFitLeft(), std::max(0, counts.toFit - fitted)) << countsText(counts);
        EXPECT_EQ(counts.worked(), fitted - counts.inGoneFolders) << countsText(counts);
    }
    EXPECT_GT(passed, 0) << "the table has copies up to date and kept";
    EXPECT_GT(fitted, 0);
}

TEST(Ledger, APlanMadeByHandCountsItsOwnImages)
{
    RunPlan plan;
    plan.sourceFolders = {QStringLiteral("/src/"), QStringLiteral("/src/A/")};
    plan.files = {{QStringLiteral("a.jpg"), QStringLiteral("n.txt")}, {QStringLiteral("b.JPEG")}};
    const RunLedger ledger(plan);
    EXPECT_EQ(ledger.counts().images, 2);
    EXPECT_EQ(ledger.counts().toFit, 2);
    EXPECT_TRUE(ledger.clean());
}

TEST(Ledger, FoldersTheScanCouldNotReadAreProblemsFromTheStart)
{
    ScanReport scan;
    scan.totals.images = 4;
    scan.totals.upToDate = 3;
    scan.totals.unreadable.push_back({QStringLiteral("/src/Locked/"), FsError(FsError::Kind::Denied, QStringLiteral("/src/Locked/"), 13)});
    const RunLedger ledger(planFromScan(scan, {}));
    ASSERT_EQ(ledger.problems().size(), 1u);
    EXPECT_EQ(ledger.problems().front().kind, Outcome::Unreadable);
    EXPECT_EQ(ledger.problems().front().path, QStringLiteral("/src/Locked/"));
    // Three up to date of four: one left to fit, on both sides of the edge.
    EXPECT_EQ(ledger.counts().toFit, 1);
    RunCounts counts = ledger.counts();
    counts.handled = 3;
    counts.upToDate = 3;
    EXPECT_EQ(counts.toFitLeft(), 1);
    counts.handled = 4;
    counts.written = 1;
    EXPECT_EQ(counts.toFitLeft(), 0);
}

}  // namespace
}  // namespace brevora
