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
    Run() { clock.step = 0.25; }

    void scanAndRun()
    {
        engine.ScanAndStore();
        engine.BuildDirectories();
    }
};

TEST_F(Run, MirrorsTheTreeAndFitsEveryImage)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 400, 300));
    ASSERT_TRUE(writeJpeg(src("Sub/b.JPG"), 300, 400));
    ASSERT_TRUE(writeJpeg(src("Sub/Deep/c.jpeg"), 200, 200));
    writeFile(src("notes.txt"), "not an image");
    testing::makePath(src("Empty"));

    scanAndRun();

    EXPECT_EQ(jpegSize(tgt("a.jpg")), std::make_pair(100, 75));
    EXPECT_EQ(jpegSize(tgt("Sub/b.JPG")), std::make_pair(75, 100));
    EXPECT_EQ(jpegSize(tgt("Sub/Deep/c.jpeg")), std::make_pair(100, 100));
    EXPECT_TRUE(QFileInfo(tgt("Empty")).isDir());
    EXPECT_FALSE(exists(tgt("notes.txt")));
    EXPECT_TRUE(engine.ledger().failures().empty());
    EXPECT_TRUE(dialogs.messages.empty());

    EXPECT_EQ(window.text(Control::DispFileName), "FINISHED");
    EXPECT_EQ(window.text(Control::Label4), "Finished");
    EXPECT_EQ(window.textColour(Control::Label4), (Rgb{255, 0, 0}));
    EXPECT_TRUE(window.isShown(Control::Label4));
    EXPECT_TRUE(window.isShown(Control::ExitButton));
    EXPECT_EQ(window.text(Control::DispTimeLeft), "0");
    EXPECT_EQ(window.text(Control::DispFCLeft), "0");
    EXPECT_EQ(window.text(Control::PCLeft), "100");
    EXPECT_EQ(window.value(Control::ProgressBar1), 100);
    for (const Control c : {Control::Label9, Control::Label11, Control::Label12, Control::Label13,
                            Control::Label16, Control::ProgressBar1, Control::DispTimeLeft, Control::PCLeft})
        EXPECT_TRUE(window.isShown(c));

    // The learned time is the measured run over the images counted.
    EXPECT_EQ(state.FilesProcessed, 3);
    EXPECT_DOUBLE_EQ(state.TimePerImage, state.TimeTot / 3);
    EXPECT_EQ(settings.stores, 2);
    EXPECT_EQ(settings.stored, signedText(state.TimePerImage * 100));
    EXPECT_EQ(window.repaints, 4 + 4);  // every entry and every folder
}

TEST_F(Run, StartShowsTheProcessingBannerAndEstimate)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(writeJpeg(src(QString("%1.jpg").arg(i)), 40, 30));
    engine.ScanTree();
    engine.BuildDirectories();
    const auto first = [&](Control c) {
        for (const auto& [control, text] : window.textLog)
            if (control == c)
                return text;
        return QString();
    };
    // The scan showed 4 × 0.75 + 4 = 7 s; the run starts from the same estimate.
    EXPECT_EQ(first(Control::Label4), "Processing - Please do not Interrupt the Process");
    EXPECT_EQ(first(Control::DispFCLeft), "4");
    EXPECT_EQ(first(Control::DispTimeLeft), "0:00:07");
}

TEST_F(Run, ProgressWaitsForTheFirstHandledImage)
{
    writeFile(src("notes.txt"), "text");
    ASSERT_TRUE(writeJpeg(src("Sub/a.jpg"), 40, 30));
    scanAndRun();
    for (const auto& [control, text] : window.textLog) {
        if (control == Control::DispFileName) {
            EXPECT_EQ(text, QDir::toNativeSeparators(src("Sub/a.jpg")));
            break;
        }
    }
    EXPECT_EQ(window.activations, 2);  // after each entry
}

TEST_F(Run, MinimizedWindowIsNotBroughtToTheFront)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 40, 30));
    window.minimized = true;
    scanAndRun();
    EXPECT_EQ(window.activations, 0);
}

TEST_F(Run, SourceChangedAfterTheScanStillMirrorsTheScannedTree)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 400, 300));
    ASSERT_TRUE(writeJpeg(src("Sub/b.jpg"), 400, 300));
    const auto before = testing::filesBelow(src());
    engine.ScanTree();
    window.setPath(Control::SourceDirectory, tree.path("elsewhere"));
    engine.BuildDirectories();
    EXPECT_EQ(testing::filesBelow(src()), before);
    EXPECT_EQ(jpegSize(tgt("Sub/b.jpg")), std::make_pair(100, 75));
}

TEST_F(Run, APhotographRemovedAfterTheScanIsNamedOnceWithTheSystemsReason)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 400, 300));
    ASSERT_TRUE(writeJpeg(src("b.jpg"), 400, 300));
    engine.ScanTree();
    ASSERT_TRUE(QFile::remove(src("a.jpg")));
    engine.BuildDirectories();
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
    window.setPath(Control::SourceDirectory, tgt("A"));
    const auto before = testing::filesBelow(tgt("A"));

    scanAndRun();

    EXPECT_EQ(testing::filesBelow(tgt("A")), before);
    EXPECT_EQ(jpegSize(tgt("top.jpg")), std::make_pair(100, 75));
    ASSERT_EQ(engine.ledger().failures().size(), 2u);
    EXPECT_TRUE(isRefusal(engine.ledger().failures()[0].kind)) << engine.ledger().failures()[0].reason.toStdString();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].startsWith("2 images could not be resized:\n"));
}

TEST_F(Run, ALinkFromTheTargetIntoTheSourceIsNotFollowed)
{
    ASSERT_TRUE(writeJpeg(src("Sub/b.jpg"), 400, 300));
    BREVORA_NEEDS_LINKS();
    ASSERT_TRUE(testing::symLink(src("Sub"), tgt("Sub")));
    const auto before = testing::filesBelow(src());
    scanAndRun();
    EXPECT_EQ(testing::filesBelow(src()), before);
    ASSERT_EQ(engine.ledger().failures().size(), 1u);
    EXPECT_EQ(engine.ledger().failures()[0].path, src("Sub/b.jpg"));
}

TEST_F(Run, TargetInsideTheSourceIsWritten)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 400, 300));
    testing::makePath(src("small"));
    window.setPath(Control::TargetDirectory, src("small"));
    scanAndRun();
    EXPECT_TRUE(engine.ledger().failures().empty());
    EXPECT_EQ(jpegSize(src("small/a.jpg")), std::make_pair(100, 75));
    EXPECT_EQ(jpegSize(src("a.jpg")), std::make_pair(400, 300));
}

TEST_F(Run, AnUnmakeableFolderFailsItsImagesAndTheRunGoesOn)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 400, 300));
    ASSERT_TRUE(writeJpeg(src("Sub/b.jpg"), 400, 300));
    writeFile(tgt("Sub"), "a file where the folder should go");
    scanAndRun();
    EXPECT_EQ(jpegSize(tgt("a.jpg")), std::make_pair(100, 75));
    ASSERT_EQ(engine.ledger().failures().size(), 1u);
    EXPECT_EQ(engine.ledger().failures()[0].kind, Outcome::FolderNotMade);
    EXPECT_EQ(engine.ledger().failures()[0].reason, "the folder " + QDir::toNativeSeparators(tgt("Sub/")) + " could not be made (" + testing::systemWords(testing::SystemFailure::Taken) + ")");
    EXPECT_EQ(window.text(Control::DispFileName), "FINISHED");
}

TEST_F(Run, ACorruptImageIsReportedAndTheRunGoesOn)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 400, 300));
    writeFile(src("bad.jpg"), "not jpeg data");
    scanAndRun();
    EXPECT_EQ(jpegSize(tgt("a.jpg")), std::make_pair(100, 75));
    EXPECT_FALSE(exists(tgt("bad.jpg")));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "1 image could not be resized:\n" + QDir::toNativeSeparators(src("bad.jpg")) + " - not a readable JPEG");
}

TEST_F(Run, ANameWithALineBreakIsShownEscapedAndForgesNoLineOfTheReport)
{
    BREVORA_POSIX_ONLY("a line break in a file name; Windows names hold no control characters");
    // Unescaped, this one failure would read as two lines, the second naming
    // an image that does not exist.
    const QString name = "x.jpg - not a readable JPEG\nforged.jpg";
    writeFile(src(name), "not jpeg data");
    scanAndRun();
    EXPECT_EQ(dialogs.messages,
              std::vector<QString>{"1 image could not be resized:\n"
                                   + src("x.jpg - not a readable JPEG\\x0Aforged.jpg") + " - not a readable JPEG"});
}

TEST_F(Run, ImagesAddedAfterTheScanAreLeftForTheNextRunAndNamedAtTheEnd)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 40, 30));
    engine.ScanTree();
    ASSERT_TRUE(writeJpeg(src("late.jpg"), 40, 30));
    ASSERT_TRUE(writeJpeg(src("later.jpg"), 40, 30));
    // Only photographs are images: a note and a picture of another kind are not.
    writeFile(src("late.txt"), "a note");
    writeFile(src("late.png"), "\x89PNG\r\n");
    engine.BuildDirectories();
    EXPECT_EQ(state.TotalFileCount, 1);
    EXPECT_EQ(state.FilesProcessed, 1);
    EXPECT_TRUE(exists(tgt("a.jpg")));
    EXPECT_FALSE(exists(tgt("late.jpg")));
    // Left never goes below 0, percent never above 100.
    for (const auto& [control, text] : window.textLog) {
        if (control == Control::DispFCLeft) {
            EXPECT_GE(text.toInt(), 0) << text.toStdString();
        }
        if (control == Control::PCLeft) {
            EXPECT_LE(text.trimmed().toInt(), 100) << text.toStdString();
        }
    }
    EXPECT_EQ(dialogs.messages,
              std::vector<QString>{"2 images appeared after the scan and were left for the next run."});
}

TEST_F(Run, ImagesAddedAfterAnEmptyScanDoNotDivideByZero)
{
    engine.ScanTree();
    ASSERT_TRUE(writeJpeg(src("late.jpg"), 40, 30));
    engine.BuildDirectories();
    EXPECT_EQ(state.TotalFileCount, 0);
    EXPECT_EQ(state.FilesProcessed, 0);
    EXPECT_EQ(window.text(Control::PCLeft), "100");
    // Nothing was counted, so nothing is learned: the stored time stays a number.
    EXPECT_TRUE(std::isfinite(state.TimePerImage));
    EXPECT_GT(numberValue(settings.stored), 0);
    EXPECT_EQ(dialogs.messages, std::vector<QString>{"1 image appeared after the scan and was left for the next run."});
}

}  // namespace
}  // namespace brevora
