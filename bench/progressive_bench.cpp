// Peak memory of large progressive photographs fitted into a large box, each
// measured in a fresh process, and of a run holding one of them among
// smaller photographs.
//
//   brevora-progressivebench [--box N] [--small K]
// The photographs are made first in a temporary folder; nothing is kept.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "image/imagefit.h"
#include "jpegs.h"
#include "run/runcontroller.h"
#include "image/rules.h"
#include "samples.h"

using namespace brevora;

namespace {

/// What one fit asks of the run's memory, in whole megabytes as the
/// refusal tells it.
QString neededMegabytes(const QString& path, int box)
{
    MemoryBudget none(0);
    FitRequest request{path, {box, box, Preset::NormalWeb}};
    request.budget = &none;
    const ImageFault refusal = fitJpeg(request).fault;
    if (refusal.detail.cause != FaultDetail::Cause::Memory)
        return QStringLiteral("?");
    return QString::number(std::ceil(refusal.detail.neededBytes / (1024.0 * 1024)), 'f', 0);
}

/// Child: fits one photograph with the run's budget, as a run's worker does.
int fitOne(const QString& path, int box)
{
    MemoryBudget budget(kImageMemoryLimit);
    FitRequest request{path, {box, box, Preset::NormalWeb}};
    request.budget = &budget;
    const FitResult result = fitJpeg(request);
    if (!result.ok())
        std::fprintf(stderr, "%s\n", qPrintable(faultText(result.fault)));
    return result.ok() ? 0 : 1;
}

/// Child: runs one folder into a target on every core.
int runFolder(const QString& folder, const QString& target, int box)
{
    RunPlan plan;
    plan.sourceFolders = {folder + u'/'};
    plan.files = {QDir(folder).entryList({"*.jpg"}, QDir::Files, QDir::Name)};
    plan.target = target;
    plan.copy = {box, box, Preset::NormalWeb};
    RunController run;
    int failed = 0;
    QEventLoop loop;
    QObject::connect(&run, &RunController::entryHandled, [&](const EntryReport& entry) {
        if (!entry.result.outcome.ok()) {
            ++failed;
            std::fprintf(stderr, "%s: %s\n", qPrintable(entry.name), qPrintable(outcomeText(entry.result.outcome)));
        }
    });
    QObject::connect(&run, &RunController::finished, &loop, &QEventLoop::quit);
    run.start(std::move(plan));
    loop.exec();
    return failed == 0 ? 0 : 1;
}

struct Measured {
    bool ok = false;
    double seconds = 0;
    double peakMegabytes = 0;
};

/// Runs this program again with `args`, in a fresh process, and reads its
/// peak resident set.
Measured measure(const QStringList& args)
{
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    std::vector<QByteArray> bytes{self};
    for (const QString& arg : args)
        bytes.push_back(arg.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child == 0) {
        execv(self.constData(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    Measured measured;
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return measured;
    measured.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    measured.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    measured.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024;
    return measured;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == "--fit")
        return fitOne(args.value(2), args.value(3).toInt());
    if (args.value(1) == "--run")
        return runFolder(args.value(2), args.value(3), args.value(4).toInt());
    const qsizetype boxAt = args.indexOf("--box");
    const int box = boxAt > 0 ? args.value(boxAt + 1).toInt() : 2560;
    const qsizetype smallAt = args.indexOf("--small");
    const int small = smallAt > 0 ? args.value(smallAt + 1).toInt() : 8;

    QTemporaryDir scratch;
    const QString photos = scratch.path() + "/photos";
    const QString run = scratch.path() + "/run";
    QDir().mkpath(photos);
    QDir().mkpath(run);
    struct Case {
        const char* name;
        int width, height;
        bool fullChroma;
    };
    const Case cases[] = {
        {"61 MP progressive 4:2:0", 9504, 6336, false},
        {"27 MP progressive 4:4:4", 6372, 4248, true},
    };
    std::printf("%-26s %8s %8s %10s %8s\n", "photograph", "box", "needs", "peak", "seconds");
    for (const Case& c : cases) {
        testing::JpegOptions options;
        options.quality = 90;
        options.progressive = true;
        options.fullChroma = c.fullChroma;
        const QString path = QStringLiteral("%1/%2x%3.jpg").arg(photos).arg(c.width).arg(c.height);
        if (!testing::writeJpeg(path, c.width, c.height, options)) {
            std::fprintf(stderr, "could not make %s\n", qPrintable(path));
            return 1;
        }
        const Measured m = measure({"--fit", path, QString::number(box)});
        std::printf("%-26s %8d %5s MB %7.0f MB %8.2f%s\n", c.name, box, qPrintable(neededMegabytes(path, box)),
                    m.peakMegabytes, m.seconds, m.ok ? "" : "  FAILED");
    }

    // A run: the largest of them among photographs of 4000 x 3000 on every core.
    QFile::copy(QStringLiteral("%1/%2x%3.jpg").arg(photos).arg(cases[0].width).arg(cases[0].height), run + "/a-large.jpg");
    for (int i = 0; i < small; ++i)
        bench::writeSyntheticPhoto(QStringLiteral("%1/b%2.jpg").arg(run).arg(i), 4000, 3000, static_cast<unsigned>(i), 90);
    const QString target = scratch.path() + "/copies";
    QDir().mkpath(target);
    const Measured m = measure({"--run", run, target, QString::number(box)});
    std::printf("run: %s and %d of 4000 x 3000, %d workers: peak %.0f MB, %.2f s%s\n", cases[0].name, small,
                QThread::idealThreadCount(), m.peakMegabytes, m.seconds, m.ok ? "" : "  FAILED");
    return 0;
}
