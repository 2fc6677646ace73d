/*
 * Checks the text and naming rules the image code lives by. It covers how a number is read from
 * free text, how such text becomes a box side held in range, and how a stored per-image time
 * becomes a usable one. It also checks the preset table's names, qualities and colour resolutions,
 * how a signed number is written, and which file names count as JPEG. Each parameterized suite
 * pairs an input with the one result its function must give, and `testing::CaseName` names each
 * generated test after the case's `name`.
 */
#include <gtest/gtest.h>

#include "fixtures.h"

#include "image/copyspec.h"
#include "image/rules.h"

namespace brevora {
namespace {

// One text and the value `numberValue` must read from it; `name` only labels the generated test.
struct NumberCase {
    const char* name;
    const char* text;
    double value;
};

class NumberValue : public ::testing::TestWithParam<NumberCase> {};

// `EXPECT_DOUBLE_EQ` allows a few units in the last place, so results like 99.5 and 0.5 must come
// out as those doubles, not merely near them.
TEST_P(NumberValue, ReadsTheLeadingNumber)
{
    EXPECT_DOUBLE_EQ(numberValue(QString::fromUtf8(GetParam().text)), GetParam().value);
}

// Blanks, tabs and line feeds inside the number are skipped ("3 20" reads 320). Reading stops at
// the first character that cannot continue it, such as a unit, a comma or a second point. E or D
// opens an exponent, and an exponent without digits is dropped. &H and &O in either case read hex
// and octal, and text with no digits reads 0.
INSTANTIATE_TEST_SUITE_P(Texts, NumberValue, ::testing::Values(
    NumberCase{"Plain", "320", 320},
    NumberCase{"Empty", "", 0},
    NumberCase{"TrailingUnit", "250px", 250},
    NumberCase{"Decimal", "99.5", 99.5},
    NumberCase{"InnerBlank", "3 20", 320},
    NumberCase{"TabsAndLineFeeds", "\t1\n2 ", 12},
    NumberCase{"Exponent", "1E3", 1000},
    NumberCase{"ExponentD", "2d2", 200},
    NumberCase{"NegativeExponent", "5E-1", 0.5},
    NumberCase{"ExponentWithoutDigits", "7E", 7},
    NumberCase{"Hex", "&H10", 16},
    NumberCase{"HexLowerCase", "&hff", 255},
    NumberCase{"Octal", "&O17", 15},
    NumberCase{"Negative", "-42", -42},
    NumberCase{"Plus", "+8", 8},
    NumberCase{"LeadingPoint", ".5", 0.5},
    NumberCase{"SecondPointStops", "1.2.3", 1.2},
    NumberCase{"CommaStops", "1,5", 1},
    NumberCase{"Letters", "abc", 0},
    NumberCase{"SignOnly", "-", 0},
    NumberCase{"StoredTime", " 75", 75}),
    testing::CaseName());

// One text and the whole box side `boxSide` must make of it.
struct BoxCase {
    const char* name;
    const char* text;
    int side;
};

class BoxSide : public ::testing::TestWithParam<BoxCase> {};

// Halves go to the even neighbour, so 99.5 and 100.5 both give 100. Negatives and anything under a
// half give 0. Every value from 32767 up gives `kMaxBoxSide`, even "1E400", which is past the
// range of a double.
TEST_P(BoxSide, RoundsHalfToEvenAndStaysInRange)
{
    EXPECT_EQ(boxSide(QString::fromUtf8(GetParam().text)), GetParam().side);
}

INSTANTIATE_TEST_SUITE_P(Texts, BoxSide, ::testing::Values(
    BoxCase{"Plain", "320", 320},
    BoxCase{"HalfUpToEven", "99.5", 100},
    BoxCase{"HalfDownToEven", "100.5", 100},
    BoxCase{"Empty", "", 0},
    BoxCase{"Negative", "-20", 0},
    BoxCase{"OneIsKept", "1", 1},
    BoxCase{"UnderHalfIsZero", "0.4", 0},
    BoxCase{"JustUnderTheLimit", "32766", 32766},
    BoxCase{"AtTheLimit", "32767", kMaxBoxSide},
    BoxCase{"OneOverTheLimitIsHeld", "32768", kMaxBoxSide},
    BoxCase{"HugeIsHeld", "100000", kMaxBoxSide},
    BoxCase{"OverflowIsHeld", "1E400", kMaxBoxSide},
    BoxCase{"Hex", "&H10", 16}),
    testing::CaseName());

// A stored per-image time as text, and the seconds per image it must yield.
struct StoredTimeCase {
    const char* name;
    const char* stored;
    double seconds;
};

class StoredPerImage : public ::testing::TestWithParam<StoredTimeCase> {};

TEST_P(StoredPerImage, GivesAUsableTime)
{
    EXPECT_DOUBLE_EQ(storedPerImageSeconds(GetParam().stored), GetParam().seconds);
}

// " 25" reads as 0.25 s. A negative or infinite stored value falls back to 0.75 s, and a huge
// finite one is held at a year's worth of seconds.
INSTANTIATE_TEST_SUITE_P(Texts, StoredPerImage, ::testing::Values(
    StoredTimeCase{"Learned", " 25", 0.25},
    StoredTimeCase{"NegativeIsUnusable", "-40", 0.75},
    StoredTimeCase{"InfiniteIsUnusable", "1e999", 0.75},
    StoredTimeCase{"HugeIsHeldAtAYear", "1e300", 365.0 * 24 * 3600}),
    testing::CaseName());

// One preset with its offered name, its quality and its colour resolution.
struct PresetCase {
    const char* name;
    Preset preset;
    const char* text;  ///< as offered, and as copies' records already hold it
    int quality;
    Chroma chroma;
};

class Presets : public ::testing::TestWithParam<PresetCase> {};

// Checks the mapping both ways. The preset gives its name, quality and chroma, and the name gives
// the preset back. A caseless lookup finds the preset from the upper-cased name, while the exact
// lookup refuses both that and a trailing blank.
TEST_P(Presets, KeepTheirNameQualityAndColourResolution)
{
    const PresetCase& c = GetParam();
    EXPECT_EQ(presetName(c.preset), QLatin1String(c.text));
    EXPECT_EQ(presetQuality(c.preset), c.quality);
    EXPECT_EQ(presetChroma(c.preset), c.chroma);
    EXPECT_EQ(presetNamed(QString::fromLatin1(c.text)), c.preset);
    EXPECT_EQ(presetNamedCaseless(QString::fromLatin1(c.text).toUpper()), c.preset);
    // Only the exact name picks it where the window compares names.
    EXPECT_EQ(presetNamed(QString::fromLatin1(c.text).toUpper()), std::nullopt);
    EXPECT_EQ(presetNamed(QString::fromLatin1(c.text) + u' '), std::nullopt);
}

// Only "PhotoShop 11" keeps full colour resolution; the three web presets halve it.
INSTANTIATE_TEST_SUITE_P(Table, Presets, ::testing::Values(
    PresetCase{"PhotoShop11", Preset::PhotoShop11, "PhotoShop 11", 100, Chroma::Full},
    PresetCase{"NormalWeb", Preset::NormalWeb, "Normal Web", 75, Chroma::Half},
    PresetCase{"LowWeb", Preset::LowWeb, "Low Web", 25, Chroma::Half},
    PresetCase{"VeryLowWeb", Preset::VeryLowWeb, "Very Low Web", 10, Chroma::Half}),
    testing::CaseName());

// The caseless lookup matches whole names only, so an empty name and the partial name "Web" both
// find nothing.
TEST(Presets, AreOfferedInTableOrderAndStartAtTheTop)
{
    EXPECT_EQ(presetNames(), QStringList({"PhotoShop 11", "Normal Web", "Low Web", "Very Low Web"}));
    EXPECT_EQ(kStartPreset, Preset::PhotoShop11);
    EXPECT_EQ(presetNamedCaseless(QString()), std::nullopt);
    EXPECT_EQ(presetNamedCaseless(QStringLiteral("Web")), std::nullopt);
}

// Non-negative numbers get a leading blank where the minus sign would go. A whole double is
// written without a fractional part (75.0 gives " 75").
TEST(SignedText, PutsABlankInTheSignPlace)
{
    EXPECT_EQ(signedText(123), " 123");
    EXPECT_EQ(signedText(-5), "-5");
    EXPECT_EQ(signedText(75.0), " 75");
    EXPECT_EQ(signedText(123.45), " 123.45");
}

// Only the last four characters count. "nojpeg" and "jpeg" pass; "jpg" has only three and fails,
// and "a.jpg.txt" ends in ".txt".
TEST(JpegName, LastFourCharactersLowerCased)
{
    for (const char* yes : {"a.jpg", "A.JPG", "b.Jpg", "c.jpeg", "D.JPEG", "nojpeg", "jpeg"})
        EXPECT_TRUE(isJpegName(QString::fromUtf8(yes))) << yes;
    for (const char* no : {"a.png", "a.jpg.txt", "jpg", "a.jpe", ""})
        EXPECT_FALSE(isJpegName(QString::fromUtf8(no))) << no;
}

}  // namespace
}  // namespace brevora
