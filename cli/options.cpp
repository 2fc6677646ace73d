/*
 * Turns the program's argument list into a CommandLine that holds either options to act on, a text
 * to print, or a usage error, and turns a scan refusal into words. parseCommandLine declares every
 * option on a QCommandLineParser and answers the platform's help words before parsing. It then
 * checks, in order, help, version, the two folders, the box, the preset and the job count, and
 * returns at the first check that fails. Only when all of them pass does it fill Options, with
 * both folders made absolute against the current directory. folderProblem asks admitScan about the
 * chosen folders and passes the result to refusalText, which words each refusal kind.
 */
#include "options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "output.h"
#include "terminal.h"
#include "platform/platform.h"
#include "image/rules.h"

namespace brevora::cli {

namespace {

/// "WxH", or one side for a square box, each side read as the window reads
/// its box fields; a side outside 1..kMaxBoxSide is refused, never clamped.
std::optional<std::pair<int, int>> parseBox(const QString& text)
{
    // Splits on either case of x, so "800x600" and "800X600" both give two sides, while
    // "800x600x2" gives three and is refused below.
    QStringList sides = text.split(QRegularExpression(QStringLiteral("[xX]")));
    // One side makes a square: "1000" is read as 1000 by 1000.
    if (sides.size() == 1)
        sides << sides.front();
    if (sides.size() != 2)
        return std::nullopt;
    int side[2] = {};
    for (int i = 0; i < 2; ++i) {
        // Whatever numberValue gives is rounded to a whole number before the range check.
        const double value = std::nearbyint(numberValue(sides[i]));
        // Written as a negated range so that a NaN fails as well, because every comparison with
        // NaN is false.
        if (!(value >= 1 && value <= kMaxBoxSide))
            return std::nullopt;
        side[i] = static_cast<int>(value);
    }
    return std::make_pair(side[0], side[1]);
}

QString presetList()
{
    return presetNames().join(QStringLiteral(", "));
}

QString absoluteFolder(const QString& path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

CommandLine usage(const QString& text)
{
    CommandLine line;
    line.kind = CommandLine::Kind::Usage;
    line.text = text;
    return line;
}

CommandLine print(const QString& text)
{
    CommandLine line;
    line.kind = CommandLine::Kind::Print;
    line.text = text;
    return line;
}

/// The parser's help with the program's name on the usage line, where Qt
/// puts the name it was started by (on Windows the whole path of the file).
QString helpText(const QCommandLineParser& parser, const QStringList& arguments)
{
    QString text = parser.helpText();
    const QString startedAs = arguments.value(0);
    const qsizetype lineEnd = text.indexOf(u'\n');
    // An empty name would match at position 0, so it is not searched for. Only a match on the
    // first line, the usage line, is replaced; the same text further down the help stays as it is.
    const qsizetype at = startedAs.isEmpty() ? -1 : text.indexOf(startedAs);
    if (at >= 0 && (lineEnd < 0 || at < lineEnd))
        text.replace(at, startedAs.size(), QCoreApplication::applicationName());
    return text;
}

}  // namespace

int maxJobs()
{
    // For example, 8 ideal threads give 4 × 8 = 32. The max keeps the limit at kJobsPerCore or
    // more even if the thread count comes back below 1.
    return kJobsPerCore * std::max(1, QThread::idealThreadCount());
}

CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(Cli::tr("Makes reduced copies of a folder tree of JPEG photographs under TARGET."));
    const QCommandLineOption boxOption(QStringLiteral("box"),
                                       Cli::tr("Fit every image into WxH pixels, or into a square with one side (required)."),
                                       Cli::tr("WxH"));
    const QCommandLineOption presetOption(QStringLiteral("preset"),
                                          Cli::tr("Quality preset: %1 (default %2).").arg(presetList(), presetName(kStartPreset)),
                                          Cli::tr("NAME"), presetName(kStartPreset));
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
    // Qt's own help option offers --help-all, which lists Qt's options: not
    // this program's business. --help-all stays, hidden, as another --help.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                                        Cli::tr("Displays this help."));
    // Registered only so the parser accepts --help-all; it is hidden from the help and handled
    // like --help below.
    QCommandLineOption helpAllOption(QStringLiteral("help-all"));
    helpAllOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({helpOption, helpAllOption});
    const QCommandLineOption versionOption = parser.addVersionOption();
    parser.addPositionalArgument(Cli::tr("SOURCE"), Cli::tr("The folder tree of photographs."));
    parser.addPositionalArgument(Cli::tr("TARGET"), Cli::tr("Where the copies go."));

    // The platform's own help words are looked for before parsing, because the parser would reject
    // one it does not know as a usage error. Index 0, the program's name, is skipped, and the min
    // keeps an empty list from starting past its end.
    const QStringList systemHelp = helpArguments();
    if (std::any_of(arguments.begin() + std::min<qsizetype>(1, arguments.size()), arguments.end(),
                    [&](const QString& argument) { return systemHelp.contains(argument); }))
        return print(helpText(parser, arguments));
    // Unknown options and options missing their value come back here as usage errors, with Qt's
    // own text.
    if (!parser.parse(arguments))
        return usage(parser.errorText());
    // Help and version are answered before the folders are checked, so "--help" alone works
    // without SOURCE and TARGET.
    if (parser.isSet(helpOption) || parser.isSet(helpAllOption))
        return print(helpText(parser, arguments));
    if (parser.isSet(versionOption))
        return print(QStringLiteral("brevora-cli %1\n").arg(QCoreApplication::applicationVersion()));
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2)
        return usage(Cli::tr("expected SOURCE and TARGET (try --help)"));
    if (!parser.isSet(boxOption))
        return usage(Cli::tr("--box WxH is required"));
    const auto box = parseBox(parser.value(boxOption));
    if (!box)
        return usage(Cli::tr("--box: '%1' is not WxH with each side from 1 to %2")
                         .arg(parser.value(boxOption), QString::number(kMaxBoxSide)));

    CommandLine line;
    line.kind = CommandLine::Kind::Act;
    Options& options = line.options;
    options.copy.boxWidth = box->first;
    options.copy.boxHeight = box->second;
    // The preset option has a default, so a name is always there to look up; it is matched without
    // regard to case.
    const std::optional<Preset> preset = presetNamedCaseless(parser.value(presetOption));
    if (!preset)
        return usage(Cli::tr("--preset: unknown preset '%1' (one of %2)").arg(parser.value(presetOption), presetList()));
    options.copy.preset = *preset;
    // Without --jobs, jobs stays 0, which means one per core. The ok flag refuses text such as
    // "4x" or an empty value, and with maxJobs 32 a value of "33" is refused.
    if (parser.isSet(jobsOption)) {
        bool ok = false;
        options.jobs = parser.value(jobsOption).toInt(&ok);
        if (!ok || options.jobs < 1 || options.jobs > maxJobs())
            return usage(Cli::tr("--jobs: '%1' is not a number from 1 to %2 (%3 per core)")
                             .arg(parser.value(jobsOption), QString::number(maxJobs()), QString::number(kJobsPerCore)));
    }
    options.scanOnly = parser.isSet(scanOption);
    options.json = parser.isSet(jsonOption);
    // --strip-metadata wins when both strip options are given, since keeping only the colour
    // profile drops location as well.
    options.copy.metadata = parser.isSet(stripMetadataOption) ? CopyMetadata::PictureOnly
        : parser.isSet(stripLocationOption)                   ? CopyMetadata::NoLocation
                                                              : CopyMetadata::All;
    // Resolved against the current directory and cleaned, so "photos/../pics/" becomes the current
    // directory's pics folder, with no trailing separator.
    options.source = absoluteFolder(positional[0]);
    options.target = absoluteFolder(positional[1]);
    return line;
}

QString refusalText(const Admission& admission, const Options& options)
{
    const QString source = platform::displayPath(options.source);
    const QString target = platform::displayPath(options.target);
    switch (admission.refusal) {
    // None leaves the switch and reaches the empty text, which callers read as permission to
    // start.
    case Refusal::None: break;
    case Refusal::SourceMissing: return Cli::tr("%1: no such source folder").arg(source);
    case Refusal::SourceNotFolder: return Cli::tr("%1: the source is not a folder").arg(source);
    case Refusal::SourceUnreadable: return Cli::tr("%1: the source cannot be read (%2)").arg(source, admission.error.reason());
    case Refusal::SameFolder: return Cli::tr("%1: the target is the source folder").arg(target);
    case Refusal::TargetInSource: return Cli::tr("%1: the target is a folder of the source").arg(target);
    case Refusal::ScanNotCurrent: return Cli::tr("%1: the source changed during the scan").arg(source);
    case Refusal::EmptyBox: return Cli::tr("--box WxH is required");
    }
    // Also reached for any Refusal value the switch does not name.
    return {};
}

QString folderProblem(const Options& options)
{
    // Only the folders are checked here; admitScan's answer is worded by refusalText like any
    // other refusal.
    return refusalText(admitScan(options.source, options.target), options);
}

}  // namespace brevora::cli
