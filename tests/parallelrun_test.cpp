#include <QTimer>

#include <atomic>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

#include <gtest/gtest.h>

#include "enginefixture.h"
#include "platform/filesystem.h"
#include "run/runcontroller.h"
#include "systemcalls.h"
#include "wait.h"

namespace brevora {
namespace {

using testing::EngineTest;
using testing::jpegSize;
using testing::readFile;
using testing::writeJpeg;

class ParallelRun : public EngineTest {
protected:
    /// A folder whose first listed image is far larger than the rest, so that
    /// several workers finish out of the run's order; one file is not a
    /// picture at all.
    void makeUnevenTree()
    {
        for (int i = 0; i < 6; ++i)
            testing::writeFile(src(QString("Sub/%1.jpg").arg(i)), "placeholder");
        const QStringList order = fs::list(src("Sub/"), fs::Listing::FilesOnly).value;
        firstListed = order.front();
        // Rewriting keeps the directory entries, so the listing order stays.
        ASSERT_TRUE(writeJpeg(src("Sub/") + order[0], 1600, 1200));
        for (int i = 1; i < order.size(); ++i) {
            if (i == 3)
                testing::writeFile(src("Sub/") + order[i], "not a picture");
            else
                ASSERT_TRUE(writeJpeg(src("Sub/") + order[i], 60 + i, 40 + i));
        }
        ASSERT_TRUE(writeJpeg(src("top.jpg"), 50, 40));
        brokenName = order[3];
    }

    /// Runs the scanned tree into `into` with a number of workers and gives
    /// what the run reported, in order.
    QStringList runInto(const QString& into, int workers)
    {
        testing::makePath(into);
        engine.target = into;
        engine.scan();
        QStringList reported;
        const QMetaObject::Connection folders = QObject::connect(
            &engine.runner(), &RunController::folderStarted,
            [&](std::size_t index, const FolderReady& folder) { reported << QStringLiteral("folder %1 %2").arg(index).arg(folder.mirrored); });
        const QMetaObject::Connection entries = QObject::connect(
            &engine.runner(), &RunController::entryHandled, [&](const EntryReport& entry) {
                reported << QStringLiteral("entry %1 %2 %3").arg(entry.name).arg(static_cast<int>(entry.result.outcome.kind))
                                .arg(engine.ledger().counts().handled);
            });
        engine.setWorkers(workers);
        engine.run();
        QObject::disconnect(folders);
        QObject::disconnect(entries);
        return reported;
    }

    QString firstListed;
    QString brokenName;
};

TEST_F(ParallelRun, ShowsExactlyWhatOneWorkerShowsAndWritesTheSameBytes)
{
    makeUnevenTree();
    // The largest image's copy waits until another one is written, so the
    // workers surely finish out of order.
    std::mutex mutex;
    std::condition_variable written;
    QStringList finishOrder;
    engine.setImageWriter([&](const platform::Replacement& copy) {
        std::unique_lock lock(mutex);
        if (copy.name == firstListed && copy.folder.contains("/many/"))
            written.wait_for(lock, std::chrono::seconds(10), [&] { return !finishOrder.isEmpty(); });
        finishOrder << copy.name;
        written.notify_all();
        return engine.lastScan().originals.writer()(copy);
    });

    const QStringList one = runInto(tree.path("one"), 1);
    const auto oneFailures = engine.ledger().failures();
    finishOrder.clear();
    const QStringList many = runInto(tree.path("many"), 4);

    EXPECT_NE(finishOrder.indexOf(firstListed), 0) << "the workers finished in order";
    QStringList manyAsOne = many;
    manyAsOne.replaceInStrings(tree.path("many"), tree.path("one"));
    EXPECT_EQ(manyAsOne, one);
    EXPECT_EQ(testing::filesBelow(tree.path("many")), testing::filesBelow(tree.path("one")));
    EXPECT_EQ(testing::filesBelow(tree.path("many")).size(), 6);
    ASSERT_EQ(engine.ledger().failures().size(), 1u);
    EXPECT_EQ(engine.ledger().failures()[0].path, src("Sub/") + brokenName);
    EXPECT_EQ(engine.ledger().failures()[0].reason, oneFailures.at(0).reason);
}

TEST_F(ParallelRun, AStopLeavesOnlyWholeCopiesAndStoresNothing)
{
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(writeJpeg(src(QString("%1.jpg").arg(i)), 400, 300));
    engine.scan();
    int entries = 0;
    QObject::connect(&engine.runner(), &RunController::entryHandled, [&] {
        if (++entries == 2)
            engine.requestStop();  // as closing the window does
    });
    engine.setWorkers(2);
    engine.run();

    EXPECT_FALSE(engine.busy());
    const auto written = testing::filesBelow(tgt());
    EXPECT_GE(written.size(), 2);
    EXPECT_LT(written.size(), 12);
    for (auto it = written.begin(); it != written.end(); ++it) {
        EXPECT_FALSE(it.key().contains(".brevora-")) << it.key().toStdString();
        EXPECT_EQ(jpegSize(tgt() + it.key()), std::make_pair(100, 75)) << it.key().toStdString();
    }
}

TEST_F(ParallelRun, TheWindowsThreadKeepsItsEventsDuringALongFit)
{
    // No shrink-on-load for a box this large: the whole picture is decoded
    // and resampled on a worker.
    ASSERT_TRUE(writeJpeg(src("large.jpg"), 3000, 2000));
    engine.copy.boxWidth = engine.copy.boxHeight = 4000;
    engine.scan();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    engine.run();
    EXPECT_TRUE(engine.ledger().failures().empty());
    EXPECT_EQ(jpegSize(tgt("large.jpg")), std::make_pair(4000, 2667));
    EXPECT_GE(ticks, 3) << "the timer did not run while the image was fitted";
}


/// A plan for the scanned folders `folders` (relative to `root`, each
/// ending with "/"), each holding the listed files.
RunPlan planOf(const QString& root, const QStringList& folders, const std::vector<QStringList>& files,
               const QString& target)
{
    RunPlan plan;
    for (const QString& folder : folders)
        plan.sourceFolders.push_back(root + u'/' + folder);
    for (const QStringList& names : files)
        plan.files.emplace_back(names);
    plan.target = target;
    plan.copy = {20, 20, Preset::NormalWeb};
    return plan;
}

TEST(RunStop, OnANestedTreeMakesNoFurtherFoldersAndDropsTheQueuedImages)
{
    testing::TempTree tree;
    const QStringList folders{"", "A/", "A/B/", "A/B/C/", "A/B/C/D/"};
    for (const QString& folder : folders)
        ASSERT_TRUE(writeJpeg(tree.path("src/" + folder + "a.jpg"), 40, 30));
    testing::makePath(tree.path("tgt"));
    RunPlan plan = planOf(tree.path("src"), folders, std::vector<QStringList>(5, {"a.jpg"}), tree.path("tgt"));
    // The second image is held in its writer until the stop is asked for,
    // so the third surely waits in the queue then.
    std::mutex mutex;
    std::condition_variable changed;
    bool secondWaiting = false;
    bool stopAsked = false;
    plan.writer = [&](const platform::Replacement& copy) {
        if (copy.folder.endsWith("/A/")) {
            std::unique_lock lock(mutex);
            secondWaiting = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return stopAsked; });
        }
        return replaceOutcome(platform::replaceFile(copy), copy.folder);
    };
    RunController run;
    run.setWorkers(1);
    bool stopped = false;
    QObject::connect(&run, &RunController::stopped, [&] { stopped = true; });
    QObject::connect(&run, &RunController::entryHandled, [&](const EntryReport&) {
        std::unique_lock lock(mutex);
        if (stopAsked)
            return;
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return secondWaiting; });
        run.requestStop();
        stopAsked = true;
        changed.notify_all();
    });
    run.start(std::move(plan));
    ASSERT_TRUE(testing::waitUntil([&] { return stopped; }, std::chrono::seconds(30)));

    EXPECT_TRUE(secondWaiting);
    const auto written = testing::filesBelow(tree.path("tgt"));
    EXPECT_EQ(written.size(), 2);
    EXPECT_TRUE(written.contains("/a.jpg"));
    EXPECT_TRUE(written.contains("/A/a.jpg"));
    EXPECT_FALSE(QFileInfo::exists(tree.path("tgt/A/B/a.jpg")));
    EXPECT_FALSE(QFileInfo::exists(tree.path("tgt/A/B/C")));
    EXPECT_FALSE(QFileInfo::exists(tree.path("tgt/A/B/C/D")));
}

struct SharedMemoryCase {
    const char* name;
    double spareMegabytes;  ///< the run's image memory beyond the large image's need, rounded up to a megabyte
    /// The machine's memory beyond four times the large image's need, in
    /// bytes; none: a machine that does not tell.
    std::optional<double> spareMachineBytes;
    bool largeWritten;
};

class SharedImageMemory : public ::testing::TestWithParam<SharedMemoryCase> {};

// A progressive photograph must keep all of its coefficients while it is
// decoded: far more than the small ones beside it. It may take the whole of
// the run's image memory, alone, and the small ones still run around it.
// Needing more than that, it runs alone within a quarter of the machine's
// memory.
TEST_P(SharedImageMemory, OneLargeProgressiveImageTakesWhatTheOthersDoNotUse)
{
    testing::TempTree tree;
    testing::JpegOptions progressive;
    progressive.progressive = true;
    progressive.fullChroma = true;
    ASSERT_TRUE(writeJpeg(tree.path("src/large.jpg"), 1600, 1200, progressive));
    QStringList names{"large.jpg"};
    for (int i = 0; i < 8; ++i) {
        names << QString("small%1.jpg").arg(i);
        ASSERT_TRUE(writeJpeg(tree.path("src/" + names.back()), 120 + i, 90));
    }
    // The large image's need in whole megabytes, as the refusal tells it.
    MemoryBudget none(0);
    FitRequest ask{tree.path("src/large.jpg"), {20, 20, Preset::NormalWeb}};
    ask.budget = &none;
    const ImageFault refusal = fitJpeg(ask).fault;
    ASSERT_EQ(refusal.detail.cause, FaultDetail::Cause::Memory) << faultText(refusal).toStdString();
    const double megabytes = std::ceil(refusal.detail.neededBytes / (1024.0 * 1024)) + GetParam().spareMegabytes;

    testing::makePath(tree.path("tgt"));
    RunController run;
    run.setWorkers(2);
    run.setImageMemory(megabytes * 1024 * 1024);
    const double machine = GetParam().spareMachineBytes ? 4 * refusal.detail.neededBytes + *GetParam().spareMachineBytes : 0;
    run.setMachineMemory(machine);
    std::vector<EntryReport> reports;
    bool finished = false;
    QObject::connect(&run, &RunController::entryHandled, [&](const EntryReport& entry) { reports.push_back(entry); });
    QObject::connect(&run, &RunController::finished, [&] { finished = true; });
    run.start(planOf(tree.path("src"), {""}, {names}, tree.path("tgt")));
    ASSERT_TRUE(testing::waitUntil([&] { return finished; }, std::chrono::seconds(120)));

    ASSERT_EQ(reports.size(), 9u);
    for (const EntryReport& report : reports) {
        if (report.name != "large.jpg") {
            EXPECT_EQ(report.result.outcome.kind, Outcome::Written) << report.name.toStdString();
        }
    }
    const EntryOutcome& large = reports.front().result.outcome;
    if (GetParam().largeWritten) {
        EXPECT_EQ(large.kind, Outcome::Written) << outcomeText(large).toStdString();
        EXPECT_TRUE(QFileInfo::exists(tree.path("tgt/large.jpg")));
    } else {
        EXPECT_EQ(large.kind, Outcome::TooLarge);
        const double allowed = std::max(megabytes * 1024 * 1024, machine / 4);
        EXPECT_EQ(outcomeText(large), QString("too large to resize (needs %1 MB of memory, %2 MB allowed)")
                                          .arg(std::ceil(refusal.detail.neededBytes / (1024.0 * 1024)))
                                          .arg(allowed / (1024.0 * 1024), 0, 'f', 0));
    }
    EXPECT_EQ(testing::filesBelow(tree.path("tgt")).size(), GetParam().largeWritten ? 9 : 8);
}

INSTANTIATE_TEST_SUITE_P(RunMemory, SharedImageMemory, ::testing::Values(
    SharedMemoryCase{"AtItsNeedItIsWritten", 0, std::nullopt, true},
    SharedMemoryCase{"AMegabyteUnderItIsRefusedAndTheOthersWritten", -1, std::nullopt, false},
    SharedMemoryCase{"OverTheSharedMemoryItRunsAloneInAQuarterOfTheMachine", -1, 0, true},
    SharedMemoryCase{"AByteOverAQuarterOfTheMachineItIsRefused", -1, -4, false}),
    testing::CaseName());

TEST(RunPacing, WorkersRunNoMoreThanTwoImagesPerWorkerAheadOfWhatIsReported)
{
    testing::TempTree tree;
    QStringList names;
    for (int i = 0; i < 12; ++i) {
        names << QString("%1.jpg").arg(i, 2, 10, QChar(u'0'));
        ASSERT_TRUE(writeJpeg(tree.path("src/" + names.back()), 40, 30));
    }
    testing::makePath(tree.path("tgt"));
    RunPlan plan = planOf(tree.path("src"), {""}, {names}, tree.path("tgt"));
    std::mutex mutex;
    std::condition_variable written;
    std::atomic<int> reported = 0;
    int others = 0;
    bool firstSawThreeOthers = false;
    int othersWhileFirstWaited = 0;
    std::vector<int> aheadAtWrite;
    plan.writer = [&](const platform::Replacement& copy) {
        const int index = static_cast<int>(names.indexOf(copy.name));
        std::unique_lock lock(mutex);
        aheadAtWrite.push_back(index - reported);
        if (index == 0) {
            // The first image is slow: the other worker goes on as far as
            // the cap lets it, which is three more. No report can come while
            // this one waits, so a fourth can never be started however long
            // it waits; the wait for it only gives a wrong cap time to show.
            firstSawThreeOthers = written.wait_for(lock, std::chrono::seconds(10), [&] { return others >= 3; });
            written.wait_for(lock, std::chrono::seconds(1), [&] { return others >= 4; });
            othersWhileFirstWaited = others;
        } else {
            ++others;
            written.notify_all();
        }
        return replaceOutcome(platform::replaceFile(copy), copy.folder);
    };
    RunController run;
    run.setWorkers(2);
    bool finished = false;
    QObject::connect(&run, &RunController::entryHandled, [&](const EntryReport&) { ++reported; });
    QObject::connect(&run, &RunController::finished, [&] { finished = true; });
    run.start(std::move(plan));
    ASSERT_TRUE(testing::waitUntil([&] { return finished; }, std::chrono::seconds(60)));

    EXPECT_TRUE(firstSawThreeOthers);
    EXPECT_EQ(othersWhileFirstWaited, 3);
    ASSERT_EQ(aheadAtWrite.size(), 12u);
    // The report that let an image start may still be on its way here.
    for (const int ahead : aheadAtWrite)
        EXPECT_LE(ahead, 4);
    EXPECT_EQ(testing::filesBelow(tree.path("tgt")).size(), 12);
}

// What a run knows of its copies' names is let go folder by folder: a folder's
// claims go once it is done, unless a later folder is named like it but for
// letter case (one folder on a target that folds case).
TEST(RunMemory, TheClaimsOnAFoldersCopiesGoWhenNoLaterFolderCanBeTheSame)
{
    BREVORA_POSIX_ONLY("two source folders named apart only by letter case; Windows holds them as one");
    testing::TempTree tree;
    const QStringList folders{"", "A/", "B/", "C/", "b/"};
    for (const QString& folder : folders)
        for (const char* name : {"x.jpg", "y.jpg"})
            ASSERT_TRUE(writeJpeg(tree.path("src/" + folder + name), 40, 30));
    testing::makePath(tree.path("tgt"));
    RunPlan plan = planOf(tree.path("src"), folders, std::vector<QStringList>(5, {"x.jpg", "y.jpg"}), tree.path("tgt"));
    std::vector<QString> mirrored;
    for (std::size_t index = 0; index < plan.sourceFolders.size(); ++index)
        mirrored.push_back(plan.mirrored(index));
    RunController run;
    run.setWorkers(2);
    QStringList heldAtEnd;
    bool finished = false;
    QObject::connect(&run, &RunController::folderDone, [&](std::size_t index) {
        if (run.claimedCopies()->holds(mirrored[index]))
            heldAtEnd << folders[static_cast<qsizetype>(index)];
    });
    QObject::connect(&run, &RunController::finished, [&] { finished = true; });
    run.start(std::move(plan));
    ASSERT_TRUE(testing::waitUntil([&] { return finished; }, std::chrono::seconds(60)));

    EXPECT_EQ(run.ledger().counts().written, 10);
    EXPECT_EQ(heldAtEnd, QStringList{"B/"});
    EXPECT_EQ(run.claimedCopies()->folders(), 0);
}

TEST(RunStop, EveryCopyPutInPlaceIsReportedEvenAfterTheStop)
{
    testing::TempTree tree;
    QStringList names;
    for (int i = 0; i < 12; ++i) {
        names << QString("%1.jpg").arg(i, 2, 10, QChar(u'0'));
        ASSERT_TRUE(writeJpeg(tree.path("src/" + names.back()), 400, 300));
    }
    testing::makePath(tree.path("tgt"));
    RunController run;
    run.setWorkers(2);
    int written = 0;
    bool stopped = false;
    QObject::connect(&run, &RunController::entryHandled, [&](const EntryReport& entry) {
        EXPECT_FALSE(stopped);
        written += entry.result.outcome.kind == Outcome::Written ? 1 : 0;
        run.requestStop();  // at the first report, with more images being fitted
    });
    QObject::connect(&run, &RunController::stopped, [&] { stopped = true; });
    run.start(planOf(tree.path("src"), {""}, {names}, tree.path("tgt")));
    ASSERT_TRUE(testing::waitUntil([&] { return stopped; }, std::chrono::seconds(60)));

    const int onDisk = static_cast<int>(testing::filesBelow(tree.path("tgt")).size());
    EXPECT_LT(onDisk, 12);
    EXPECT_EQ(written, onDisk);
}

// Room for one image's decoding, held while two workers wait for theirs: a
// stop then is not a failure of the images waiting, nor of those queued.
TEST(RunStop, ImagesWaitingForMemoryAreNeitherWrittenNorCountedAsFailed)
{
    testing::TempTree tree;
    QStringList names;
    for (int i = 0; i < 6; ++i) {
        names << QString("%1.jpg").arg(i);
        ASSERT_TRUE(writeJpeg(tree.path("src/" + names.back()), 400, 300));
    }
    testing::makePath(tree.path("tgt"));
    constexpr double oneImage = 16.0 * 1024 * 1024;
    RunController run;
    run.setWorkers(2);
    run.setImageMemory(oneImage);
    std::vector<Outcome> reported;
    bool stopped = false;
    QObject::connect(&run, &RunController::entryHandled, [&](const EntryReport& entry) {
        reported.push_back(entry.result.outcome.kind);
    });
    QObject::connect(&run, &RunController::stopped, [&] { stopped = true; });
    run.start(planOf(tree.path("src"), {""}, {names}, tree.path("tgt")));
    // The first image being decoded holds the room before the others ask:
    // no worker starts before the event loop runs.
    MemoryBudget& memory = *run.imageMemory();
    ASSERT_TRUE(memory.acquire(oneImage));
    const bool bothWaiting = testing::waitUntil([&] { return memory.waiting() == 2; }, std::chrono::seconds(60));
    run.requestStop();
    const bool stoppedInTime = testing::waitUntil([&] { return stopped; }, std::chrono::seconds(60));
    memory.release(oneImage);
    ASSERT_TRUE(bothWaiting);
    ASSERT_TRUE(stoppedInTime);

    EXPECT_EQ(reported, std::vector<Outcome>());
    const RunCounts& counts = run.ledger().counts();
    EXPECT_EQ(counts.failed, 0);
    EXPECT_EQ(counts.handled, 0);
    EXPECT_EQ(counts.written, 0);
    EXPECT_TRUE(run.ledger().clean());
    EXPECT_TRUE(run.ledger().stopped());
    EXPECT_TRUE(testing::filesBelow(tree.path("tgt")).isEmpty());
}

TEST(RunEnd, AControllerEndsWhileAWorkerIsHeldAndTheWorkerEndsSafelyLater)
{
    testing::TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 40, 30));
    testing::makePath(tree.path("tgt"));
    RunPlan plan = planOf(tree.path("src"), {""}, {{"a.jpg"}}, tree.path("tgt"));
    // The writer stands for a read or write on a share that stopped
    // answering: it returns only when let go.
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> held = false;
    bool letGo = false;
    bool done = false;
    plan.writer = [&](const platform::Replacement& copy) {
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return letGo; });
        lock.unlock();
        const EntryOutcome outcome = replaceOutcome(platform::replaceFile(copy), copy.folder);
        lock.lock();
        done = true;
        changed.notify_all();
        return outcome;
    };
    {
        RunController run;
        run.setWorkers(1);
        run.start(std::move(plan));
        ASSERT_TRUE(testing::waitUntil([&] { return held.load(); }, std::chrono::seconds(60)));
        run.requestStop();  // as closing the window does
        // ...and the end of the program, which must not wait for the share.
    }
    std::unique_lock lock(mutex);
    letGo = true;
    changed.notify_all();
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return done; }));
    lock.unlock();
    // The worker left behind still had everything it uses: its copy is whole.
    testing::waitUntil([&] { return testing::filesBelow(tree.path("tgt")).size() == 1; }, std::chrono::seconds(60));
    EXPECT_EQ(jpegSize(tree.path("tgt/a.jpg")), std::make_pair(20, 15));
}

TEST_F(ParallelRun, ReportsNothingBeforeStartReturns)
{
    // A run with nothing to do is done at once; a caller still starts it,
    // shows it, then waits for `finished` from its event loop.
    RunController run;
    int finished = 0;
    QObject::connect(&run, &RunController::finished, [&] { ++finished; });
    run.start(RunPlan{});
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(run.busy());
    ASSERT_TRUE(testing::waitUntil([&] { return finished > 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(run.busy());
}

}  // namespace
}  // namespace brevora
