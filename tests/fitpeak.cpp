// Fits one photograph into a square box and prints the size of the copy and
// this process's own peak resident memory in KiB, read from the kernel:
//   brevora-fitpeak PHOTO BOX    ->  "WIDTHxHEIGHT PEAK"
// A fresh process, so the figure is the fit's alone and nothing inherited.

#include <QFile>
#include <QString>

#include <cstdio>
#include <fstream>
#include <string>

#include "image/imagefit.h"
#include "image/rules.h"

using namespace brevora;

namespace {

/// VmHWM of this process, or -1 when the kernel does not tell it.
long peakKiB()
{
    // The kernel's files have no size, so they are read line by line.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const int box = QByteArray(argv[2]).toInt();
    const FitResult result = fitJpeg(FitRequest{QFile::decodeName(argv[1]), {box, box, Preset::PhotoShop11}});
    if (!result.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(faultText(result.fault)));
        return 1;
    }
    std::printf("%dx%d %ld\n", result.fitted.width, result.fitted.height, peakKiB());
    return 0;
}
