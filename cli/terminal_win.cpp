#include "terminal.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace brevora::cli {

namespace {

// Set by the console's handler thread only; lock-free atomics are safe there.
std::atomic<bool> g_stop{false};
std::atomic<int> g_signal{0};

BOOL WINAPI onConsoleEvent(DWORD event)
{
    int sig = 0;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        sig = SIGINT;
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        sig = SIGTERM;
        break;
    default:
        return FALSE;
    }
    // A second stop ends the program at once, as on other systems: copies
    // are put in place whole, and the next run clears a cut temporary.
    if (g_stop.exchange(true))
        ExitProcess(static_cast<UINT>(128 + sig));
    g_signal.store(sig);
    // The system ends the process once a close returns: wait here while the
    // run finishes the images being written and the program exits.
    if (sig == SIGTERM)
        Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void prepare()
{
    // Pipes and files take the bytes as written, with no carriage return
    // slipped in before each newline.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool write(std::FILE* stream, const QString& text)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        // A console shows its own characters whatever its code page: names
        // in any script, umlauts and quotes arrive whole.
        std::fflush(stream);
        const auto* data = reinterpret_cast<const wchar_t*>(text.utf16());
        qsizetype left = text.size();
        while (left > 0) {
            DWORD written = 0;
            const DWORD part = DWORD(std::min<qsizetype>(left, 8192));
            if (!WriteConsoleW(handle, data, part, &written, nullptr) || written == 0)
                return false;
            data += written;
            left -= qsizetype(written);
        }
        return true;
    }
    const QByteArray bytes = text.toUtf8();
    return std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream) == std::size_t(bytes.size())
        && std::fflush(stream) == 0;
}

QStringList helpArguments()
{
    return {QStringLiteral("/?")};
}

void catchStopSignals()
{
    // A program started in a process group of its own begins with Ctrl-C
    // ignored; it is a stop like any other here.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

const std::atomic<bool>& stopRequested()
{
    return g_stop;
}

int stopStatus()
{
    return 128 + g_signal.load();
}

void keepRunningWhenOutputCloses()
{
    // Windows raises no signal for a closed pipe: the write fails, and the
    // program stops writing there.
}

bool outputIsTerminal()
{
    return _isatty(_fileno(stdout)) != 0;
}

int terminalWidth()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

}  // namespace brevora::cli
