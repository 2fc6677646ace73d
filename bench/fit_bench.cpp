// Times fitting and saving every JPEG of a folder with shrink-on-load against
// the same work done on the fully decoded image, and compares the results.
//
//   brevora-fitbench [FOLDER] [--box WxH] [--count N]
// Without a folder, N photographs of 4000 x 3000 are made first.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "image/imagefit.h"
#include "copies/originals.h"
#include "samples.h"

using namespace brevora;


int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const qsizetype boxAt = args.indexOf("--box");
    // args[0] is the program, so an index above 0 means the option was given. A box value without
    // 'x' leaves the height empty, which becomes 0.
    const QStringList box = boxAt > 0 ? args.value(boxAt + 1).split(u'x') : QStringList{"320", "320"};
    const qsizetype countAt = args.indexOf("--count");
    // The count is only used when photographs have to be made because no folder was given.
    const int count = countAt > 0 ? args.value(countAt + 1).toInt() : 8;

    QTemporaryDir scratch;
    // The first argument is taken as the folder unless it starts with "--"; otherwise 4000 x 3000
    // photographs seeded by index are made in the scratch folder.
    QString folder = args.size() > 1 && !args[1].startsWith("--") ? args[1] : QString();
    if (folder.isEmpty()) {
        folder = scratch.path() + "/photos";
        QDir().mkpath(folder);
        for (int i = 0; i < count; ++i)
            bench::writeSyntheticPhoto(folder + QStringLiteral("/%1.jpg").arg(i), 4000, 3000, static_cast<unsigned>(i), 90);
    }
    const QString fast = scratch.path() + "/fast/";
    const QString full = scratch.path() + "/full/";
    QDir().mkpath(fast);
    QDir().mkpath(full);

    // Each image goes through what a run's worker does with an entry.
    const CopySpec copy{box.value(0).toInt(), box.value(1).toInt(), Preset::NormalWeb, CopyMetadata::All};
    const QString source = QDir(folder).absolutePath() + u'/';
    const OriginalsGuard guard;
    const ImageWriter writer = guard.writer();
    std::size_t failed = 0;

    const QStringList names = QDir(folder).entryList({"*.jpg", "*.JPG", "*.jpeg"}, QDir::Files, QDir::Name);
    qint64 fastNs = 0;
    qint64 fullNs = 0;
    double worstPsnr = 99;
    for (const QString& name : names) {
        ImageJob job;
        job.fit.source = source + name;
        job.fit.copy = copy;
        job.folder = fast;
        job.name = name;
        QElapsedTimer timer;
        timer.start();
        // Only this call is timed for the shrink-on-load side; the fitted size it returns sets the
        // size of the full-decode copy below.
        const ImageResult result = Load_Resize_and_Save_Image(job, guard, writer);
        fastNs += timer.nsecsElapsed();
        failed += result.outcome.ok() ? 0 : 1;

        timer.restart();
        // The full decode is given the fitted size from the shrink-on-load path, so both copies
        // have the same dimensions and PSNR compares like with like.
        bench::fitWithFullDecoding(source + name, full + name, result.fitted.width, result.fitted.height, presetQuality(copy.preset));
        fullNs += timer.nsecsElapsed();
        // worstPsnr starts at 99 and keeps the lowest value across all images.
        worstPsnr = std::min(worstPsnr, bench::psnr(fast + name, full + name));
    }
    // Dividing by at least 1 means an empty folder prints zero averages instead of dividing by
    // zero. The speedup is printed as 0 when no fast time was recorded.
    const double n = std::max<double>(1, static_cast<double>(names.size()));
    std::printf("images=%lld box=%dx%d failed=%zu\n", static_cast<long long>(names.size()), copy.boxWidth,
                copy.boxHeight, failed);
    std::printf("shrink_on_load_ms=%.1f full_decode_ms=%.1f speedup=%.2f min_psnr_db=%.1f\n", static_cast<double>(fastNs) / 1e6 / n,
                static_cast<double>(fullNs) / 1e6 / n, fastNs ? double(fullNs) / double(fastNs) : 0.0, worstPsnr);
    return 0;
}
