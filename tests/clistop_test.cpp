// The command-line program told to stop, as a terminal, a console or a
// service manager tells it: what it finishes, what it leaves, how it exits.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <csignal>
#include <unistd.h>

#include "clirun.h"
#include "fixtures.h"
#include "systemcalls.h"

using namespace brevora;
using namespace brevora::testing;

namespace {

/// 120 photographs in 30 folders, enough that a run with one worker is still
/// under way when it is told to stop. One encoded picture written 120 times:
/// encoding each takes minutes under Wine.
void writeStopTree(const TempTree& tree)
{
    ASSERT_TRUE(writeJpeg(tree.path("picture.jpg"), 1600, 1200));
    const QByteArray picture = readFile(tree.path("picture.jpg"));
    for (int folder = 0; folder < 30; ++folder)
        for (int image = 0; image < 4; ++image)
            writeFile(tree.path(QStringLiteral("src/f%1/i%2.jpg").arg(folder).arg(image)), picture);
}

struct StopCase {
    std::string name;
    int signal;
    int exitCode;
};

class CliStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(CliStop, FinishesTheImagesBeingWrittenAndExitsWithTheSignal)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("POSIX signals; the console events are tested in ConsoleStop");
#else
    TempTree tree;
    writeStopTree(tree);
    QProcess process;
    process.start(QStringLiteral(BREVORA_CLI),
                  {"--box", "320x240", "--jobs", "1", tree.path("src"), tree.path("tgt")});
    ASSERT_TRUE(process.waitForStarted());
    // The first folder's line: the run is under way.
    while (!process.canReadLine())
        ASSERT_TRUE(process.waitForReadyRead(60000));
    ::kill(static_cast<pid_t>(process.processId()), GetParam().signal);
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), GetParam().exitCode);
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    EXPECT_TRUE(out.endsWith(" failed (stopped)\n"));
    EXPECT_EQ(temporariesBelow(tree.path("tgt")), QStringList());
    // Every copy there is whole, and counted: those finished after the stop
    // too.
    const auto copies = filesBelow(tree.path("tgt"));
    EXPECT_LT(copies.size(), 120);
    const QRegularExpressionMatch end = QRegularExpression(QStringLiteral("120 images: (\\d+) written, 0 up to date, 0 failed \\(stopped\\)\n$")).match(out);
    ASSERT_TRUE(end.hasMatch()) << out.toStdString();
    EXPECT_EQ(end.captured(1).toInt(), copies.size());
    for (auto it = copies.begin(); it != copies.end(); ++it)
        EXPECT_EQ(decodeJpeg(it.value()).width, 320) << it.key().toStdString();
#endif
}

INSTANTIATE_TEST_SUITE_P(Cli, CliStop,
                         ::testing::Values(StopCase{"Interrupt", SIGINT, 130}, StopCase{"Terminate", SIGTERM, 143}),
                         CaseName{});

#ifdef _WIN32
/// How a console tells the program in it to stop.
enum class ConsoleEvent { CtrlC, CtrlBreak, Close };

struct ConsoleStopCase {
    std::string name;
    ConsoleEvent event;
    int exitCode;
};

class ConsoleStop : public ::testing::TestWithParam<ConsoleStopCase> {};

/// Sends Ctrl-C or Ctrl-Break to the console of process `pid`, or closes
/// that console. This process joins that console for the moment and lets
/// Ctrl-C pass by itself (Ctrl-Break goes to the program's process group
/// alone); it is back on its own console, if it had one, after.
bool signalConsoleOf(DWORD pid, ConsoleEvent event)
{
    FreeConsole();
    const auto back = qScopeGuard([] { AttachConsole(ATTACH_PARENT_PROCESS); });
    if (!AttachConsole(pid))
        return false;
    if (event != ConsoleEvent::Close) {
        SetConsoleCtrlHandler(nullptr, TRUE);
        const bool sent = event == ConsoleEvent::CtrlC ? GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)
                                                       : GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, pid);
        FreeConsole();
        return sent;
    }
    // Closed as a person closes the window, once this process has left it.
    const HWND window = GetConsoleWindow();
    FreeConsole();
    return window && PostMessageW(window, WM_CLOSE, 0, 0);
}

TEST_P(ConsoleStop, FinishesTheImagesBeingWrittenAndExitsWithTheStatus)
{
    TempTree tree;
    writeStopTree(tree);
    const ConsoleEvent event = GetParam().event;
    QProcess process;
    process.setCreateProcessArgumentsModifier([event](QProcess::CreateProcessArguments* args) {
        // A console of the program's own, kept out of sight; Ctrl-Break
        // reaches a process group.
        args->flags |= CREATE_NEW_CONSOLE;
        if (event == ConsoleEvent::CtrlBreak)
            args->flags |= CREATE_NEW_PROCESS_GROUP;
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_HIDE;
    });
    process.start(QStringLiteral(BREVORA_CLI), {"--box", "320x240", "--jobs", "1", tree.path("src"), tree.path("tgt")});
    ASSERT_TRUE(process.waitForStarted());
    // The first folder's line: the run is under way.
    while (!process.canReadLine())
        ASSERT_TRUE(process.waitForReadyRead(60000));
    const DWORD pid = DWORD(process.processId());
    const bool sent = signalConsoleOf(pid, event);
    if (!sent && event == ConsoleEvent::Close)
        BREVORA_WINE_LIMIT("a console made for a child has no window to close");
    if (!sent && event == ConsoleEvent::CtrlBreak)
        BREVORA_WINE_LIMIT("GenerateConsoleCtrlEvent refuses a Ctrl-Break sent to a process group (ERROR_INVALID_HANDLE)");
    ASSERT_TRUE(sent) << GetLastError();
    const bool finished = process.waitForFinished(120000);
    if (!finished || process.exitCode() == 0)
        BREVORA_WINE_LIMIT("the console event never reaches the child");
    ASSERT_TRUE(finished);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), GetParam().exitCode);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(out.endsWith(" failed (stopped)\n")) << out.toStdString();
    EXPECT_EQ(temporariesBelow(tree.path("tgt")), QStringList());
    // Every copy there is whole, and counted: those finished after the stop
    // too.
    const auto copies = filesBelow(tree.path("tgt"));
    EXPECT_LT(copies.size(), 120);
    const QRegularExpressionMatch end =
        QRegularExpression(QStringLiteral("120 images: (\\d+) written, 0 up to date, 0 failed \\(stopped\\)\n$")).match(out);
    ASSERT_TRUE(end.hasMatch()) << out.toStdString();
    EXPECT_EQ(end.captured(1).toInt(), copies.size());
    for (auto it = copies.begin(); it != copies.end(); ++it)
        EXPECT_EQ(decodeJpeg(it.value()).width, 320) << it.key().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cli, ConsoleStop,
                         ::testing::Values(ConsoleStopCase{"CtrlC", ConsoleEvent::CtrlC, 130},
                                           ConsoleStopCase{"CtrlBreak", ConsoleEvent::CtrlBreak, 130},
                                           ConsoleStopCase{"CloseTheConsole", ConsoleEvent::Close, 143}),
                         CaseName{});
#endif

}  // namespace

namespace {

// --- Misuse ----------------------------------------------------------------------

struct ClosedOutputCase {
    std::string name;
    QStringList options;
};

class CliClosedOutput : public ::testing::TestWithParam<ClosedOutputCase> {};

TEST_P(CliClosedOutput, TheRunGoesOnWhenNobodyReadsItsOutput)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("a pipe closed under the program (SIGPIPE)");
#else
    TempTree tree;
    for (int folder = 0; folder < 5; ++folder)
        ASSERT_TRUE(writeJpeg(tree.path(QStringLiteral("src/f%1/a.jpg").arg(folder)), 320, 240));
    // A pipe whose reader is gone before the program starts, as `head` is
    // once it has its lines: every write to it fails.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    QProcess process;
    process.setChildProcessModifier([out = ends[1]] { ::dup2(out, STDOUT_FILENO); });
    process.start(QStringLiteral(BREVORA_CLI),
                  QStringList{"--box", "64x64"} + GetParam().options + QStringList{tree.path("src"), tree.path("tgt")});
    ASSERT_TRUE(process.waitForFinished(120000));
    ::close(ends[1]);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardError(), QByteArray());
    EXPECT_EQ(filesBelow(tree.path("tgt")).size(), 5);
    EXPECT_EQ(temporariesBelow(tree.path("tgt")), QStringList());
#endif
}

INSTANTIATE_TEST_SUITE_P(Cli, CliClosedOutput,
                         ::testing::Values(ClosedOutputCase{"Lines", {}}, ClosedOutputCase{"Json", {"--json"}}),
                         CaseName{});

struct SecondSignalCase {
    std::string name;
    int first;
    int second;
    int exitCode;
};

class CliSecondSignal : public ::testing::TestWithParam<SecondSignalCase> {};

TEST_P(CliSecondSignal, EndsTheProgramAtOnceWhileAReadStalls)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("POSIX signals and a preloaded stall library");
#else
    TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 320, 240));
    ASSERT_TRUE(writeJpeg(tree.path("src/stalling.jpg"), 320, 240));
    ASSERT_TRUE(writeJpeg(tree.path("src/z.jpg"), 320, 240));
    QProcess process;
    startStalling(process, {"--box", "64x64", "--jobs", "1", tree.path("src"), tree.path("tgt")}, "BREVORA_STALL_READ",
                  "/stalling.jpg");
    ASSERT_TRUE(process.waitForStarted());
    const QByteArray err = waitOnErrorFor(process, "stalled: ");
    ASSERT_TRUE(err.contains("stalled: " + tree.path("src/stalling.jpg").toLocal8Bit())) << err.toStdString();
    // The first asks for a stop, which waits for the image being read; the
    // second, once the first was taken, does not wait.
    ::kill(static_cast<pid_t>(process.processId()), GetParam().first);
    // Whatever it says next is its answer: a wrong one fails now.
    const QByteArray notice = waitForErrorLine(process);
    ASSERT_EQ(notice.toStdString(), "brevora-cli: stopping once the images being written are whole; a second stop "
                                    "ends the program at once\n");
    ::kill(static_cast<pid_t>(process.processId()), GetParam().second);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), GetParam().exitCode);
    EXPECT_FALSE(QFileInfo::exists(tree.path("tgt/stalling.jpg")));

    // Nothing is lost: the next run makes what was left and clears the rest.
    const Result again = runCli({"--box", "64x64", tree.path("src"), tree.path("tgt")});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    const auto copies = filesBelow(tree.path("tgt"));
    EXPECT_EQ(copies.size(), 3);
    for (auto it = copies.begin(); it != copies.end(); ++it)
        EXPECT_EQ(decodeJpeg(it.value()).width, 64) << it.key().toStdString();
#endif
}

INSTANTIATE_TEST_SUITE_P(Cli, CliSecondSignal,
                         ::testing::Values(SecondSignalCase{"TwoInterrupts", SIGINT, SIGINT, 130},
                                           SecondSignalCase{"TerminateAfterInterrupt", SIGINT, SIGTERM, 143}),
                         CaseName{});

struct ScanStopCase {
    std::string name;
    QStringList options;
    QStringList keys;  ///< of the JSON document
};

class CliScanStop : public ::testing::TestWithParam<ScanStopCase> {};

TEST_P(CliScanStop, AStopDuringTheScanStillGivesAJsonDocument)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("POSIX signals and a preloaded stall library");
#else
    TempTree tree;
    ASSERT_TRUE(writeJpeg(tree.path("src/a.jpg"), 64, 48));
    ASSERT_TRUE(writeJpeg(tree.path("src/slow/b.jpg"), 64, 48));
    ASSERT_TRUE(writeJpeg(tree.path("src/slow/deeper/c.jpg"), 64, 48));
    QProcess process;
    startStalling(process, QStringList{"--box", "64x64", "--json"} + GetParam().options + QStringList{tree.path("src"), tree.path("tgt")},
                  "BREVORA_PAUSE_LIST", "/slow");
    ASSERT_TRUE(process.waitForStarted());
    const QByteArray err = waitOnErrorFor(process, "paused: ");
    ASSERT_TRUE(err.contains("paused: ")) << err.toStdString();
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 130);
    QJsonParseError error;
    const QByteArray out = process.readAllStandardOutput();
    const QJsonObject report = QJsonDocument::fromJson(out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << out.toStdString();
    EXPECT_EQ(report.keys(), GetParam().keys);
    EXPECT_EQ(report["stopped"], QJsonValue(true));
    EXPECT_EQ(report["problems"], QJsonValue(QJsonArray()));
    EXPECT_FALSE(QFileInfo::exists(tree.path("tgt")));
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliScanStop,
    ::testing::Values(ScanStopCase{"Scan", {"--scan"}, {"estimateFrom", "estimateSeconds", "folders", "problems", "stopped", "totals"}},
                      ScanStopCase{"Run", {}, {"kept", "problems", "stopped", "totals"}}),
    CaseName{});

}  // namespace
