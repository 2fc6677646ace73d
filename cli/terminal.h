#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdio>

/// What the command-line program needs of the terminal it runs in; one file
/// per system.
namespace brevora::cli {

/// Sets the streams up for the program's text (on Windows bytes written as
/// they are, no carriage return slipped in).
void prepare();
/// Writes the text to standard output or error and flushes it: to a console
/// as its own characters, elsewhere (a pipe, a file) as the bytes of the
/// system's text encoding. False once the writing failed.
bool write(std::FILE* stream, const QString& text);

/// The system's own ways of asking a program for its help besides --help
/// ("/?" on Windows).
QStringList helpArguments();

/// The first SIGINT (Ctrl-C) or SIGTERM asks for a stop; a second one ends
/// the program at once with its own status, for an image held by a share
/// that stopped answering.
/// Copies are put in place whole or not at all, and the temporary of one
/// cut short is cleared by the next run.
void catchStopSignals();
/// Set once a stop was asked for.
const std::atomic<bool>& stopRequested();
/// The exit status for a stop: 128 plus the signal's number.
int stopStatus();

/// A reader that goes away (a pipe into `head`) makes writes fail instead of
/// ending the program.
void keepRunningWhenOutputCloses();
/// Whether standard output is a terminal a person watches.
bool outputIsTerminal();
/// The terminal's width in characters; 80 when it cannot be told.
int terminalWidth();

}  // namespace brevora::cli
