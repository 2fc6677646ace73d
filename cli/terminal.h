#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

/// What the command-line program needs of the terminal it runs in; one file
/// per system.
namespace brevora::cli {

/// Sets the terminal up for the program's text (UTF-8 on a Windows console,
/// bytes written as they are).
void prepare();
/// The text as the bytes the terminal shows as that text.
QByteArray encode(const QString& text);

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
