/*
 * Turns the raw bytes of a file name into a QString and back, so that a name which is not valid
 * UTF-8 still survives the round trip. Decoding tries strict UTF-8 first. When that fails, each
 * byte that cannot start a valid sequence becomes a lone low surrogate, 0xDC00 plus the byte.
 * Since ASCII always decodes, these escapes fall in U+DC80..U+DCFF. encodeName turns exactly that
 * range back into the original bytes, and displayPath shows them as \x escapes.
 */
#include "names.h"

#include <QStringDecoder>

#include <algorithm>

namespace brevora::platform {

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
        // Sequence length comes from the lead byte. Continuation bytes, C0, C1 and F5 and above
        // give 0 and are escaped. A lone Latin-1 0xE9 followed by ASCII fails the continuation
        // check and becomes U+DCE9.
        const int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool ok = length > 0 && i + length <= n;
        for (int k = 1; ok && k < length; ++k) {
            ok = (p[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // Rejects overlong three-byte forms and encoded surrogates, which could otherwise collide
        // with the escapes. The C2 lower bound already rules out overlong two-byte forms.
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
    // Without any escape character, plain UTF-8 is exact.
    const bool escaped = std::any_of(path.begin(), path.end(), [](QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; });
    if (!escaped)
        return path.toUtf8();
    QByteArray bytes;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        // A surrogate pair is encoded as one four-byte sequence; encoding each half alone would
        // not give the character's bytes.
        if (QChar::isHighSurrogate(c) && i + 1 < path.size() && QChar::isLowSurrogate(path.at(i + 1).unicode())) {
            bytes += path.mid(i, 2).toUtf8();
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            // Restores the escaped byte, so U+DCE9 gives back 0xE9.
            bytes += static_cast<char>(c - 0xDC00);
        } else {
            bytes += QString(QChar(c)).toUtf8();
        }
    }
    return bytes;
}

}  // namespace brevora::platform
