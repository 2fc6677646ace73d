#pragma once

#include <QDirIterator>

#include <gtest/gtest.h>

#include "cliprocess.h"

namespace brevora::testing {

/// The command-line program run to its end with these arguments.
inline Result runCli(const QStringList& args)
{
    // As another user the program is run from where that user can reach it.
    const Result result = runProgram(qEnvironmentVariable("BREVORA_CLI", QStringLiteral(BREVORA_CLI)), args);
    EXPECT_TRUE(result.finished);
    EXPECT_TRUE(result.normalExit);
    return result;
}

/// The program's temporaries left anywhere below a folder.
inline QStringList temporariesBelow(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral(".brevora-*.tmp")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

#ifndef _WIN32
/// The command-line program started with chosen files stalling.
inline void startStalling(QProcess& process, const QStringList& args, const char* variable, const QString& part)
{
    startStalling(process, QStringLiteral(BREVORA_CLI), QStringLiteral(BREVORA_STALL), args, variable, part);
}
#endif

}  // namespace brevora::testing
