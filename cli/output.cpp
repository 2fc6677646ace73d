#include "output.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cstdio>

#include "terminal.h"

namespace brevora::cli {

namespace {

/// Writes to a stream until its reader goes away (a pipe into `head`); the
/// run goes on without it.
void writeTo(std::FILE* stream, bool& gone, const QString& text)
{
    if (!gone && !write(stream, text))
        gone = true;
}

bool g_outGone = false;
bool g_errGone = false;

}  // namespace

void out(const QString& text)
{
    writeTo(stdout, g_outGone, text);
}

void err(const QString& text)
{
    writeTo(stderr, g_errGone, QStringLiteral("brevora-cli: ") + text + u'\n');
}

int usageError(const QString& text)
{
    err(text);
    return kUsage;
}

void printJson(const QJsonObject& object)
{
    out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + u'\n');
}

}  // namespace brevora::cli
