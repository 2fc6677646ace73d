// The sentences the window and the terminal both say are translated once:
// the same scan reads the same in either.

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include "presenterfixture.h"
#include "translations.h"

namespace brevora {
namespace {

using SharedWords = testing::PresenterTest;

TEST_F(SharedWords, AScanReadsTheSameInGermanInTheWindowAndTheTerminal)
{
    testing::writeFile(src("a.jpg"), "x");
    testing::writeFile(src("sub/b.jpg"), "x");
    testing::writeFile(src("sub/c.jpg"), "x");
    // A file Brevora did not make, at a copy's name: kept, and counted so.
    testing::writeFile(tgt("a.jpg"), "someone's");

    const Translations german{QLocale(QLocale::German, QLocale::Germany)};
    ASSERT_TRUE(german.found());
    engine.ScanTree();
    const QStringList shown = window.items(Control::ListAtoB);

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(BREVORA_CLI), {QStringLiteral("--box"), QStringLiteral("100"), QStringLiteral("--scan"), src(), tgt()});
    ASSERT_TRUE(cli.waitForFinished(120000));
    const QStringList printed = QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n');

    ASSERT_EQ(shown.size(), 4) << shown.join(u'\n').toStdString();
    ASSERT_GE(printed.size(), 4) << printed.join(u'\n').toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("2 Ordner gefunden"));
    EXPECT_EQ(shown[1], QStringLiteral("1 Datei  -   ") + QDir::toNativeSeparators(src()));
    EXPECT_EQ(shown[2], QStringLiteral("2 Dateien  -   ") + QDir::toNativeSeparators(src("sub/")));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(printed[i], shown[i]) << "line " << i;
    // Each front end heads its count its own way; the kept file is said alike.
    EXPECT_EQ(shown[3], QStringLiteral("0 Kopien bereits aktuell, 1 behalten"));
    EXPECT_EQ(printed[3], QStringLiteral("3 Bilder, 0 aktuell, 1 behalten"));
}

}  // namespace
}  // namespace brevora
