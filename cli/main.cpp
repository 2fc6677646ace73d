// brevora-cli: the engine's scan and run from a shell, without a window.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "engine.h"
#include "outcome.h"
#include "platform.h"
#include "rules.h"
#include "runcontroller.h"
#include "scancontroller.h"
#include "terminal.h"
#include "translations.h"

using namespace brevora;

namespace {

/// The words this program prints for a person, in one translation context.
class Cli {
    Q_DECLARE_TR_FUNCTIONS(Cli)
};

constexpr int kUsage = 2;
// Beyond a few images per core, more at once only adds open files, threads
// and waits for memory.
constexpr int kJobsPerCore = 4;

/// Writes to a stream until its reader goes away (a pipe into `head`); the
/// run goes on without it.
void writeTo(std::FILE* stream, bool& gone, const QByteArray& bytes)
{
    if (gone)
        return;
    if (std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream) != static_cast<std::size_t>(bytes.size())
        || std::fflush(stream) != 0)
        gone = true;
}

bool g_outGone = false;
bool g_errGone = false;

void out(const QString& text)
{
    writeTo(stdout, g_outGone, cli::encode(text));
}

void err(const QString& text)
{
    writeTo(stderr, g_errGone, cli::encode(QStringLiteral("brevora-cli: ") + text + u'\n'));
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
    case Outcome::KeptChanged: return QStringLiteral("KeptChanged");
    case Outcome::KeptOtherPhotograph: return QStringLiteral("KeptOtherPhotograph");
    case Outcome::RemadeDamaged: return QStringLiteral("RemadeDamaged");
    case Outcome::SameNameInRun: return QStringLiteral("SameNameInRun");
    case Outcome::NotHandled: return QStringLiteral("NotHandled");
    case Outcome::SourceFolderUnreadable: return QStringLiteral("SourceFolderUnreadable");
    }
    return QStringLiteral("Unknown");
}

/// "WxH", or one side for a square box, each side read as the window reads
/// its box fields; a side outside 1..kMaxBoxSide is refused, never clamped.
std::optional<std::pair<int, int>> parseBox(const QString& text)
{
    QStringList sides = text.split(QRegularExpression(QStringLiteral("[xX]")));
    if (sides.size() == 1)
        sides << sides.front();
    if (sides.size() != 2)
        return std::nullopt;
    int side[2] = {};
    for (int i = 0; i < 2; ++i) {
        const double value = std::nearbyint(numberValue(sides[i]));
        if (!(value >= 1 && value <= kMaxBoxSide))
            return std::nullopt;
        side[i] = static_cast<int>(value);
    }
    return std::make_pair(side[0], side[1]);
}

/// The most images fitted at once that --jobs takes.
int maxJobs()
{
    return kJobsPerCore * std::max(1, QThread::idealThreadCount());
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
    int remade = 0;
    int keptNotOurs = 0;
    int keptChanged = 0;
    int keptOtherPhotograph = 0;
    QJsonArray problems;
    /// Files at copies' names that were kept: named, never a failure.
    QJsonArray kept;

    void keep(Outcome kind, const QString& copy, const QString& source, const QString& reason)
    {
        keptNotOurs += kind == Outcome::KeptNotOurs ? 1 : 0;
        keptChanged += kind == Outcome::KeptChanged ? 1 : 0;
        keptOtherPhotograph += kind == Outcome::KeptOtherPhotograph ? 1 : 0;
        kept.append(QJsonObject{{QStringLiteral("kind"), kindName(kind)},
                                {QStringLiteral("path"), copy},
                                {QStringLiteral("source"), source},
                                {QStringLiteral("reason"), reason}});
        err(copy + QStringLiteral(": ") + reason);
    }
    int keptCount() const { return keptNotOurs + keptChanged + keptOtherPhotograph; }
    /// The counts beside written, up to date and failed, only where there are some.
    QString extra(bool scan = false) const
    {
        QString text;
        if (remade > 0 && scan)
            text += remade == 1 ? Cli::tr(", 1 damaged copy to make again")
                                : Cli::tr(", %1 damaged copies to make again").arg(remade);
        else if (remade > 0)
            text += remade == 1 ? Cli::tr(", 1 damaged copy made again")
                                : Cli::tr(", %1 damaged copies made again").arg(remade);
        if (keptCount() > 0)
            text += Cli::tr(", %1 kept").arg(keptCount());
        return text;
    }
    void addCounts(QJsonObject& totals) const
    {
        totals.insert(QStringLiteral("damagedMadeAgain"), remade);
        totals.insert(QStringLiteral("keptNotOurs"), keptNotOurs);
        totals.insert(QStringLiteral("keptChanged"), keptChanged);
        totals.insert(QStringLiteral("keptOtherPhotograph"), keptOtherPhotograph);
    }

    void problem(Outcome kind, const QString& path, const QString& reason)
    {
        ++failed;
        problems.append(QJsonObject{{QStringLiteral("kind"), kindName(kind)},
                                    {QStringLiteral("path"), path},
                                    {QStringLiteral("reason"), reason}});
        err(path + QStringLiteral(": ") + reason);
    }

    /// The run's JSON report.
    QJsonObject json(bool stopped) const
    {
        QJsonObject counts{{QStringLiteral("images"), images},
                           {QStringLiteral("written"), written},
                           {QStringLiteral("upToDate"), upToDate},
                           {QStringLiteral("failed"), failed}};
        addCounts(counts);
        return {{QStringLiteral("totals"), counts},
                {QStringLiteral("stopped"), stopped},
                {QStringLiteral("problems"), problems},
                {QStringLiteral("kept"), kept}};
    }
};

/// The scan's JSON report: the folders listed so far, the totals, the
/// estimate.
QJsonObject scanJson(const ScanReport& report, const Totals& totals, double estimate, bool stopped)
{
    QJsonArray folders;
    for (int i = 1; i < report.ListCursor; ++i) {
        const auto at = static_cast<std::size_t>(i);
        folders.append(QJsonObject{{QStringLiteral("path"), platform::displayPath(report.DirPath[at])},
                                   {QStringLiteral("images"), report.DirImageCount[at]}});
    }
    QJsonObject counts{{QStringLiteral("images"), totals.images}, {QStringLiteral("upToDate"), report.UpToDate}};
    totals.addCounts(counts);
    return {{QStringLiteral("folders"), folders},
            {QStringLiteral("totals"), counts},
            {QStringLiteral("estimateSeconds"), estimate},
            {QStringLiteral("stopped"), stopped},
            {QStringLiteral("problems"), totals.problems}};
}

void printJson(const QJsonObject& object)
{
    out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + u'\n');
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const brevora::Translations translations;
    cli::prepare();
    QCoreApplication::setApplicationName(QStringLiteral("brevora-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BREVORA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(Cli::tr("Makes reduced copies of a folder tree of JPEG photographs under TARGET."));
    const QCommandLineOption boxOption(QStringLiteral("box"),
                                       Cli::tr("Fit every image into WxH pixels, or into a square with one side (required)."),
                                       Cli::tr("WxH"));
    const QCommandLineOption presetOption(QStringLiteral("preset"),
                                          Cli::tr("Quality preset: %1 (default Normal Web).").arg(presetList()),
                                          Cli::tr("NAME"), QStringLiteral("Normal Web"));
    const QCommandLineOption scanOption(QStringLiteral("scan"), Cli::tr("Scan only: list the folders and the estimate; write nothing."));
    const QCommandLineOption jobsOption(QStringLiteral("jobs"),
                                        Cli::tr("Images fitted at once, from 1 to %1 (%2 per core; default one per core).")
                                            .arg(maxJobs())
                                            .arg(kJobsPerCore),
                                        Cli::tr("N"));
    const QCommandLineOption jsonOption(QStringLiteral("json"), Cli::tr("Print one JSON object with the totals and problems."));
    const QCommandLineOption stripLocationOption(QStringLiteral("strip-location"),
                                                 Cli::tr("Copies carry no location (no GPS in Exif or XMP)."));
    const QCommandLineOption stripMetadataOption(
        QStringLiteral("strip-metadata"),
        Cli::tr("Copies carry only what shows the picture right (the colour profile): no Exif, XMP, IPTC or comments."));
    parser.addOptions({boxOption, presetOption, scanOption, jobsOption, jsonOption, stripLocationOption, stripMetadataOption});
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    parser.addPositionalArgument(Cli::tr("SOURCE"), Cli::tr("The folder tree of photographs."));
    parser.addPositionalArgument(Cli::tr("TARGET"), Cli::tr("Where the copies go."));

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
        return usageError(Cli::tr("expected SOURCE and TARGET (try --help)"));
    if (!parser.isSet(boxOption))
        return usageError(Cli::tr("--box WxH is required"));
    const auto box = parseBox(parser.value(boxOption));
    if (!box)
        return usageError(Cli::tr("--box: '%1' is not WxH with each side from 1 to %2")
                              .arg(parser.value(boxOption), QString::number(kMaxBoxSide)));
    const QualityPreset* preset = presetCaseless(parser.value(presetOption));
    if (!preset)
        return usageError(Cli::tr("--preset: unknown preset '%1' (one of %2)").arg(parser.value(presetOption), presetList()));
    int jobs = 0;
    if (parser.isSet(jobsOption)) {
        bool ok = false;
        jobs = parser.value(jobsOption).toInt(&ok);
        if (!ok || jobs < 1 || jobs > maxJobs())
            return usageError(Cli::tr("--jobs: '%1' is not a number from 1 to %2 (%3 per core)")
                                  .arg(parser.value(jobsOption), QString::number(maxJobs()), QString::number(kJobsPerCore)));
    }
    const bool json = parser.isSet(jsonOption);
    const CopyMetadata metadata = parser.isSet(stripMetadataOption) ? CopyMetadata::PictureOnly
        : parser.isSet(stripLocationOption)                          ? CopyMetadata::NoLocation
                                                                     : CopyMetadata::All;

    const QString source = absoluteFolder(positional[0]);
    const QString target = absoluteFolder(positional[1]);
    const FsResult<platform::Attributes> sourceAttrs = platform::attributes(source, true);
    // A source that is there but cannot be looked at (a folder on the way
    // locked) is not missing: the system's reason is told.
    if (const FsError::Kind failure = sourceAttrs.error.kind(); failure == FsError::Kind::Denied || failure == FsError::Kind::Io)
        return usageError(Cli::tr("%1: the source cannot be read (%2)").arg(platform::displayPath(source), sourceAttrs.error.reason()));
    if (sourceAttrs.error || sourceAttrs.value.kind == platform::Kind::Missing)
        return usageError(Cli::tr("%1: no such source folder").arg(platform::displayPath(source)));
    if (sourceAttrs.value.kind != platform::Kind::Folder)
        return usageError(Cli::tr("%1: the source is not a folder").arg(platform::displayPath(source)));
    if (const FsError e = platform::listFolder(source, true).error)
        return usageError(Cli::tr("%1: the source cannot be read (%2)").arg(platform::displayPath(source), e.reason()));
    // By identity: another path (a link, a bind mount) can reach the source.
    // A target that cannot be looked at is not shown to be the source; the
    // run refuses every folder of the source by identity all the same.
    const FsResult<platform::Attributes> targetAttrs = platform::attributes(target, true);
    if (targetAttrs.ok() && targetAttrs.value.kind != platform::Kind::Missing && targetAttrs.value.id.valid
        && targetAttrs.value.id == sourceAttrs.value.id)
        return usageError(Cli::tr("%1: the target is the source folder").arg(platform::displayPath(target)));

    cli::catchStopSignals();
    cli::keepRunningWhenOutputCloses();

    const QString root = source.endsWith(platform::separator()) ? source : source + platform::separator();
    const ScanReport report = walkTree(root, CopyPlan{target, box->first, box->second, preset->flags, metadata}, cli::stopRequested());
    if (report.end == ScanReport::End::SourceMissing)
        return usageError(Cli::tr("%1: no such source folder").arg(platform::displayPath(source)));

    Totals totals;
    totals.images = report.TotalFileCount;
    for (const FolderProblem& folder : report.UnreadableFolders)
        totals.problem(Outcome::Unreadable, platform::displayPath(folder.path), folder.error.reason());
    if (report.end == ScanReport::End::Failed)
        return usageError(Cli::tr("%1: the scan of the source could not finish").arg(platform::displayPath(source)));

    // Learns no time per image: the estimate uses the default time.
    const auto estimate = [&] {
        return estimateFromCount(report.TotalFileCount - report.UpToDate - report.kept(), storedPerImageSeconds(QString()));
    };
    // What a scan alone reports; a run counts what each entry came to.
    if (parser.isSet(scanOption)) {
        totals.remade = report.Damaged;
        totals.keptNotOurs = report.KeptNotOurs;
        totals.keptChanged = report.KeptChanged;
        totals.keptOtherPhotograph = report.KeptOtherPhotograph;
    }
    if (report.end == ScanReport::End::Stopped) {
        // A script reading the JSON still gets a document, which says so.
        if (json)
            printJson(parser.isSet(scanOption) ? scanJson(report, totals, estimate(), true) : totals.json(true));
        return cli::stopStatus();
    }

    if (parser.isSet(scanOption)) {
        if (json) {
            printJson(scanJson(report, totals, estimate(), false));
        } else {
            QString text = Cli::tr("%1 Directories Found\n").arg(report.DirCount);
            for (int i = 1; i < report.ListCursor; ++i) {
                const auto at = static_cast<std::size_t>(i);
                text += Cli::tr("%1 Files  -   %2\n").arg(report.DirImageCount[at]).arg(platform::displayPath(report.DirPath[at]));
            }
            text += Cli::tr("%1 images, %2 up to date").arg(report.TotalFileCount).arg(report.UpToDate) + totals.extra(true) + u'\n';
            text += Cli::tr("Estimated time %1\n").arg(clockText(clockParts(estimate())));
            out(text);
        }
        return totals.failed == 0 ? 0 : 1;
    }

    if (const FsError e = makeTargetFolder(target, report.ListCursor > 1 ? report.DirPath[1] : QString()))
        return usageError(Cli::tr("%1: the target folder cannot be made (%2)").arg(platform::displayPath(target), e.reason()));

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
    const bool terminal = !json && cli::outputIsTerminal();
    int handled = 0;
    bool stopped = false;
    RunController runner;
    runner.setWorkers(jobs);
    const auto progress = [&](const QString& current) {
        const int percent = totals.images != 0 ? handled * 100 / totals.images : 100;
        const QString head = Cli::tr("%1% %2 left  ").arg(percent, 3).arg(totals.images - handled);
        const int width = cli::terminalWidth() - 1;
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
        else if (outcome.kind == Outcome::RemadeDamaged)
            ++totals.remade;
        else if (isKept(outcome.kind)) {
            if (terminal)
                out(QStringLiteral("\r\x1b[K"));
            // Named where it stands, in the target: the original was not touched.
            totals.keep(outcome.kind, platform::displayPath(copyPathOf(outcome, entry.name)),
                        platform::displayPath(outcome.path), outcomeText(outcome));
        } else {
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
        out(Cli::tr("%1 of %2 images  -   %3\n")
                .arg(handled)
                .arg(totals.images)
                .arg(platform::displayPath(folders[index])));
    });
    const auto report_ = [&] {
        if (terminal)
            out(QStringLiteral("\r\x1b[K"));
        if (json) {
            printJson(totals.json(stopped));
        } else {
            out(Cli::tr("%1 images: %2 written, %3 up to date%4, %5 failed%6\n")
                    .arg(totals.images)
                    .arg(totals.written)
                    .arg(totals.upToDate)
                    .arg(totals.extra())
                    .arg(totals.failed)
                    .arg(stopped ? Cli::tr(" (stopped)") : QString()));
        }
    };
    QObject::connect(&runner, &RunController::finished, [&](const RunSummary&) {
        report_();
        QCoreApplication::exit(totals.failed == 0 ? 0 : 1);
    });
    QObject::connect(&runner, &RunController::stopped, [&] {
        stopped = true;
        report_();
        QCoreApplication::exit(cli::stopStatus());
    });
    // The handler only sets a flag; the stop itself is asked for here, on the
    // run's own thread.
    QTimer signalCheck;
    QObject::connect(&signalCheck, &QTimer::timeout, [&] {
        if (cli::stopRequested().load() && !stopped) {
            signalCheck.stop();
            err(Cli::tr("stopping once the images being written are whole; a second stop ends the program at once"));
            runner.requestStop();
        }
    });
    signalCheck.start(50);
    runner.start(std::move(plan));
    return QCoreApplication::exec();
}
