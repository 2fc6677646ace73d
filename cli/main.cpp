// brevora-cli: the engine's scan and run from a shell, without a window.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <optional>

#include "engine.h"
#include "outcome.h"
#include "platform.h"
#include "rules.h"
#include "runcontroller.h"
#include "scancontroller.h"
#include "terminal.h"

using namespace brevora;

namespace {

// Set by the signal handler only; lock-free atomics are safe there.
std::atomic<bool> g_stop{false};
std::atomic<int> g_signal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void onSignal(int sig)
{
    g_signal.store(sig);
    g_stop.store(true);
}

constexpr int kUsage = 2;

void out(const QString& text)
{
    const QByteArray bytes = console::encode(text);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void err(const QString& text)
{
    const QByteArray bytes = console::encode(QStringLiteral("brevora-cli: ") + text + u'\n');
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

int usageError(const QString& text)
{
    err(text);
    return kUsage;
}

/// The name of an outcome kind as the JSON report gives it.
QString kindName(Outcome kind)
{
    switch (kind) {
    case Outcome::Written: return QStringLiteral("Written");
    case Outcome::UpToDate: return QStringLiteral("UpToDate");
    case Outcome::NotAnImage: return QStringLiteral("NotAnImage");
    case Outcome::RefusedSourceFolder: return QStringLiteral("RefusedSourceFolder");
    case Outcome::RefusedOriginal: return QStringLiteral("RefusedOriginal");
    case Outcome::RefusedSameFile: return QStringLiteral("RefusedSameFile");
    case Outcome::RefusedLinkedFolder: return QStringLiteral("RefusedLinkedFolder");
    case Outcome::RefusedFolderOfSource: return QStringLiteral("RefusedFolderOfSource");
    case Outcome::FolderNotMade: return QStringLiteral("FolderNotMade");
    case Outcome::NotDecodable: return QStringLiteral("NotDecodable");
    case Outcome::Damaged: return QStringLiteral("Damaged");
    case Outcome::TooLarge: return QStringLiteral("TooLarge");
    case Outcome::Unfittable: return QStringLiteral("Unfittable");
    case Outcome::NotRegularFile: return QStringLiteral("NotRegularFile");
    case Outcome::Unreadable: return QStringLiteral("Unreadable");
    case Outcome::WriteFailed: return QStringLiteral("WriteFailed");
    case Outcome::KeptNotOurs: return QStringLiteral("KeptNotOurs");
    case Outcome::SameNameInRun: return QStringLiteral("SameNameInRun");
    case Outcome::NotHandled: return QStringLiteral("NotHandled");
    case Outcome::SourceFolderUnreadable: return QStringLiteral("SourceFolderUnreadable");
    }
    return QStringLiteral("Unknown");
}

/// "WxH" with each side read as the window reads its box fields.
std::optional<std::pair<int, int>> parseBox(const QString& text)
{
    const QStringList sides = text.split(QRegularExpression(QStringLiteral("[xX]")));
    if (sides.size() != 2)
        return std::nullopt;
    const int width = boxSide(sides[0]);
    const int height = boxSide(sides[1]);
    if (width < 1 || height < 1)
        return std::nullopt;
    return std::make_pair(width, height);
}

const QualityPreset* presetCaseless(const QString& name)
{
    for (const QualityPreset& preset : kQualityPresets)
        if (name.compare(QLatin1String(preset.text), Qt::CaseInsensitive) == 0)
            return &preset;
    return nullptr;
}

QString presetList()
{
    QStringList names;
    for (const QualityPreset& preset : kQualityPresets)
        names << QLatin1String(preset.text);
    return names.join(QStringLiteral(", "));
}

QString absoluteFolder(const QString& path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

/// A path cut from the left to fit `width` characters.
QString shortened(const QString& path, int width)
{
    if (width <= 3)
        return {};
    if (path.size() <= width)
        return path;
    return QStringLiteral("...") + path.right(width - 3);
}

struct Totals {
    int images = 0;
    int written = 0;
    int upToDate = 0;
    int failed = 0;
    QJsonArray problems;

    void problem(Outcome kind, const QString& path, const QString& reason)
    {
        ++failed;
        problems.append(QJsonObject{{QStringLiteral("kind"), kindName(kind)},
                                    {QStringLiteral("path"), path},
                                    {QStringLiteral("reason"), reason}});
        err(path + QStringLiteral(": ") + reason);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    console::prepare();
    QCoreApplication::setApplicationName(QStringLiteral("brevora-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BREVORA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes reduced copies of a folder tree of JPEG photographs under TARGET."));
    const QCommandLineOption boxOption(QStringLiteral("box"), QStringLiteral("Fit every image into WxH pixels (required)."),
                                       QStringLiteral("WxH"));
    const QCommandLineOption presetOption(QStringLiteral("preset"),
                                          QStringLiteral("Quality preset: %1 (default Normal Web).").arg(presetList()),
                                          QStringLiteral("NAME"), QStringLiteral("Normal Web"));
    const QCommandLineOption scanOption(QStringLiteral("scan"), QStringLiteral("Scan only: list the folders and the estimate; write nothing."));
    const QCommandLineOption jobsOption(QStringLiteral("jobs"), QStringLiteral("Images fitted at once (default one per core)."),
                                        QStringLiteral("N"));
    const QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("Print one JSON object with the totals and problems."));
    const QCommandLineOption stripLocationOption(QStringLiteral("strip-location"),
                                                 QStringLiteral("Copies carry no location (no GPS in Exif or XMP)."));
    const QCommandLineOption stripMetadataOption(
        QStringLiteral("strip-metadata"),
        QStringLiteral("Copies carry only what shows the picture right (the colour profile): no Exif, XMP, IPTC or comments."));
    parser.addOptions({boxOption, presetOption, scanOption, jobsOption, jsonOption, stripLocationOption, stripMetadataOption});
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("SOURCE"), QStringLiteral("The folder tree of photographs."));
    parser.addPositionalArgument(QStringLiteral("TARGET"), QStringLiteral("Where the copies go."));

    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        out(parser.helpText());
        return 0;
    }
    if (parser.isSet(versionOption)) {
        out(QStringLiteral("brevora-cli %1\n").arg(QCoreApplication::applicationVersion()));
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2)
        return usageError(QStringLiteral("expected SOURCE and TARGET (try --help)"));
    if (!parser.isSet(boxOption))
        return usageError(QStringLiteral("--box WxH is required"));
    const auto box = parseBox(parser.value(boxOption));
    if (!box)
        return usageError(QStringLiteral("--box: '%1' is not WxH with each side from 1 to %2")
                              .arg(parser.value(boxOption))
                              .arg(kMaxBoxSide));
    const QualityPreset* preset = presetCaseless(parser.value(presetOption));
    if (!preset)
        return usageError(QStringLiteral("--preset: unknown preset '%1' (one of %2)").arg(parser.value(presetOption), presetList()));
    int jobs = 0;
    if (parser.isSet(jobsOption)) {
        bool ok = false;
        jobs = parser.value(jobsOption).toInt(&ok);
        if (!ok || jobs < 1)
            return usageError(QStringLiteral("--jobs: '%1' is not a number of 1 or more").arg(parser.value(jobsOption)));
    }
    const bool json = parser.isSet(jsonOption);
    const CopyMetadata metadata = parser.isSet(stripMetadataOption) ? CopyMetadata::PictureOnly
        : parser.isSet(stripLocationOption)                          ? CopyMetadata::NoLocation
                                                                     : CopyMetadata::All;

    const QString source = absoluteFolder(positional[0]);
    const QString target = absoluteFolder(positional[1]);
    platform::Attributes sourceAttrs;
    if (const FsError e = platform::attributes(source, true, sourceAttrs); e || sourceAttrs.kind == platform::Kind::Missing)
        return usageError(QStringLiteral("%1: no such source folder").arg(platform::displayPath(source)));
    if (sourceAttrs.kind != platform::Kind::Folder)
        return usageError(QStringLiteral("%1: the source is not a folder").arg(platform::displayPath(source)));
    if (QStringList names; const FsError e = platform::listFolder(source, true, names))
        return usageError(QStringLiteral("%1: the source cannot be read (%2)").arg(platform::displayPath(source), e.reason()));
    // By identity: another path (a link, a bind mount) can reach the source.
    platform::Attributes targetAttrs;
    if (!platform::attributes(target, true, targetAttrs) && targetAttrs.kind != platform::Kind::Missing
        && targetAttrs.id.valid && targetAttrs.id == sourceAttrs.id)
        return usageError(QStringLiteral("%1: the target is the source folder").arg(platform::displayPath(target)));

    console::catchStop(onSignal);

    const QString root = source.endsWith(platform::separator()) ? source : source + platform::separator();
    const ScanReport report = walkTree(root, CopyPlan{target, box->first, box->second, preset->flags, metadata}, g_stop);
    if (report.end == ScanReport::End::Stopped)
        return 128 + g_signal.load();
    if (report.end == ScanReport::End::SourceMissing)
        return usageError(QStringLiteral("%1: no such source folder").arg(platform::displayPath(source)));

    Totals totals;
    totals.images = report.TotalFileCount;
    for (const FolderProblem& folder : report.UnreadableFolders)
        totals.problem(Outcome::Unreadable, platform::displayPath(folder.path), folder.error.reason());
    if (report.end == ScanReport::End::Failed)
        return usageError(QStringLiteral("%1: the scan of the source could not finish").arg(platform::displayPath(source)));

    if (parser.isSet(scanOption)) {
        // Learns no time per image: the estimate uses the default time.
        const double estimate = estimateFromCount(report.TotalFileCount - report.UpToDate, storedPerImageSeconds(QString()));
        if (json) {
            QJsonArray folders;
            for (int i = 1; i < report.ListCursor; ++i) {
                const auto at = static_cast<std::size_t>(i);
                folders.append(QJsonObject{{QStringLiteral("path"), platform::displayPath(report.DirPath[at])},
                                           {QStringLiteral("images"), report.DirImageCount[at]}});
            }
            const QJsonObject object{{QStringLiteral("folders"), folders},
                                     {QStringLiteral("totals"), QJsonObject{{QStringLiteral("images"), totals.images},
                                                                            {QStringLiteral("upToDate"), report.UpToDate}}},
                                     {QStringLiteral("estimateSeconds"), estimate},
                                     {QStringLiteral("problems"), totals.problems}};
            out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + u'\n');
        } else {
            QString text = QString::number(report.DirCount) + QStringLiteral(" Directories Found\n");
            for (int i = 1; i < report.ListCursor; ++i) {
                const auto at = static_cast<std::size_t>(i);
                text += QString::number(report.DirImageCount[at]) + QStringLiteral(" Files  -   ")
                    + platform::displayPath(report.DirPath[at]) + u'\n';
            }
            text += QStringLiteral("%1 images, %2 up to date\n").arg(report.TotalFileCount).arg(report.UpToDate);
            text += QStringLiteral("Estimated time %1\n").arg(clockText(clockParts(estimate)));
            out(text);
        }
        return totals.failed == 0 ? 0 : 1;
    }

    if (!QDir().mkpath(target))
        return usageError(QStringLiteral("%1: the target folder cannot be made").arg(platform::displayPath(target)));

    RunPlan plan;
    for (int i = 1; i < report.ListCursor; ++i) {
        const auto at = static_cast<std::size_t>(i);
        plan.sourceFolders.push_back(report.DirPath[at]);
        plan.files.push_back(at < report.Files.size() ? report.Files[at] : QStringList());
    }
    plan.target = target;
    plan.boxWidth = box->first;
    plan.boxHeight = box->second;
    plan.flags = preset->flags;
    plan.metadata = metadata;
    plan.guard = report.Originals;

    // The plan is handed over whole; the folder lines name these.
    const std::vector<QString> folders = plan.sourceFolders;
    const bool terminal = !json && console::isTerminal();
    int handled = 0;
    bool stopped = false;
    RunController runner;
    runner.setWorkers(jobs);
    const auto progress = [&](const QString& current) {
        const int percent = totals.images != 0 ? handled * 100 / totals.images : 100;
        const QString head = QStringLiteral("%1% %2 left  ").arg(percent, 3).arg(totals.images - handled);
        const int width = console::width() - 1;
        const QString line = (head + shortened(current, width - static_cast<int>(head.size()))).left(width);
        out(QStringLiteral("\r\x1b[K") + line);
    };
    QObject::connect(&runner, &RunController::entryHandled, [&](const EntryReport& entry) {
        const EntryOutcome& outcome = entry.result.outcome;
        if (outcome.kind == Outcome::NotAnImage)
            return;
        ++handled;
        if (outcome.kind == Outcome::Written)
            ++totals.written;
        else if (outcome.kind == Outcome::UpToDate)
            ++totals.upToDate;
        else {
            if (terminal)
                out(QStringLiteral("\r\x1b[K"));
            totals.problem(outcome.kind, platform::displayPath(outcome.path), outcomeText(outcome));
        }
        if (terminal)
            progress(platform::displayPath(outcome.path));
    });
    QObject::connect(&runner, &RunController::folderDone, [&](std::size_t index) {
        if (json || terminal)
            return;
        out(QStringLiteral("%1 of %2 images  -   %3\n")
                .arg(handled)
                .arg(totals.images)
                .arg(platform::displayPath(folders[index])));
    });
    const auto report_ = [&] {
        if (terminal)
            out(QStringLiteral("\r\x1b[K"));
        if (json) {
            const QJsonObject object{
                {QStringLiteral("totals"), QJsonObject{{QStringLiteral("images"), totals.images},
                                                       {QStringLiteral("written"), totals.written},
                                                       {QStringLiteral("upToDate"), totals.upToDate},
                                                       {QStringLiteral("failed"), totals.failed}}},
                {QStringLiteral("stopped"), stopped},
                {QStringLiteral("problems"), totals.problems}};
            out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + u'\n');
        } else {
            out(QStringLiteral("%1 images: %2 written, %3 up to date, %4 failed%5\n")
                    .arg(totals.images)
                    .arg(totals.written)
                    .arg(totals.upToDate)
                    .arg(totals.failed)
                    .arg(stopped ? QStringLiteral(" (stopped)") : QString()));
        }
    };
    QObject::connect(&runner, &RunController::finished, [&](const RunSummary&) {
        report_();
        QCoreApplication::exit(totals.failed == 0 ? 0 : 1);
    });
    QObject::connect(&runner, &RunController::stopped, [&] {
        stopped = true;
        report_();
        QCoreApplication::exit(128 + g_signal.load());
    });
    // The handler only sets a flag; the stop itself is asked for here, on the
    // run's own thread.
    QTimer signalCheck;
    QObject::connect(&signalCheck, &QTimer::timeout, [&] {
        if (g_stop.load() && !stopped) {
            signalCheck.stop();
            runner.requestStop();
        }
    });
    signalCheck.start(50);
    runner.start(std::move(plan));
    return QCoreApplication::exec();
}
