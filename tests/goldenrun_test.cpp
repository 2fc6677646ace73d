#include <QDir>

#include <gtest/gtest.h>

#include "presenterfixture.h"
#include "platform/filesystem.h"

namespace brevora {
namespace {

using testing::PresenterTest;

/// The whole of what a run tells the window, step by step: two folders,
/// three images of which one fails, a clock that moves one second at every
/// reading and a learned time far below what the run takes.
TEST_F(PresenterTest, GoldenRunShowsEveryStepInOrder)
{
    ASSERT_TRUE(testing::writeJpeg(src("a.jpg"), 40, 30));
    ASSERT_TRUE(testing::writeJpeg(src("Sub/b.jpg"), 40, 30));
    testing::writeFile(src("Sub/bad.jpg"), "not a picture");
    settings.stored = " 10";
    clock.step = 1;
    engine.ScanTree();
    ASSERT_EQ(state.TotalFileCount, 3);
    window.log.clear();
    window.repaintNote = [this] { return QString::number(state.TimePerImage, 'f', 3); };

    engine.BuildDirectories();

    const QStringList sub = fs::list(src("Sub/"), fs::Listing::FilesOnly).value;
    const auto entry = [](const QString& file, const char* percent, const char* left, const char* timeLeft,
                          const char* timeTotal, const char* perImage) {
        return QStringList{QStringLiteral("text PCLeft ") + percent,
                           "text DispFileName " + QDir::toNativeSeparators(file),
                           QStringLiteral("value ProgressBar1 ") + QString(percent).trimmed(),
                           QStringLiteral("text DispFCLeft ") + left,
                           QStringLiteral("text DispTimeLeft ") + timeLeft,
                           QStringLiteral("text DispTimeTot ") + timeTotal,
                           QStringLiteral("text DispFCLeft ") + left,
                           QStringLiteral("repaint ") + perImage,
                           "activate"};
    };
    QStringList expected{"show StatusLabel 1",
                         "text StatusLabel Processing - Please do not Interrupt the Process",
                         "colour StatusLabel 0,255,0",
                         "show ExitButton 0"};
    for (const char* shown : {"EstimatedTimesLabel", "ImagesLabel", "LeftToProcessLabel", "ZeroPercentLabel", "HundredPercentLabel", "TotalLabel", "DispFCTot", "DispFCLeft",
                              "ProgressBar1", "DispTimeTot", "DispTimeLeft", "PCLeft", "PercentSignLabel"})
        expected << QStringLiteral("show %1 1").arg(shown);
    expected << "text DispFCLeft 3" << "text DispTimeTot 0:00:04" << "text DispTimeLeft 0:00:04";
    // Smoothing: (9 × 0.1 + 1 s / 1) / 10 = 0.19; time left 2 × 0.19 + 4; total 3 × 0.19 + 4.
    expected << entry(src("a.jpg"), " 33", "2", "0:00:04", "0:00:05", "0.190");
    // End of the folder: time left is the total less the 2 s gone.
    expected << "text DispFCLeft 2" << "text DispTimeLeft 0:00:03" << "repaint 0.190" << "text DispTimeTot 0:00:05";
    // (9 × 0.19 + 3 / 2) / 10 = 0.321, then (9 × 0.321 + 4 / 3) / 10 = 0.422.
    expected << entry(src("Sub/") + sub[0], " 66", "1", "0:00:04", "0:00:05", "0.321");
    expected << entry(src("Sub/") + sub[1], " 100", "0", "0:00:04", "0:00:05", "0.422");
    // 5 s gone beat the 5.27 s estimate to under a second.
    expected << "text DispFCLeft 0" << "text DispTimeLeft 0:00:00" << "repaint 0.422" << "text DispTimeLeft <1 sec"
             << "text DispTimeTot 0:00:05";
    expected << "text DispFileName FINISHED" << "show ExitButton 1" << "colour StatusLabel 255,0,0" << "text StatusLabel Finished"
             << "text DispTimeTot 0:00:06" << "text DispTimeLeft 0" << "text DispFCLeft 0" << "text PCLeft 100"
             << "value ProgressBar1 100" << "show StatusLabel 1";
    EXPECT_EQ(window.log, expected) << window.log.join(u'\n').toStdString();

    // The learned time is the measured 6 s over the 2 images fitted: the
    // one that failed teaches nothing about fitting.
    EXPECT_DOUBLE_EQ(state.TimePerImage, 3.0);
    EXPECT_EQ(settings.stored, " 300");
    EXPECT_EQ(dialogs.messages, std::vector<QString>{"1 image could not be resized:\n" + QDir::toNativeSeparators(src("Sub/bad.jpg"))
                                                     + " - not a readable JPEG"});
}

}  // namespace
}  // namespace brevora
