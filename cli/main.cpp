// brevora-cli: the engine's scan and run from a shell, without a window.

#include <QCoreApplication>
#include <QTimer>

#include <utility>

#include "options.h"
#include "output.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "run/admission.h"
#include "run/runcontroller.h"
#include "run/runestimate.h"
#include "runreporter.h"
#include "run/scancontroller.h"
#include "scanprinter.h"
#include "terminal.h"
#include "translations.h"

using namespace brevora;

namespace {

CopyPlan copyPlan(const cli::Options& options)
{
    return {options.target, options.copy};
}

/// The scan alone: what it found, and the estimate; nothing is written.
int scanOnly(const ScanReport& report, const RunLedger& ledger, const cli::Options& options)
{
    const ScanEstimate estimate = sampledEstimate(report, copyPlan(options), options.jobs, cli::stopRequested());
    const cli::ScanPrinter printer(report, ledger, options.json);
    // A stop while the sample was fitted stops the scan too.
    if (report.end == ScanReport::End::Stopped || cli::stopRequested().load()) {
        printer.printStopped(estimate);
        return cli::stopStatus();
    }
    printer.print(estimate);
    return cli::RunReporter::exitStatus(ledger);
}

/// The run over what the scan found, told as it goes; gives the exit status.
int run(RunPlan plan, cli::RunReporter& reporter, const cli::Options& options)
{
    if (const FsError e = makeTargetFolder(options.target, plan.sourceFolders.empty() ? QString() : plan.sourceFolders.front()))
        return cli::usageError(Cli::tr("%1: the target folder cannot be made (%2)").arg(platform::displayPath(options.target), e.reason()));

    bool stopped = false;
    RunController runner;
    runner.setWorkers(options.jobs);
    // The plan is handed over whole; the folder lines name these.
    reporter.follow(runner, plan.sourceFolders);
    QObject::connect(&runner, &RunController::finished, [&](const RunLedger& ledger) {
        reporter.end(ledger);
        QCoreApplication::exit(cli::RunReporter::exitStatus(ledger));
    });
    QObject::connect(&runner, &RunController::stopped, [&] {
        stopped = true;
        reporter.end(runner.ledger());
        QCoreApplication::exit(cli::stopStatus());
    });
    // The handler only sets a flag; the stop itself is asked for here, on the
    // run's own thread.
    QTimer signalCheck;
    QObject::connect(&signalCheck, &QTimer::timeout, [&] {
        if (cli::stopRequested().load() && !stopped) {
            signalCheck.stop();
            cli::err(Cli::tr("stopping once the images being written are whole; a second stop ends the program at once"));
            runner.requestStop();
        }
    });
    signalCheck.start(50);
    runner.start(std::move(plan));
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv)
{
    // Before any thread starts: the workers then share the heaps set up here.
    brevora::platform::prepareAllocator();
    QCoreApplication app(argc, argv);
    const brevora::Translations translations;
    cli::prepare();
    QCoreApplication::setApplicationName(QStringLiteral("brevora-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BREVORA_VERSION));

    const cli::CommandLine line = cli::parseCommandLine(QCoreApplication::arguments());
    if (line.kind == cli::CommandLine::Kind::Usage)
        return cli::usageError(line.text);
    if (line.kind == cli::CommandLine::Kind::Print) {
        cli::out(line.text);
        return 0;
    }
    const cli::Options& options = line.options;
    if (const QString problem = cli::folderProblem(options); !problem.isEmpty())
        return cli::usageError(problem);

    cli::catchStopSignals();
    cli::keepRunningWhenOutputCloses();

    const QString& source = options.source;
    const QString root = source.endsWith(platform::separator()) ? source : source + platform::separator();
    const CopyPlan copies = copyPlan(options);
    const ScanReport report = walkTree(root, copies, cli::stopRequested());
    if (report.end == ScanReport::End::SourceMissing)
        return cli::usageError(Cli::tr("%1: no such source folder").arg(platform::displayPath(source)));

    RunPlan plan = planFromScan(report, copies);
    // What a run would start from: the folders the scan could not read.
    RunLedger ledger(plan);
    cli::RunReporter reporter(options.json);
    reporter.nameScanProblems(ledger);
    if (report.end == ScanReport::End::Failed)
        return cli::usageError(Cli::tr("%1: the scan of the source could not finish").arg(platform::displayPath(source)));

    if (options.scanOnly)
        return scanOnly(report, ledger, options);
    if (report.end == ScanReport::End::Stopped) {
        // A script reading the JSON still gets a document, which says so.
        ledger.stop();
        if (options.json)
            reporter.printJson(ledger);
        return cli::stopStatus();
    }
    if (const QString refusal = cli::refusalText(admitRun(report, source, options.target, options.copy), options);
        !refusal.isEmpty())
        return cli::usageError(refusal);
    return run(std::move(plan), reporter, options);
}
