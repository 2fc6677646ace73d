// Peak memory of large progressive photographs fitted into a large box, each
// measured in a fresh process, and of a run holding one of them among
// smaller photographs.
//
//   brevora-progressivebench [--box N] [--small K]
//   brevora-progressivebench --jobs 2,4,8,16 [--box N] [--large L] [--small K]
// The second form runs one set (L photographs of 61 MP, progressive, among K
// of 12 MP) at each number of workers, each run in a fresh process.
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
#include "platform/memory.h"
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
    MemoryBudget budget(kImageMemoryLimit, memoryAlone(kImageMemoryLimit, platform::physicalMemory()));
    FitRequest request{path, {box, box, Preset::NormalWeb}};
    request.budget = &budget;
    const FitResult result = fitJpeg(request);
    if (!result.ok())
        std::fprintf(stderr, "%s\n", qPrintable(faultText(result.fault)));
    return result.ok() ? 0 : 1;
}

/// Child: runs one folder into a target with `workers` workers (0: one per
/// core).
int runFolder(const QString& folder, const QString& target, int box, int workers)
{
    RunPlan plan;
    plan.sourceFolders = {folder + u'/'};
    plan.files = {NameList(QDir(folder).entryList({"*.jpg"}, QDir::Files, QDir::Name))};
    plan.target = target;
    plan.copy = {box, box, Preset::NormalWeb};
    RunController run;
    run.setWorkers(workers);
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

/// Runs one set of photographs at each number of workers in `counts`
/// ("2,4,8,16"), each run in a fresh process into an empty target.
int jobSweep(const QString& counts, int box, int large, int small)
{
    QTemporaryDir scratch;
    const QString photos = scratch.path() + "/photos";
    QDir().mkpath(photos);
    testing::JpegOptions progressive;
    progressive.quality = 90;
    progressive.progressive = true;
    const QString first = photos + "/large0.jpg";
    if (!testing::writeJpeg(first, 9504, 6336, progressive)) {
        std::fprintf(stderr, "could not make %s\n", qPrintable(first));
        return 1;
    }
    // The same picture under six names costs the run what six pictures do.
    for (int i = 1; i < large; ++i)
        QFile::copy(first, QStringLiteral("%1/large%2.jpg").arg(photos).arg(i));
    for (int i = 0; i < small; ++i)
        bench::writeSyntheticPhoto(QStringLiteral("%1/small%2.jpg").arg(photos).arg(i, 2, 10, QChar('0')), 4000, 3000,
                                   static_cast<unsigned>(i), 90);
    std::printf("%d of 9504 x 6336 progressive 4:2:0 among %d of 4000 x 3000, box %d, %d cores\n", large, small, box,
                QThread::idealThreadCount());
    std::printf("%8s %10s %10s\n", "workers", "peak", "seconds");
    for (const QString& count : counts.split(',')) {
        const QString target = scratch.path() + "/copies" + count;
        QDir().mkpath(target);
        const Measured m = measure({"--run", photos, target, QString::number(box), count});
        std::printf("%8s %7.0f MB %10.2f%s\n", qPrintable(count), m.peakMegabytes, m.seconds, m.ok ? "" : "  FAILED");
        std::fflush(stdout);
        QDir(target).removeRecursively();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == "--fit")
        return fitOne(args.value(2), args.value(3).toInt());
    if (args.value(1) == "--run")
        return runFolder(args.value(2), args.value(3), args.value(4).toInt(), args.value(5).toInt());
    const qsizetype boxAt = args.indexOf("--box");
    const int box = boxAt > 0 ? args.value(boxAt + 1).toInt() : 2560;
    const qsizetype smallAt = args.indexOf("--small");
    const int small = smallAt > 0 ? args.value(smallAt + 1).toInt() : 8;
    const qsizetype jobsAt = args.indexOf("--jobs");
    if (jobsAt > 0) {
        const qsizetype largeAt = args.indexOf("--large");
        return jobSweep(args.value(jobsAt + 1), box, largeAt > 0 ? args.value(largeAt + 1).toInt() : 6,
                        smallAt > 0 ? small : 40);
    }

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
        {"61 MP progressive 4:4:4", 9504, 6336, true},
    };
    std::printf("%-26s %8s %8s %10s %8s\n", "photograph", "box", "needs", "peak", "seconds");
    for (const Case& c : cases) {
        testing::JpegOptions options;
        options.quality = 90;
        options.progressive = true;
        options.fullChroma = c.fullChroma;
        const QString path = QStringLiteral("%1/%2x%3-%4.jpg").arg(photos).arg(c.width).arg(c.height).arg(c.fullChroma ? 444 : 420);
        if (!testing::writeJpeg(path, c.width, c.height, options)) {
            std::fprintf(stderr, "could not make %s\n", qPrintable(path));
            return 1;
        }
        const Measured m = measure({"--fit", path, QString::number(box)});
        std::printf("%-26s %8d %5s MB %7.0f MB %8.2f%s\n", c.name, box, qPrintable(neededMegabytes(path, box)),
                    m.peakMegabytes, m.seconds, m.ok ? "" : "  FAILED");
    }

    // A run: the largest of them (more than the shared budget: it runs
    // alone) among photographs of 4000 x 3000 on every core.
    const Case& largest = cases[2];
    QFile::copy(QStringLiteral("%1/%2x%3-444.jpg").arg(photos).arg(largest.width).arg(largest.height), run + "/a-large.jpg");
    for (int i = 0; i < small; ++i)
        bench::writeSyntheticPhoto(QStringLiteral("%1/b%2.jpg").arg(run).arg(i), 4000, 3000, static_cast<unsigned>(i), 90);
    const QString target = scratch.path() + "/copies";
    QDir().mkpath(target);
    const Measured m = measure({"--run", run, target, QString::number(box), "0"});
    std::printf("run: %s and %d of 4000 x 3000, %d workers: peak %.0f MB, %.2f s%s\n", largest.name, small,
                QThread::idealThreadCount(), m.peakMegabytes, m.seconds, m.ok ? "" : "  FAILED");
    return 0;
}
