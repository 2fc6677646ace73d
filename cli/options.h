#pragma once

#include <QString>
#include <QStringList>

#include "image/copyspec.h"
#include "run/admission.h"

namespace brevora::cli {

/// Beyond a few images per core, more at once only adds open files, threads
/// and waits for memory.
inline constexpr int kJobsPerCore = 4;

/// The most images fitted at once that --jobs takes.
int maxJobs();

/// What the command line asks for, read and checked.
struct Options {
    QString source;  ///< absolute and clean, without a trailing separator
    QString target;  ///< likewise
    /// The box, the preset and what the copies keep of their originals' metadata.
    CopySpec copy;
    int jobs = 0;  ///< images fitted at once; 0 means one per core
    bool scanOnly = false;
    bool json = false;
};

/// What a command line comes to: options to act on, a text to print before
/// ending well (--help, --version), or why it cannot be acted on.
struct CommandLine {
    enum class Kind {
        Act,
        Print,
        Usage,
    };
    Kind kind = Kind::Usage;
    Options options;
    QString text;  ///< what to print for Print, the error for Usage
};

/// Reads the program's arguments (the program's name first). Looks at no
/// folder.
CommandLine parseCommandLine(const QStringList& arguments);

/// The words for why a scan or a run of `options` may not start; empty
/// when it may.
QString refusalText(const Admission& admission, const Options& options);

/// Why the folders asked for cannot be scanned (the source missing, not a
/// folder or unreadable, the target the source itself); empty when they can.
QString folderProblem(const Options& options);

}  // namespace brevora::cli
