#include "names.h"

#include <QDir>

namespace brevora::platform {

QChar separator()
{
    // Qt's own separator on every system: a path joined with the system's
    // would mix both on Windows, where Qt gives paths with '/'.
    return u'/';
}

QString displayPath(const QString& path)
{
    const auto escaped = [](unsigned value) {
        return QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("\\X"), QLatin1String("\\x"));
    };
    QString shown;
    shown.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        const bool pairedLow = i > 0 && QChar::isHighSurrogate(path.at(i - 1).unicode());
        if (c >= 0xDC80 && c <= 0xDCFF && !pairedLow)
            shown += escaped(c - 0xDC00u);
        else if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            shown += escaped(c);
        else if (QChar::category(c) == QChar::Separator_Line || QChar::category(c) == QChar::Separator_Paragraph)
            shown += QStringLiteral("\\u") + QString::number(c, 16).toUpper();
        else
            shown += QChar(c);
    }
    return shown;
}

}  // namespace brevora::platform
