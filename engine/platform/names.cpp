#include "platform/names.h"

#include <QDir>
#include <QStringDecoder>

#include <algorithm>

namespace brevora::platform {

// The same escapes on every system: Windows names are UTF-16 already and
// never arrive as bytes, but a copy's record keeps the name as bytes, and
// those must be the same whichever system wrote the copy.

QString decodeName(const QByteArray& bytes)
{
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = strict(bytes);
    if (!strict.hasError())
        return text;
    // Decode what is valid; keep each other byte as its escape.
    text.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned lead = p[i];
        const int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool ok = length > 0 && i + length <= n;
        for (int k = 1; ok && k < length; ++k) {
            ok = (p[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if (ok && length == 3)
            ok = code >= 0x800 && (code < 0xD800 || code > 0xDFFF);
        if (ok && length == 4)
            ok = code >= 0x10000 && code <= 0x10FFFF;
        if (!ok) {
            text += QChar(static_cast<char16_t>(0xDC00 + lead));
            ++i;
            continue;
        }
        text += QString::fromUcs4(&code, 1);
        i += length;
    }
    return text;
}

QByteArray encodeName(const QString& path)
{
    const bool escaped = std::any_of(path.begin(), path.end(), [](QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; });
    if (!escaped)
        return path.toUtf8();
    QByteArray bytes;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < path.size() && QChar::isLowSurrogate(path.at(i + 1).unicode())) {
            bytes += path.mid(i, 2).toUtf8();
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            bytes += static_cast<char>(c - 0xDC00);
        } else {
            bytes += QString(QChar(c)).toUtf8();
        }
    }
    return bytes;
}

QChar separator()
{
    // Qt's own separator on every system: a path joined with the system's
    // would mix both on Windows, where Qt gives paths with '/'.
    return u'/';
}

namespace {

/// The controls that turn the direction of the text after them: a name could
/// show a line of a report backwards, or hide what it ends with.
bool isDirectionControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

}  // namespace

QString displayPath(const QString& path)
{
    // Paths are held with Qt's separator; a person on Windows reads them with
    // the system's own.
    const QString native = QDir::toNativeSeparators(path);
    const auto escaped = [](unsigned value) {
        return QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("\\X"), QLatin1String("\\x"));
    };
    QString shown;
    shown.reserve(native.size());
    for (qsizetype i = 0; i < native.size(); ++i) {
        const char16_t c = native.at(i).unicode();
        const bool pairedLow = i > 0 && QChar::isHighSurrogate(native.at(i - 1).unicode());
        if (c >= 0xDC80 && c <= 0xDCFF && !pairedLow)
            shown += escaped(c - 0xDC00u);
        else if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            shown += escaped(c);
        else if (QChar::category(c) == QChar::Separator_Line || QChar::category(c) == QChar::Separator_Paragraph
                 || isDirectionControl(c))
            shown += QStringLiteral("\\u") + QStringLiteral("%1").arg(static_cast<unsigned>(c), 4, 16, QLatin1Char('0')).toUpper();
        else
            shown += QChar(c);
    }
    return shown;
}

}  // namespace brevora::platform
