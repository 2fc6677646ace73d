#pragma once

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#endif

namespace brevora::testing {

/// How a program run to its end went.
struct Result {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    /// It ended within the wait, and by itself rather than by a crash.
    bool finished = false;
    bool normalExit = false;
};

/// Runs a program with its arguments and waits for its end, far beyond any
/// run of a passing test.
inline Result runProgram(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    const bool finished = process.waitForFinished(120000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError(), finished,
            process.exitStatus() == QProcess::NormalExit};
}

/// The system's own number for a read the disk failed.
#ifdef _WIN32
constexpr int kReadFault = ERROR_IO_DEVICE;
#else
constexpr int kReadFault = EIO;
#endif

/// A path or a text of paths as a program shows it: with the system's
/// separators.
inline QString shown(const QString& text)
{
    return QDir::toNativeSeparators(text);
}

/// The most --jobs takes on this machine.
inline int jobsLimit()
{
    return 4 * std::max(1, QThread::idealThreadCount());
}

#ifndef _WIN32
/// Starts a program with the stall library `stall` loaded (see stall.cpp),
/// told by `variable` which files to stall on; its standard error is read.
inline void startStalling(QProcess& process, const QString& program, const QString& stall, const QStringList& args,
                          const char* variable, const QString& part)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), stall);
    environment.insert(QString::fromLatin1(variable), part);
    // A sanitized build wants its runtime first; the library brings none.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
    process.setProcessEnvironment(environment);
    process.setReadChannel(QProcess::StandardError);
    process.start(program, args);
}

/// Reads standard error until `mark` shows up in it; all read so far.
inline QByteArray waitOnErrorFor(QProcess& process, const QByteArray& mark)
{
    QByteArray err;
    while (!err.contains(mark)) {
        if (!process.waitForReadyRead(60000))
            break;
        err += process.readAllStandardError();
    }
    return err;
}

/// Reads standard error until a whole line has come or the program has
/// ended: what it says next, known as soon as it is said.
inline QByteArray waitForErrorLine(QProcess& process)
{
    QByteArray err;
    while (!err.contains('\n') && process.waitForReadyRead(60000))
        err += process.readAllStandardError();
    return err + process.readAllStandardError();
}
#endif

}  // namespace brevora::testing
