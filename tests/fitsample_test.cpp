// The sample --scan fits to estimate a run, and the estimate made from it.

#include <QFileInfo>

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "run/fitsample.h"
#include "fixtures.h"
#include "jpegs.h"
#include "image/rules.h"

namespace brevora {
namespace {

using testing::CaseName;
using testing::TempTree;

// One row of the position table: count images, a sample of size, and the indices of the images the
// sample is expected to take.
struct PositionsCase {
    std::string name;
    int count;
    int size;
    std::vector<int> expected;
};

class SamplePositions : public ::testing::TestWithParam<PositionsCase> {};

TEST_P(SamplePositions, SpreadOverTheImagesFirstAndLastIncluded)
{
    EXPECT_EQ(samplePositions(GetParam().count, GetParam().size), GetParam().expected);
}

// The rows agree with taking index i·(count−1)/(size−1), rounded down. For ten images and three
// samples the middle is 9/2, so index 4. With no more images than the sample, each image is taken.
// A sample of one takes only the first image.
INSTANTIATE_TEST_SUITE_P(FitSample, SamplePositions,
                         ::testing::Values(PositionsCase{"NoImages", 0, 3, {}},
                                           PositionsCase{"NoSample", 5, 0, {}},
                                           PositionsCase{"OneImage", 1, 3, {0}},
                                           PositionsCase{"TwoImages", 2, 3, {0, 1}},
                                           PositionsCase{"AsManyAsTheSample", 3, 3, {0, 1, 2}},
                                           PositionsCase{"OneMoreThanTheSample", 4, 3, {0, 1, 3}},
                                           PositionsCase{"Ten", 10, 3, {0, 4, 9}},
                                           PositionsCase{"Eleven", 11, 3, {0, 5, 10}},
                                           PositionsCase{"Many", 100000, 3, {0, 49999, 99999}},
                                           PositionsCase{"SampleOfOne", 10, 1, {0}}),
                         CaseName{});

struct EstimateCase {
    std::string name;
    int imagesToFit;
    FitSample sample;
    int workers;
    double perImage;  ///< what the estimate rests on
    int atOnce;
    double seconds;
};

class SampleEstimate : public ::testing::TestWithParam<EstimateCase> {};

// The expected seconds fit 4 plus imagesToFit × perImage ÷ atOnce. For example, TwoWorkers gives
// 10 × 0.5 ÷ 2 = 2.5, plus 4, which is 6.5.
TEST_P(SampleEstimate, SharesTheSamplesTimeOverTheImagesFittedAtOnce)
{
    const EstimateCase& row = GetParam();
    // An empty sample falls back to the 0.75 passed here. Otherwise perImage is the sample's
    // seconds over its images, so 1.0 / 2 = 0.5.
    const double perImage = perImageOf(row.sample, 0.75);
    EXPECT_DOUBLE_EQ(perImage, row.perImage);
    // In the rows, atOnce is the smaller of images and workers but never below 1. Nothing to fit
    // with four workers still gives 1.
    const int atOnce = imagesAtOnce(row.imagesToFit, row.workers);
    EXPECT_EQ(atOnce, row.atOnce);
    EXPECT_DOUBLE_EQ(estimateAtOnce(row.imagesToFit, perImage, atOnce), row.seconds);
}

INSTANTIATE_TEST_SUITE_P(
    FitSample, SampleEstimate,
    ::testing::Values(EstimateCase{"NothingToFit", 0, {0, 0}, 4, 0.75, 1, 4},
                      EstimateCase{"NoSampleTakesTheDefault", 10, {0, 0}, 1, 0.75, 1, 11.5},
                      EstimateCase{"OneWorker", 10, {2, 1.0}, 1, 0.5, 1, 9},
                      EstimateCase{"TwoWorkers", 10, {2, 1.0}, 2, 0.5, 2, 6.5},
                      EstimateCase{"FewerImagesThanWorkers", 2, {2, 1.0}, 8, 0.5, 2, 4.5},
                      EstimateCase{"OneImageManyWorkers", 1, {1, 2.0}, 8, 2.0, 1, 6}),
    CaseName{});

class FitSampleOfAScan : public ::testing::Test {
protected:
    // Writes that many 64×48 JPEGs, each in a folder of its own, and scans them against a square
    // box of boxSide. The plan stays in copies so that a later fitSample uses the same one.
    ScanReport scan(int images, int boxSide)
    {
        for (int i = 0; i < images; ++i)
            EXPECT_TRUE(testing::writeJpeg(tree.path(QStringLiteral("src/f%1/a.jpg").arg(i)), 64, 48));
        // With zero images nothing above creates src, so it is made here before the walk.
        testing::makePath(tree.path("src"));
        copies = CopyPlan{tree.path("tgt"), CopySpec{boxSide, boxSide, kStartPreset, CopyMetadata::All}};
        return walkTree(tree.path("src/"), copies, noStop);
    }

    TempTree tree;
    CopyPlan copies;
    std::atomic<bool> noStop{false};
};

TEST_F(FitSampleOfAScan, FitsThreeOfTheImagesToFit)
{
    const ScanReport report = scan(5, 32);
    ASSERT_EQ(report.toFit.size(), 5u);
    // All five 64×48 images exceed a 32 box, yet the sample stops at three. It fits them without
    // creating the target tree.
    const FitSample sample = fitSample(report, copies, noStop);
    EXPECT_EQ(sample.images, 3);
    EXPECT_GT(sample.seconds, 0);
    EXPECT_FALSE(QFileInfo::exists(tree.path("tgt"))) << "fitted in memory";
}

TEST_F(FitSampleOfAScan, FitsNothingWithNothingToFit)
{
    ScanReport report = scan(0, 32);
    EXPECT_TRUE(report.toFit.empty());
    // Paths that lead nowhere: a sample that read one would not fit it.
    report.folders.push_back({tree.path("nowhere/"), 1, {QStringLiteral("a.jpg")}});
    const FitSample sample = fitSample(report, copies, noStop);
    EXPECT_EQ(sample.images, 0);
    EXPECT_EQ(sample.seconds, 0);
}

TEST_F(FitSampleOfAScan, FitsNothingOnceStopped)
{
    const ScanReport report = scan(3, 32);
    // The stop is raised before the call, so not even the first sampled image is fitted.
    const std::atomic<bool> stop{true};
    EXPECT_EQ(fitSample(report, copies, stop).images, 0);
}

TEST_F(FitSampleOfAScan, WithoutABoxEveryImageIsOneToFit)
{
    // With a box side of 0, both images still count as ones to fit. Each entry indexes back
    // through its folder and file to a.jpg.
    const ScanReport report = scan(2, 0);
    ASSERT_EQ(report.toFit.size(), 2u);
    for (const ScannedImage& image : report.toFit)
        EXPECT_EQ(report.folders[image.folder].files[image.file], QStringLiteral("a.jpg"));
}

}  // namespace
}  // namespace brevora
