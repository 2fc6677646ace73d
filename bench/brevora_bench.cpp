// A developer tool: runs a scan and a run headless and prints what they cost.
//
//   brevora-bench SOURCE TARGET [--box WxH] [--preset "Normal Web"] [--workers N] [--window]
//   brevora-bench --scan-only SOURCE
//   brevora-bench --make-photos FOLDER COUNT [--size WxH] [--folders K]
//   brevora-bench --make-folders FOLDER COUNT
//   brevora-bench --make-linked FOLDER COUNT [--size WxH] [--folders K] [--distinct D]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "fakewindow.h"
#include "presenterdriver.h"
#include "headless.h"
#include "scratchsettings.h"
#include "image/imagefit.h"
#include "mainwindow.h"
#include "samples.h"

using namespace brevora;

namespace {

// Returns the argument that follows the first occurrence of name. If name is absent, or is the
// last argument and has no value after it, fallback is returned instead; for example, a trailing
// "--box" gives the default.
QString option(const QStringList& args, const QString& name, const QString& fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

// Splitting "4000x3000" on 'x' gives {4000, 3000}. Any text that does not split into exactly two
// parts, such as "4000", gives {0, 0}. A part that is not a number becomes 0 through toInt.
std::pair<int, int> size(const QString& text)
{
    const QStringList parts = text.split(u'x');
    return parts.size() == 2 ? std::pair{parts[0].toInt(), parts[1].toInt()} : std::pair{0, 0};
}

// Writes count synthetic photographs, passing the index as the seed, and deals them round-robin
// over the album folders. With count 10 and 4 folders, IMG_0000 goes to Album0, IMG_0001 to Album1
// and IMG_0004 back to Album0. The first write that fails ends the command with status 1.
int makePhotos(const QStringList& args)
{
    const QString folder = args.value(2);
    const int count = args.value(3).toInt();
    const auto [width, height] = size(option(args, "--size", "4000x3000"));
    // At least one folder, so "--folders 0" or a value that is not a number cannot make i %
    // folders divide by zero.
    const int folders = std::max(1, option(args, "--folders", "4").toInt());
    for (int i = 0; i < count; ++i) {
        const QString sub = folder + QStringLiteral("/Album%1").arg(i % folders);
        QDir().mkpath(sub);
        const QString path = sub + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        if (!bench::writeSyntheticPhoto(path, width, height, static_cast<unsigned>(i), 90)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("made %d photos of %dx%d in %s\n", count, width, height, qPrintable(folder));
    return 0;
}

int makeFolders(const QStringList& args)
{
    // Three levels, about the shape of a photo library by year, month and day.
    const QString folder = args.value(2);
    const int count = args.value(3).toInt();
    for (int i = 0; i < count; ++i) {
        // Each index gets its own leaf folder: i / 50 % 20 and i % 50 together count 1000 distinct
        // pairs within each top-level folder. For example, i = 1234 gives 1/4/34.
        const QString path = folder + QStringLiteral("/%1/%2/%3").arg(i / 1000).arg(i / 50 % 20).arg(i % 50);
        QDir().mkpath(path);
        // The temporary QFile creates a zero-byte file and closes it at the end of the statement.
        // The file holds no JPEG data.
        QFile(path + QStringLiteral("/IMG_%1.jpg").arg(i)).open(QIODevice::WriteOnly);
    }
    std::printf("made %d folders in %s\n", count, qPrintable(folder));
    return 0;
}

int makeLinked(const QStringList& args)
{
    // A large library on a small disk: D photographs written, every other
    // name a hard link to one of them. A run treats each name as an original
    // of its own; links to one file stay well below ext4's 65,000.
    const QString folder = args.value(2);
    const int count = args.value(3).toInt();
    const auto [width, height] = size(option(args, "--size", "320x240"));
    const int folders = std::max(1, option(args, "--folders", "100").toInt());
    const int distinct = std::max(1, option(args, "--distinct", "64").toInt());
    // Rounding up puts all names into at most `folders` folders. With 1000 names over 100 folders
    // there are 10 per folder; with 1001 there are 11 per folder, and only 91 folders are used.
    const int perFolder = (count + folders - 1) / folders;
    // The folder number is i / perFolder padded to four digits and the file number is i padded to
    // seven. A seed's path can therefore be rebuilt from its index alone.
    const auto nameOf = [&](int i) {
        return QStringLiteral("%1/Album%2/IMG_%3.jpg")
            .arg(folder)
            .arg(i / perFolder, 4, 10, QLatin1Char('0'))
            .arg(i, 7, 10, QLatin1Char('0'));
    };
    for (int i = 0; i < count; ++i) {
        // A folder is made when i starts a new block of perFolder names, before the first file in
        // it is written or linked.
        if (i % perFolder == 0)
            QDir().mkpath(QStringLiteral("%1/Album%2").arg(folder).arg(i / perFolder, 4, 10, QLatin1Char('0')));
        const QString path = nameOf(i);
        // The first `distinct` names are real files. Because they are written first, the seed of
        // every later link already exists.
        if (i < distinct) {
            if (!bench::writeSyntheticPhoto(path, width, height, static_cast<unsigned>(i), 90)) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(path));
                return 1;
            }
            continue;
        }
        // With distinct 64, name 130 is linked to name 2, because 130 % 64 = 2.
        const QString seed = nameOf(i % distinct);
        std::error_code error;
        std::filesystem::create_hard_link(seed.toStdString(), path.toStdString(), error);
        if (error) {
            std::fprintf(stderr, "could not link %s: %s\n", qPrintable(path), error.message().c_str());
            return 1;
        }
    }
    // When count is below distinct, only count photographs were written. The folder count is
    // recomputed by rounding up, which gives the 91 in the example above.
    std::printf("made %d names over %d photos of %dx%d in %d folders of %s\n", count, std::min(count, distinct), width, height,
                (count + perFolder - 1) / perFolder, qPrintable(folder));
    return 0;
}

// Runs only the presenter's tree scan, through a fake window and scratch settings, then prints the
// folders found, the images counted and the wall time. The target is the source path with "-none"
// added; nothing here creates it.
int scanOnly(const QStringList& args)
{
    State state;
    testing::FakeWindow window;
    window.setPath(Control::SourceDirectory, QDir(args.value(2)).absolutePath());
    window.setPath(Control::TargetDirectory, QDir(args.value(2)).absolutePath() + QStringLiteral("-none"));
    bench::SilentDialogs dialogs;
    testing::ScratchSettings settings(state);
    SystemClock clock;
    testing::PresenterDriver engine(state, window, dialogs, settings, clock);
    QElapsedTimer timer;
    timer.start();
    // BuildDirectories is not called, so the target is never written.
    engine.ScanTree();
    std::printf("scan folders=%d images=%d seconds=%.3f\n", static_cast<int>(engine.presenter().lastScan().folders.size()), state.TotalFileCount,
                static_cast<double>(timer.nsecsElapsed()) / 1e9);
    return 0;
}

int run(const QStringList& args)
{
    const QString source = QDir(args.value(1)).absolutePath();
    const QString target = QDir(args.value(2)).absolutePath();
    const auto [boxWidth, boxHeight] = size(option(args, "--box", "320x320"));
    const QString preset = option(args, "--preset", "Normal Web");
    const bool realWindow = args.contains("--window");

    State state;
    testing::FakeWindow fake;
    QTemporaryDir scratch;
    QSettings scratchStore(scratch.path() + "/store.ini", QSettings::IniFormat);
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<bench::TimedWindow> timed;
    // The presenter talks to whichever model this points at: the fake window, or with --window the
    // TimedWindow around the real one. timed is declared after window, so it is destroyed first
    // and never holds a dangling reference.
    WindowModel* model = &fake;
    bench::SilentDialogs dialogs;
    if (realWindow) {
        window = std::make_unique<MainWindow>(scratchStore, &dialogs, [] {});
        window->show();
        // Repaints only draw once the window system has put the window up.
        QElapsedTimer wait;
        wait.start();
        // The wait is capped at three seconds. If the window is never exposed, the benchmark goes
        // on anyway and its repaints may cost little.
        while (!(window->windowHandle() && window->windowHandle()->isExposed()) && wait.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        timed = std::make_unique<bench::TimedWindow>(*window);
        model = timed.get();
    }
    model->setPath(Control::SourceDirectory, source);
    model->setPath(Control::TargetDirectory, target);

    testing::ScratchSettings settings(state);
    SystemClock clock;
    testing::PresenterDriver engine(state, *model, dialogs, settings, clock);
    engine.setWorkers(option(args, "--workers", "0").toInt());
    state.copy.boxWidth = boxWidth;
    state.copy.boxHeight = boxHeight;
    // An unknown preset name ends the command with status 2 after the window is set up but before
    // any scan.
    if (const std::optional<Preset> named = presetNamed(preset))
        state.copy.preset = *named;
    else {
        std::fprintf(stderr, "unknown preset %s\n", qPrintable(preset));
        return 2;
    }

    QElapsedTimer timer;
    timer.start();
    engine.ScanTree();
    // The timer is not restarted here. seconds therefore covers scan and run together, and
    // ms_per_image divides that whole total by the image count.
    const double scanSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    engine.BuildDirectories();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    const int images = state.TotalFileCount;
    std::printf("scan: %.3f s for %d folders\n", scanSeconds, static_cast<int>(engine.presenter().lastScan().folders.size()));
    if (timed) {
        // The per-image figure adds all three window totals and divides by the image count. A run
        // with no images prints 0 instead of dividing by zero.
        std::printf("window: repaint %.3f s, show and activate %.3f s, captions %.3f s (%.2f ms per image)\n",
                    timed->repaintSeconds(), timed->activateSeconds(), timed->otherSeconds(),
                    images ? 1000 * (timed->repaintSeconds() + timed->activateSeconds() + timed->otherSeconds()) / images : 0.0);
    }
    for (const ImageProblem& problem : engine.ledger().failures())
        std::printf("failed: %s - %s\n", qPrintable(problem.path), qPrintable(problem.reason));
    std::printf("images=%d failed=%zu seconds=%.3f ms_per_image=%.2f\n", images, engine.ledger().failures().size(), seconds,
                images ? 1000 * seconds / images : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The raw argv is checked because QCoreApplication::arguments is only available once the
    // application object exists, and its type depends on this answer.
    const bool needsWindow = [&] {
        for (int i = 1; i < argc; ++i)
            if (QByteArray(argv[i]) == "--window")
                return true;
        return false;
    }();
    // Choosing offscreen has to happen before QApplication is constructed, since the platform is
    // picked at that point. It lets --window work on a machine with no display.
    if (needsWindow && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app = needsWindow ? std::make_unique<QApplication>(argc, argv)
                                                        : std::make_unique<QCoreApplication>(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Each mode needs its full count of arguments. For example, "--make-photos FOLDER" with no
    // COUNT falls through to the usage text, as does any other first argument that starts with
    // "--".
    if (args.value(1) == "--make-photos" && args.size() >= 4)
        return makePhotos(args);
    if (args.value(1) == "--make-folders" && args.size() >= 4)
        return makeFolders(args);
    if (args.value(1) == "--make-linked" && args.size() >= 4)
        return makeLinked(args);
    if (args.value(1) == "--scan-only" && args.size() >= 3)
        return scanOnly(args);
    if (args.size() >= 3 && !args[1].startsWith("--"))
        return run(args);
    std::fprintf(stderr,
                 "usage: brevora-bench SOURCE TARGET [--box WxH] [--preset NAME] [--workers N] [--window]\n"
                 "       brevora-bench --scan-only SOURCE\n"
                 "       brevora-bench --make-photos FOLDER COUNT [--size WxH] [--folders K]\n"
                 "       brevora-bench --make-folders FOLDER COUNT\n"
                 "       brevora-bench --make-linked FOLDER COUNT [--size WxH] [--folders K] [--distinct D]\n");
    return 2;
}
