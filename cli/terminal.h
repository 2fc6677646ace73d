#pragma once

#include <QByteArray>
#include <QString>

/// What the command-line program needs of the terminal it runs in; one file
/// per system.
namespace brevora::console {

/// Sets the terminal up for the program's text (UTF-8 on a Windows console).
void prepare();
/// The text as the bytes the terminal shows as that text.
QByteArray encode(const QString& text);
/// Whether standard output is a terminal.
bool isTerminal();
/// Columns of the terminal standard output goes to; 80 when unknown.
int width();
/// Calls `onStop` with the signal's number on an interrupt or a termination
/// (Ctrl-C, and on Windows closing the console as a termination). It must
/// only set lock-free flags.
void catchStop(void (*onStop)(int));

}  // namespace brevora::console
