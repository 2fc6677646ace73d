#include "terminal.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace brevora::console {

namespace {

std::atomic<void (*)(int)> g_onStop{nullptr};

BOOL WINAPI onConsoleEvent(DWORD event)
{
    void (*onStop)(int) = g_onStop.load();
    if (!onStop)
        return FALSE;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        onStop(SIGINT);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The system ends the process when this returns: wait here while the
        // run finishes the images being written and the program exits.
        onStop(SIGTERM);
        Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

void prepare()
{
    // Names in any script reach a console whole only as UTF-8; the bytes go
    // out as written, with no carriage return slipped in before each newline
    // (a console starts a new line on the newline alone).
    SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

QByteArray encode(const QString& text)
{
    return text.toUtf8();
}

bool isTerminal()
{
    return _isatty(_fileno(stdout)) != 0;
}

int width()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

void catchStop(void (*onStop)(int))
{
    g_onStop.store(onStop);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

}  // namespace brevora::console
