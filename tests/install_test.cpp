/*
 * Checks what cmake --install puts under a temporary prefix. Each file must exist and be
 * non-empty, and each PNG icon must equal the scalable SVG rendered at that size. The launcher
 * entry must name the program and icon, and each man page must have its language's headings in
 * order. The launcher and metainfo must pass their validators when those tools are installed. The
 * install runs once per test process, on the first call to installed, and every test reads from
 * that one prefix.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace brevora {
namespace {

/// Runs a program; its exit code, or -1 when it did not run, and its output.
std::pair<int, QString> run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Merged channels, so the returned text holds errors as well as output for the failure
    // messages to print.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Waits up to 120 s; a timeout, a failure to start or a crash all give -1 with Qt's error
    // string.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, process.errorString()};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

/// What `cmake --install` puts under a fresh prefix, installed once per process.
QString installed(const QString& relative)
{
    // Function statics: the prefix and the install are made on the first call and shared by every
    // later call in the process. QTemporaryDir removes the prefix when the process ends.
    static QTemporaryDir prefix;
    static const std::pair<int, QString> install =
        run(QStringLiteral(BREVORA_CMAKE), {"--install", QStringLiteral(BREVORA_BUILD_DIR), "--prefix", prefix.path()});
    // Checked on every call, so each test that reads the prefix also fails when the single install
    // did.
    EXPECT_EQ(install.first, 0) << install.second.toStdString();
    return prefix.path() + u'/' + relative;
}

struct FileCase {
    const char* name;
    const char* path;
    int iconSize;  // a PNG icon of this many pixels square; 0 for other files
};

class InstalledFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(InstalledFile, IsInItsPlace)
{
    const QFileInfo file(installed(GetParam().path));
    ASSERT_TRUE(file.isFile()) << file.filePath().toStdString();
    EXPECT_GT(file.size(), 0);
    const int size = GetParam().iconSize;
    // Files that are not icons only need to exist and be non-empty.
    if (size == 0)
        return;
    // Drawn from the one SVG: the same pixels as rendering it now.
    const QImage icon = QImage(file.filePath()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(icon.size(), QSize(size, size));
    QImage expected(size, size, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    // QSvgRenderer::render fills the painter's whole device, so the SVG is drawn at size × size
    // over transparent.
    QSvgRenderer(installed("share/icons/hicolor/scalable/apps/org.brevora.Brevora.svg")).render(&painter);
    painter.end();
    EXPECT_EQ(icon, expected);
}

INSTANTIATE_TEST_SUITE_P(Install, InstalledFile, ::testing::Values(
    FileCase{"Program", "bin/brevora", 0},
    FileCase{"CommandLineProgram", "bin/brevora-cli", 0},
    FileCase{"CommandLineManPage", "share/man/man1/brevora-cli.1", 0},
    FileCase{"CommandLineManPageGerman", "share/man/de/man1/brevora-cli.1", 0},
    FileCase{"CommandLineCompletion", "share/bash-completion/completions/brevora-cli", 0},
    FileCase{"Launcher", "share/applications/org.brevora.Brevora.desktop", 0},
    FileCase{"Metainfo", "share/metainfo/org.brevora.Brevora.metainfo.xml", 0},
    FileCase{"ScalableIcon", "share/icons/hicolor/scalable/apps/org.brevora.Brevora.svg", 0},
    FileCase{"Icon16", "share/icons/hicolor/16x16/apps/org.brevora.Brevora.png", 16},
    FileCase{"Icon24", "share/icons/hicolor/24x24/apps/org.brevora.Brevora.png", 24},
    FileCase{"Icon32", "share/icons/hicolor/32x32/apps/org.brevora.Brevora.png", 32},
    FileCase{"Icon48", "share/icons/hicolor/48x48/apps/org.brevora.Brevora.png", 48},
    FileCase{"Icon64", "share/icons/hicolor/64x64/apps/org.brevora.Brevora.png", 64},
    FileCase{"Icon128", "share/icons/hicolor/128x128/apps/org.brevora.Brevora.png", 128},
    FileCase{"Icon256", "share/icons/hicolor/256x256/apps/org.brevora.Brevora.png", 256}),
    testing::CaseName());

TEST(InstalledFiles, ProgramRunsFromTheLauncherWithItsIcon)
{
    EXPECT_TRUE(QFileInfo(installed("bin/brevora")).isExecutable());
    const QStringList lines = QString::fromUtf8(testing::readFile(installed(
        "share/applications/org.brevora.Brevora.desktop"))).split(u'\n');
    EXPECT_TRUE(lines.contains("Exec=brevora"));
    EXPECT_TRUE(lines.contains("Icon=org.brevora.Brevora"));
}

struct ManPageCase {
    const char* name;
    const char* path;
    const char* headings;  // '|'-separated, in order
};

class ManPage : public ::testing::TestWithParam<ManPageCase> {};

// Each language's page sits where man looks for that language, and says its
// headings in it.
TEST_P(ManPage, HasItsLanguagesHeadings)
{
    QStringList headings;
    // Keeps the text after ".SH " from each heading line, in file order.
    for (const QString& line : QString::fromUtf8(testing::readFile(installed(GetParam().path))).split(u'\n')) {
        if (line.startsWith(QLatin1String(".SH ")))
            headings << line.sliced(4);
    }
    EXPECT_EQ(headings, QString::fromUtf8(GetParam().headings).split(u'|'));
}

INSTANTIATE_TEST_SUITE_P(Install, ManPage, ::testing::Values(
    ManPageCase{"English", "share/man/man1/brevora-cli.1", "NAME|SYNOPSIS|DESCRIPTION|OPTIONS|SIGNALS|EXIT STATUS"},
    ManPageCase{"German", "share/man/de/man1/brevora-cli.1",
                "NAME|\u00DCBERSICHT|BESCHREIBUNG|OPTIONEN|SIGNALE|EXIT-STATUS"}),
    testing::CaseName());

struct ValidatorCase {
    const char* name;
    const char* program;
    const char* package;
    const char* arguments;  // blank-separated, before the file
    const char* file;
};

class Validator : public ::testing::TestWithParam<ValidatorCase> {};

TEST_P(Validator, AcceptsTheInstalledFile)
{
    // Searched for on PATH; a missing tool skips the case rather than failing it.
    const QString program = QStandardPaths::findExecutable(GetParam().program);
    if (program.isEmpty())
        GTEST_SKIP() << GetParam().program << " is not installed (Debian package " << GetParam().package
                     << "); scripts/setup-common.sh installs it";
    // Split on blanks with empty parts dropped, so "" adds no argument; the installed file goes
    // last.
    QStringList arguments = QString(GetParam().arguments).split(u' ', Qt::SkipEmptyParts);
    arguments << installed(GetParam().file);
    const auto [code, output] = run(program, arguments);
    EXPECT_EQ(code, 0) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Install, Validator, ::testing::Values(
    ValidatorCase{"LauncherEntry", "desktop-file-validate", "desktop-file-utils", "",
                  "share/applications/org.brevora.Brevora.desktop"},
    ValidatorCase{"Metainfo", "appstreamcli", "appstream", "validate --no-net",
                  "share/metainfo/org.brevora.Brevora.metainfo.xml"}),
    testing::CaseName());

}  // namespace
}  // namespace brevora
