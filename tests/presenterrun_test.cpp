/*
 * Tests of a whole run. PresenterDriver scans the source tree, then mirrors it into the target
 * with each JPEG fitted into the fixture's 100 × 100 box. The tests check the copies, the fake
 * window's texts and log, the dialogs' messages, the ledger's failures and the time stored in the
 * settings. A scan (ScanTree or ScanAndStore) comes before BuildDirectories, and the run works
 * from what that scan found. Cases cover a folder that cannot be made, an unreadable image, a name
 * with a line break, files added between scan and run, and a re-run over copies already up to
 * date.
 */
#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QFile>
#include <QFileInfo>

#include <cmath>

#include <gtest/gtest.h>

#include "presenterfixture.h"
#include "platform/files.h"
#include "systemcalls.h"

namespace brevora {
namespace {

using testing::PresenterTest;
using testing::jpegSize;
using testing::readFile;
using testing::writeFile;
using testing::writeJpeg;

class Run : public PresenterTest {
protected:
    // Each clock reading advances a quarter second, so a run measures a time above zero.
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

    // Both sides are scaled by the same factor to fit 100: 400 × 300 becomes 100 × 75, and 300 ×
    // 400 becomes 75 × 100.
    EXPECT_EQ(jpegSize(tgt("a.jpg")), std::make_pair(100, 75));
    EXPECT_EQ(jpegSize(tgt("Sub/b.JPG")), std::make_pair(75, 100));
    EXPECT_EQ(jpegSize(tgt("Sub/Deep/c.jpeg")), std::make_pair(100, 100));
    // Folders are mirrored even when they hold no images, and files that are not images are not
    // copied.
    EXPECT_TRUE(QFileInfo(tgt("Empty")).isDir());
    EXPECT_FALSE(exists(tgt("notes.txt")));
    EXPECT_TRUE(engine.ledger().failures().empty());
    EXPECT_TRUE(dialogs.messages.empty());

    EXPECT_EQ(window.text(Control::DispFileName), "FINISHED");
    EXPECT_EQ(window.text(Control::StatusLabel), "Finished");
    EXPECT_EQ(window.textColour(Control::StatusLabel), (Rgb{255, 0, 0}));
    EXPECT_TRUE(window.isShown(Control::StatusLabel));
    EXPECT_TRUE(window.isShown(Control::ExitButton));
    EXPECT_EQ(window.text(Control::DispTimeLeft), "0");
    EXPECT_EQ(window.text(Control::DispFCLeft), "0");
    EXPECT_EQ(window.text(Control::PCLeft), "100");
    EXPECT_EQ(window.value(Control::ProgressBar1), 100);
    for (const Control c : {Control::EstimatedTimesLabel, Control::LeftToProcessLabel, Control::ZeroPercentLabel, Control::HundredPercentLabel,
                            Control::PercentSignLabel, Control::ProgressBar1, Control::DispTimeLeft, Control::PCLeft})
        EXPECT_TRUE(window.isShown(c));

    // The learned time is the measured run over the images counted.
    EXPECT_EQ(state.FilesProcessed, 3);
    EXPECT_DOUBLE_EQ(state.TimePerImage, state.TimeTot / 3);
    EXPECT_EQ(settings.stores, 2);
    // The time is stored as a signed text of hundredths of a second, so the " 75" below stands for
    // 0.75 s.
    EXPECT_EQ(settings.stored, signedText(state.TimePerImage * 100));
    EXPECT_EQ(window.repaints, 4 + 4);  // every entry and every folder
}

TEST_F(Run, StartShowsTheProcessingBannerAndEstimate)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(writeJpeg(src(QString("%1.jpg").arg(i)), 40, 30));
    engine.ScanTree();
    engine.BuildDirectories();
    // Gives the first text set on a control during the run, or an empty string if there is none.
    const auto first = [&](Control c) {
        for (const auto& [control, text] : window.textLog)
            if (control == c)
                return text;
        return QString();
    };
    // The scan showed 4 × 0.75 + 4 = 7 s; the run starts from the same estimate.
    EXPECT_EQ(first(Control::StatusLabel), "Processing - Please do not Interrupt the Process");
    EXPECT_EQ(first(Control::DispFCLeft), "4");
    EXPECT_EQ(first(Control::DispTimeLeft), "0:00:07");
}

TEST_F(Run, ProgressWaitsForTheFirstHandledImage)
{
    writeFile(src("notes.txt"), "text");
    ASSERT_TRUE(writeJpeg(src("Sub/a.jpg"), 40, 30));
    scanAndRun();
    // The first file name shown is the image's, not the note's.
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
    // The source is left as it was, because the run writes only into the target.
    EXPECT_EQ(testing::filesBelow(src()), before);
    EXPECT_EQ(jpegSize(tgt("Sub/b.jpg")), std::make_pair(100, 75));
}

TEST_F(Run, AnUnmakeableFolderFailsItsImagesAndTheRunGoesOn)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 400, 300));
    ASSERT_TRUE(writeJpeg(src("Sub/b.jpg"), 400, 300));
    // A plain file named Sub in the target stops the Sub folder from being made.
    writeFile(tgt("Sub"), "a file where the folder should go");
    scanAndRun();
    EXPECT_EQ(jpegSize(tgt("a.jpg")), std::make_pair(100, 75));
    ASSERT_EQ(engine.ledger().failures().size(), 1u);
    EXPECT_EQ(engine.ledger().failures()[0].kind, Outcome::FolderNotMade);
    // The reason names the folder with a trailing separator, followed by the system's words for a
    // name already taken.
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
    // One message gives the count, then one line for each failed image: its native path, a dash
    // and the reason.
    EXPECT_EQ(dialogs.messages[0], "1 image could not be resized:\n" + QDir::toNativeSeparators(src("bad.jpg")) + " - not a readable JPEG");
}

TEST_F(Run, ANameWithALineBreakIsShownEscapedAndForgesNoLineOfTheReport)
{
    // Skips the test where file names cannot hold a line break.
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
    // The counts stay those of the scan, so the late images are neither counted nor fitted.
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
    // The two late JPEGs are reported by count; the note and the .png are not counted.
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
    // With nothing counted, the percent shows 100 instead of dividing by zero.
    EXPECT_EQ(window.text(Control::PCLeft), "100");
    // Nothing was counted, so nothing is learned: the stored time stays a number.
    EXPECT_TRUE(std::isfinite(state.TimePerImage));
    EXPECT_GT(numberValue(settings.stored), 0);
    EXPECT_EQ(dialogs.messages, std::vector<QString>{"1 image appeared after the scan and was left for the next run."});
}

TEST_F(Run, AReRunEstimatesOnlyTheWorkLeftAndSaysWhatItWrote)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        ASSERT_TRUE(writeJpeg(src(name), 200, 150));
    // 0.75 s per image, written as hundredths.
    settings.stored = " 75";
    scanAndRun();
    EXPECT_EQ(window.items(Control::ListAtoB).size(), 3);
    EXPECT_EQ(window.items(Control::ListAtoB).last(), "3 copies written") << "every run says what it wrote";
    const QString learned = settings.stored;
    // The run learned a time of its own from the three images.
    ASSERT_NE(learned, " 75");

    // Nothing changed: nothing to fit, so 4 s, and the time learned stays.
    engine.ScanTree();
    // The scan still counts all three images; only the estimate drops to the empty-run 4 s.
    EXPECT_EQ(window.text(Control::DispFCTot), " 3");
    EXPECT_EQ(window.text(Control::DispTimeTot), "0:00:04");
    engine.BuildDirectories();
    EXPECT_EQ(settings.stored, learned);
    EXPECT_EQ(window.items(Control::ListAtoB).last(), "0 copies written, 3 already up to date");

    // One original changed: one image's worth of estimate.
    testing::JpegOptions options;
    options.quality = 60;
    ASSERT_TRUE(writeJpeg(src("b.jpg"), 200, 150, options));
    settings.stored = " 1000";
    engine.ScanTree();
    // One image to fit at the stored 10 s, plus the 4 s base, gives 14 s.
    EXPECT_EQ(window.text(Control::DispTimeTot), "0:00:14");
    EXPECT_EQ(window.items(Control::ListAtoB).last(), "2 copies already up to date");
    // Cleared so the search below sees only this run's lines.
    window.log.clear();
    engine.BuildDirectories();
    EXPECT_EQ(window.items(Control::ListAtoB).last(), "1 copy written, 2 already up to date");
    // The run's clocks count the one image to fit, as the scan did: never
    // more than its 14 s (the three images would make 34 s), less as the
    // clock standing still smooths the time per image down.
    const qsizetype end = window.log.indexOf("text DispFileName FINISHED");
    ASSERT_GT(end, 0);
    int clocks = 0;
    for (const QString& line : window.log.mid(0, end)) {
        // Only total clocks are checked, along with time-left texts beginning with 0, which are
        // the h:mm:ss clocks with no hours; "<1 sec" is left out.
        if (!line.startsWith("text DispTimeTot ") && !line.startsWith("text DispTimeLeft 0"))
            continue;
        ++clocks;
        // Takes the text after the second space and splits it at the colons into hours, minutes
        // and seconds.
        const QStringList parts = line.section(u' ', 2).split(u':');
        ASSERT_EQ(parts.size(), 3) << line.toStdString();
        EXPECT_LE(parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toInt(), 14) << line.toStdString();
    }
    // More than three clocks must have been checked, so the bound above cannot pass by checking
    // none.
    EXPECT_GT(clocks, 3);
}

}  // namespace
}  // namespace brevora
