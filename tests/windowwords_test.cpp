// The window's counts in words, through the catalogues the program loads.

#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>

#include "presenterfixture.h"
#include "runnotifier.h"
#include "translations.h"

namespace brevora {
namespace {

struct CountCase {
    const char* name;
    QLocale::Language language;
    int count;
    const char* folderLine;  ///< the scan's line of a folder of `count` images, up to its path
    const char* notice;      ///< the run's notice of `count` copies written and as many failed
};

class WindowCounts : public testing::PresenterTest, public ::testing::WithParamInterface<CountCase> {};

// Each count takes the form its language gives it; the English folder line
// keeps "Files" for one, as the window has always written it.
TEST_P(WindowCounts, TakeTheirLanguagesPluralForm)
{
    const CountCase& row = GetParam();
    const Translations words{QLocale(row.language)};
    for (int i = 0; i < row.count; ++i)
        testing::writeFile(src(QStringLiteral("%1.jpg").arg(i)), "x");

    engine.ScanTree();

    EXPECT_EQ(window.items(Control::ListAtoB).value(1), QString::fromUtf8(row.folderLine) + QDir::toNativeSeparators(src()));
    EXPECT_EQ(runEndText({row.count, row.count, QStringLiteral("/t"), 61}), QString::fromUtf8(row.notice));
}

INSTANTIATE_TEST_SUITE_P(Words, WindowCounts, ::testing::Values(
    CountCase{"EnglishNone", QLocale::English, 0, "0 Files  -   ", "0 copies written to /t"},
    CountCase{"EnglishOne", QLocale::English, 1, "1 Files  -   ", "1 copy written to /t\n1 image could not be resized."},
    CountCase{"EnglishTwo", QLocale::English, 2, "2 Files  -   ", "2 copies written to /t\n2 images could not be resized."},
    CountCase{"GermanNone", QLocale::German, 0, "0 Dateien  -   ", "0 Kopien nach /t geschrieben"},
    CountCase{"GermanOne", QLocale::German, 1, "1 Datei  -   ", "1 Kopie nach /t geschrieben\n1 Bild konnte nicht verkleinert werden."},
    CountCase{"GermanTwo", QLocale::German, 2, "2 Dateien  -   ",
              "2 Kopien nach /t geschrieben\n2 Bilder konnten nicht verkleinert werden."}),
    testing::CaseName());

}  // namespace
}  // namespace brevora
