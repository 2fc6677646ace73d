/*
 * Drives the engine fixture's scan and then its run over small temporary trees, and checks what
 * the ledger records and which files change. Tests build photographs through the fixture's src and
 * tgt helpers and sometimes repoint engine.source or engine.target before starting. scanAndRun
 * keeps the required order, scan before run; a test that must change the tree between the two
 * steps calls them separately.
 */
#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QFile>
#include <QFileInfo>

#include <cmath>

#include <gtest/gtest.h>

#include "enginefixture.h"
#include "platform/files.h"
#include "systemcalls.h"

namespace brevora {
namespace {

using testing::EngineTest;
using testing::jpegSize;
using testing::readFile;
using testing::writeFile;
using testing::writeJpeg;

class Run : public EngineTest {
protected:
    void scanAndRun()
    {
        engine.scan();
        engine.run();
    }
};

TEST_F(Run, APhotographRemovedAfterTheScanIsNamedOnceWithTheSystemsReason)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 400, 300));
    ASSERT_TRUE(writeJpeg(src("b.jpg"), 400, 300));
    engine.scan();
    // Removed between scan and run, so the run meets a file the scan had listed. The expected
    // reason is what the platform reports for that same path once it is gone.
    ASSERT_TRUE(QFile::remove(src("a.jpg")));
    engine.run();
    ASSERT_EQ(engine.ledger().failures().size(), 1u);
    const ImageProblem& gone = engine.ledger().failures()[0];
    EXPECT_EQ(gone.kind, Outcome::Unreadable);
    const QString reason = platform::attributes(src("a.jpg"), true).error.reason();
    ASSERT_FALSE(reason.isEmpty());
    EXPECT_EQ(gone.reason, "could not be read (" + reason + ")");
}

TEST_F(Run, SourceInsideTargetWithASameNamedSubfolderIsNeverOverwritten)
{
    // Target T, source T/A holding A/x.jpg: the copy of A/A would land on T/A.
    ASSERT_TRUE(writeJpeg(tgt("A/top.jpg"), 400, 300));
    ASSERT_TRUE(writeJpeg(tgt("A/A/top.jpg"), 200, 100));
    ASSERT_TRUE(writeJpeg(tgt("A/A/x.jpg"), 200, 100));
    engine.source = tgt("A");
    // Snapshot of the whole source, which here lies inside the target.
    const auto before = testing::filesBelow(tgt("A"));

    scanAndRun();

    EXPECT_EQ(testing::filesBelow(tgt("A")), before);
    EXPECT_EQ(jpegSize(tgt("top.jpg")), std::make_pair(100, 75));
    // Both images under A/A would be written into T/A, which is part of the source, so each of
    // them fails. The top photograph is still copied to T/top.jpg.
    ASSERT_EQ(engine.ledger().failures().size(), 2u);
    EXPECT_TRUE(isRefusal(engine.ledger().failures()[0].kind)) << engine.ledger().failures()[0].reason.toStdString();
}

TEST_F(Run, ALinkFromTheTargetIntoTheSourceIsNotFollowed)
{
    ASSERT_TRUE(writeJpeg(src("Sub/b.jpg"), 400, 300));
    BREVORA_NEEDS_LINKS();
    // The link T/Sub points at the source's Sub, so following it would write copies into the
    // source itself.
    ASSERT_TRUE(testing::symLink(src("Sub"), tgt("Sub")));
    const auto before = testing::filesBelow(src());
    scanAndRun();
    EXPECT_EQ(testing::filesBelow(src()), before);
    ASSERT_EQ(engine.ledger().failures().size(), 1u);
    // The single failure names the photograph by its source path, not by its path through the
    // link.
    EXPECT_EQ(engine.ledger().failures()[0].path, src("Sub/b.jpg"));
}

TEST_F(Run, TargetInsideTheSourceIsWritten)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 400, 300));
    testing::makePath(src("small"));
    // Here the target lies inside the source. No failure is expected, the copy lands in small, and
    // the original keeps its 400x300 size.
    engine.target = src("small");
    scanAndRun();
    EXPECT_TRUE(engine.ledger().failures().empty());
    EXPECT_EQ(jpegSize(src("small/a.jpg")), std::make_pair(100, 75));
    EXPECT_EQ(jpegSize(src("a.jpg")), std::make_pair(400, 300));
}

}  // namespace
}  // namespace brevora
