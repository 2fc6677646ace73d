#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "enginefixture.h"
#include "filesystem.h"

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
    /// what the window was told.
    QStringList runInto(const QString& into, int workers)
    {
        testing::makePath(into);
        window.setPath(Control::TargetDirectory, into);
        // Both runs start as the program's one run does.
        settings.stored = " 10";
        state.TimeProc = 0;
        engine.ScanTree();
        window.log.clear();
        engine.setWorkers(workers);
        engine.BuildDirectories();
        return window.log;
    }

    QString firstListed;
    QString brokenName;
};

TEST_F(ParallelRun, ShowsExactlyWhatOneWorkerShowsAndWritesTheSameBytes)
{
    makeUnevenTree();
    clock.step = 0.5;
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
        return state.Originals.writer()(copy);
    });

    const QStringList one = runInto(tree.path("one"), 1);
    const auto oneFailures = state.Failures;
    finishOrder.clear();
    const QStringList many = runInto(tree.path("many"), 4);

    EXPECT_NE(finishOrder.indexOf(firstListed), 0) << "the workers finished in order";
    QStringList manyAsOne = many;
    manyAsOne.replaceInStrings(tree.path("many"), tree.path("one"));
    EXPECT_EQ(manyAsOne, one);
    EXPECT_EQ(testing::filesBelow(tree.path("many")), testing::filesBelow(tree.path("one")));
    EXPECT_EQ(testing::filesBelow(tree.path("many")).size(), 6);
    ASSERT_EQ(state.Failures.size(), 1u);
    EXPECT_EQ(state.Failures[0].path, src("Sub/") + brokenName);
    EXPECT_EQ(state.Failures[0].reason, oneFailures.at(0).reason);
}

TEST_F(ParallelRun, AStopLeavesOnlyWholeCopiesAndStoresNothing)
{
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(writeJpeg(src(QString("%1.jpg").arg(i)), 400, 300));
    engine.ScanTree();
    const int storesBefore = settings.stores;
    int entries = 0;
    window.repaintNote = [&] {
        if (++entries == 2)
            engine.requestStop();  // as closing the window does
        return QString();
    };
    engine.setWorkers(2);
    engine.BuildDirectories();

    EXPECT_FALSE(engine.busy());
    EXPECT_NE(window.text(Control::DispFileName), "FINISHED");
    EXPECT_EQ(settings.stores, storesBefore);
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
    state.VIWidth = state.VIHeight = 4000;
    engine.ScanTree();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    engine.BuildDirectories();
    EXPECT_TRUE(state.Failures.empty());
    EXPECT_EQ(jpegSize(tgt("large.jpg")), std::make_pair(4000, 2667));
    EXPECT_GE(ticks, 3) << "the timer did not run while the image was fitted";
}

}  // namespace
}  // namespace brevora
