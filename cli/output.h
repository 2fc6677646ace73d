#pragma once

#include <QCoreApplication>
#include <QJsonObject>
#include <QString>

/// The words only this program prints for a person, in one translation
/// context; what the window says too is in RunWords. Outside any namespace:
/// the catalogues know its words as "Cli".
class Cli {
    Q_DECLARE_TR_FUNCTIONS(Cli)
};

/// Where the command-line program's text goes: standard output for what was
/// asked, standard error for what went wrong.
namespace brevora::cli {

/// The exit status of a command line that cannot be acted on.
inline constexpr int kUsage = 2;

/// Writes to standard output until its reader goes away.
void out(const QString& text);
/// Writes one line to standard error, after the program's name.
void err(const QString& text);
/// Says what was wrong with the command line; gives kUsage.
int usageError(const QString& text);
/// Writes one JSON document on one line to standard output.
void printJson(const QJsonObject& object);

}  // namespace brevora::cli
