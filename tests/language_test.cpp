#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct LanguageCase {
    const char* name;
    const char* lang;
    const char* usage;
    const char* unknownOption;
    const char* missingBox;
    const char* notJpeg;  // the engine's reason for a file that is no JPEG
    const char* estimate;  // --scan's last line when its sample fits nothing
};

/// The environment of a program run on a system of this language.
QProcessEnvironment speaking(const char* lang)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("LANG"), QLatin1String(lang));
    return env;
}

class CliLanguage : public ::testing::TestWithParam<LanguageCase> {};

// The command-line program speaks the system's language: its help's
// headings and its messages, Qt's own and ours, English where no catalogue is.
TEST_P(CliLanguage, HelpAndMessagesFollowTheSystem)
{
    const QProcessEnvironment env = speaking(GetParam().lang);
    const auto run = [&](const QStringList& args) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(BREVORA_CLI), args);
        EXPECT_TRUE(process.waitForFinished(60000));
        return std::pair{QString::fromUtf8(process.readAllStandardOutput()),
                         QString::fromUtf8(process.readAllStandardError())};
    };
    const auto [help, helpErrors] = run({QStringLiteral("--help")});
    EXPECT_TRUE(help.startsWith(QLatin1String(GetParam().usage))) << help.toStdString();
    const auto [nothing, message] = run({QStringLiteral("--no-such-option")});
    EXPECT_EQ(message, QStringLiteral("brevora-cli: ") + QLatin1String(GetParam().unknownOption) + u'\n');
    // Checked before either folder is looked at, so the folders need not exist.
    const auto [none, ours] = run({QStringLiteral("no-source"), QStringLiteral("no-target")});
    EXPECT_EQ(ours, QStringLiteral("brevora-cli: ") + QString::fromUtf8(GetParam().missingBox) + u'\n');
    // The engine's reasons are in the same language as the words around them.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("source")));
    QFile notJpeg(dir.filePath(QStringLiteral("source/text.jpg")));
    ASSERT_TRUE(notJpeg.open(QIODevice::WriteOnly));
    notJpeg.write("plain text, no picture");
    notJpeg.close();
    const auto [totals, problems] = run({QStringLiteral("--box"), QStringLiteral("10"),
                                         dir.filePath(QStringLiteral("source")), dir.filePath(QStringLiteral("target"))});
    EXPECT_TRUE(problems.contains(QStringLiteral("text.jpg: ") + QString::fromUtf8(GetParam().notJpeg)))
        << problems.toStdString();
    // The estimate says what it rests on in the same language.
    const auto [scan, scanErrors] = run({QStringLiteral("--box"), QStringLiteral("10"), QStringLiteral("--scan"),
                                         dir.filePath(QStringLiteral("source")), dir.filePath(QStringLiteral("target"))});
    EXPECT_TRUE(scan.endsWith(QString::fromUtf8(GetParam().estimate) + u'\n')) << scan.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Systems, CliLanguage, ::testing::Values(
    LanguageCase{"English", "C", "Usage: ", "Unknown option 'no-such-option'.", "--box WxH is required", "not a readable JPEG",
                 "Estimated time 0:00:05, at the default time per image: no sample image could be fitted"},
    LanguageCase{"GermanInGermany", "de_DE.UTF-8", "Aufruf: ", "Unbekannte Option 'no-such-option'.",
                 "--box BxH ist erforderlich", "kein lesbares JPEG",
                 "Geschätzte Zeit 0:00:05, mit der Vorgabezeit je Bild: kein Bild der Stichprobe ließ sich einpassen"},
    LanguageCase{"GermanInAustria", "de_AT.UTF-8", "Aufruf: ", "Unbekannte Option 'no-such-option'.",
                 "--box BxH ist erforderlich", "kein lesbares JPEG",
                 "Geschätzte Zeit 0:00:05, mit der Vorgabezeit je Bild: kein Bild der Stichprobe ließ sich einpassen"},
    LanguageCase{"NoCatalogue", "fi_FI.UTF-8", "Usage: ", "Unknown option 'no-such-option'.", "--box WxH is required", "not a readable JPEG",
                 "Estimated time 0:00:05, at the default time per image: no sample image could be fitted"}),
    [](const auto& row) { return std::string(row.param.name); });

struct CountCase {
    const char* name;
    const char* lang;
    int count;
    const char* folderLine;  ///< the scan's line of a folder of `count` images, up to its path
    const char* countLine;   ///< the scan's count of them
};

class CliCounts : public ::testing::TestWithParam<CountCase> {};

// Each count of a scan takes the form its language gives it; the English
// lines keep "Files" and "images" for one, as the terminal has always
// printed them.
TEST_P(CliCounts, TakeTheirLanguagesPluralForm)
{
    const CountCase& row = GetParam();
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    ASSERT_TRUE(QDir().mkpath(source));
    for (int i = 0; i < row.count; ++i) {
        QFile image(source + QStringLiteral("/%1.jpg").arg(i));
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    }
    QProcess process;
    process.setProcessEnvironment(speaking(row.lang));
    process.start(QStringLiteral(BREVORA_CLI), {QStringLiteral("--box"), QStringLiteral("10"), QStringLiteral("--scan"),
                                                source, dir.filePath(QStringLiteral("target"))});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
    ASSERT_GE(lines.size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[1], QString::fromUtf8(row.folderLine) + QDir::toNativeSeparators(source + u'/'));
    EXPECT_EQ(lines[2], QString::fromUtf8(row.countLine));
}

INSTANTIATE_TEST_SUITE_P(Systems, CliCounts, ::testing::Values(
    CountCase{"EnglishNone", "C", 0, "0 Files  -   ", "0 images, 0 up to date"},
    CountCase{"EnglishOne", "C", 1, "1 Files  -   ", "1 images, 0 up to date"},
    CountCase{"EnglishTwo", "C", 2, "2 Files  -   ", "2 images, 0 up to date"},
    CountCase{"GermanNone", "de_DE.UTF-8", 0, "0 Dateien  -   ", "0 Bilder, 0 aktuell"},
    CountCase{"GermanOne", "de_DE.UTF-8", 1, "1 Datei  -   ", "1 Bild, 0 aktuell"},
    CountCase{"GermanTwo", "de_DE.UTF-8", 2, "2 Dateien  -   ", "2 Bilder, 0 aktuell"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
