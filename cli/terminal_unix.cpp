#include "terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>

namespace brevora::console {

void prepare()
{
}

QByteArray encode(const QString& text)
{
    return text.toLocal8Bit();
}

bool isTerminal()
{
    return isatty(STDOUT_FILENO) != 0;
}

int width()
{
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void catchStop(void (*onStop)(int))
{
    std::signal(SIGINT, onStop);
    std::signal(SIGTERM, onStop);
}

}  // namespace brevora::console
