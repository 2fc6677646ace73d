/*
 * Unix side of the terminal functions: a handler that records the first SIGINT or SIGTERM and ends
 * the program on the second, text written in the local 8-bit encoding and then flushed, and the
 * width read from the terminal driver. catchStopSignals must run before stopRequested or
 * stopStatus can show a stop.
 */
#include "terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace brevora::cli {

namespace {

// Set by the signal handler only; lock-free atomics are safe there.
std::atomic<bool> g_stop{false};
std::atomic<int> g_signal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void onStopSignal(int sig)
{
    // exchange gives the earlier value, so only a second signal finds true and leaves through
    // _exit, which runs no exit handlers; SIGINT then gives status 130.
    if (g_stop.exchange(true))
        ::_exit(128 + sig);
    g_signal.store(sig);
}

}  // namespace

void prepare()
{
}

bool write(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    return std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream) == std::size_t(bytes.size())
        && std::fflush(stream) == 0;
}

QStringList helpArguments()
{
    return {};
}

void catchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // A slow read or write on a share goes on after the first signal.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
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
    std::signal(SIGPIPE, SIG_IGN);
}

bool outputIsTerminal()
{
    return ::isatty(STDOUT_FILENO) != 0;
}

int terminalWidth()
{
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

}  // namespace brevora::cli
