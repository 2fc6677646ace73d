#include "image/jpegmarkers.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/metadata.h"

namespace brevora {

namespace {

constexpr qint64 kChunk = 64 * 1024;
constexpr double kCoefficientBytesPerBlock = 64 * 2;
constexpr double kBytesPerPixel = 4;

/// Reads a source in chunks, one byte at a time or skipping ahead.
class Reader {
public:
    explicit Reader(const ByteSource& source)
        : m_source(source)
        , m_buffer(static_cast<std::size_t>(kChunk), '\0')
    {
    }

    /// The next byte, or -1 at the end or on a read error.
    int next()
    {
        if (m_at == m_end && !fill())
            return -1;
        return static_cast<unsigned char>(m_buffer[static_cast<std::size_t>(m_at++)]);
    }

    bool skip(qint64 count)
    {
        const qint64 buffered = std::min(count, m_end - m_at);
        m_at += buffered;
        count -= buffered;
        if (count == 0)
            return true;
        m_offset += count;
        return m_offset <= m_source.size();
    }

    /// Moves past entropy-coded data to the byte after the next 0xFF that
    /// starts a marker; false at the end.
    bool skipToMarker()
    {
        for (;;) {
            if (m_at == m_end && !fill())
                return false;
            const char* from = m_buffer.data() + m_at;
            const void* found = std::memchr(from, 0xFF, static_cast<std::size_t>(m_end - m_at));
            if (!found) {
                m_at = m_end;
                continue;
            }
            m_at += static_cast<const char*>(found) - from + 1;
            int byte = next();
            while (byte == 0xFF)
                byte = next();
            if (byte < 0)
                return false;
            if (byte == 0x00 || (byte >= 0xD0 && byte <= 0xD7))
                continue;  // a stuffed byte or a restart marker: still picture data
            m_pendingMarker = byte;
            return true;
        }
    }

    bool hasPendingMarker() const { return m_pendingMarker >= 0; }

    /// Offset in the source of the next byte.
    qint64 position() const { return m_offset - (m_end - m_at); }

    /// A marker found by skipToMarker, taken once.
    int takePendingMarker()
    {
        const int marker = m_pendingMarker;
        m_pendingMarker = -1;
        return marker;
    }

private:
    bool fill()
    {
        const qint64 got = m_source.readAt(m_offset, m_buffer.data(), kChunk);
        if (got <= 0)
            return false;
        m_offset += got;
        m_at = 0;
        m_end = got;
        return true;
    }

    const ByteSource& m_source;
    std::vector<char> m_buffer;
    qint64 m_offset = 0;  ///< of the byte after the buffer
    qint64 m_at = 0;
    qint64 m_end = 0;
    int m_pendingMarker = -1;
};

bool isStartOfFrame(int marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

int readWord(Reader& in)
{
    const int high = in.next();
    const int low = in.next();
    return high < 0 || low < 0 ? -1 : (high << 8) | low;
}

/// Parses a start-of-frame segment whose length is already read.
bool readFrame(Reader& in, int length, JpegFrame& frame)
{
    const int precision = in.next();
    frame.precision = precision;
    frame.height = readWord(in);
    frame.width = readWord(in);
    const int count = in.next();
    if (precision < 0 || frame.height < 0 || frame.width < 0 || count <= 0 || length != 8 + 3 * count)
        return false;
    for (int i = 0; i < count; ++i) {
        in.next();  // component id
        const int sampling = in.next();
        in.next();  // quantisation table
        const JpegComponent component{sampling >> 4, sampling & 0x0F};
        if (sampling < 0 || component.horizontal < 1 || component.horizontal > 4 || component.vertical < 1
            || component.vertical > 4)
            return false;
        frame.components.push_back(component);
    }
    return true;
}

}  // namespace

QByteArray hashBytes(const ByteSource& source, qint64 from, qint64 to)
{
    // Guards against accidents, not forgers: whoever can write a file can
    // write the record beside it too. So the fastest hash Qt has will do.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const qint64 end = to < 0 ? source.size() : std::min(to, source.size());
    std::vector<char> buffer(static_cast<std::size_t>(kChunk));
    for (qint64 at = std::max<qint64>(from, 0); at < end;) {
        const qint64 got = source.readAt(at, buffer.data(), std::min(kChunk, end - at));
        if (got <= 0)
            return {};
        hash.addData(QByteArrayView(buffer.data(), got));
        at += got;
    }
    return hash.result().toHex();
}

QByteArray hashBytesExcept(const ByteSource& source, qint64 skipFrom, qint64 skipTo)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    std::vector<char> buffer(static_cast<std::size_t>(kChunk));
    const auto add = [&](qint64 from, qint64 to) {
        for (qint64 at = std::max<qint64>(from, 0); at < to;) {
            const qint64 got = source.readAt(at, buffer.data(), std::min(kChunk, to - at));
            if (got <= 0)
                return false;
            hash.addData(QByteArrayView(buffer.data(), got));
            at += got;
        }
        return true;
    };
    const qint64 end = source.size();
    if (!add(0, std::min(skipFrom, end)) || !add(std::max<qint64>(skipTo, 0), end))
        return {};
    return hash.result().toHex();
}

std::vector<JpegSegment> headerSegments(const ByteSource& source)
{
    std::vector<JpegSegment> segments;
    Reader in(source);
    if (in.next() != 0xFF || in.next() != 0xD8)
        return segments;
    for (;;) {
        if (in.next() != 0xFF)
            return segments;
        const int marker = in.next();
        if (marker < 0 || marker == 0xDA || marker == 0xD9 || marker == 0xFF || marker == 0x00)
            return segments;
        const int length = readWord(in);
        if (length < 2)
            return segments;
        JpegSegment segment{marker, QByteArray()};
        segment.bytes.reserve(length + 2);
        segment.bytes.append('\xFF').append(static_cast<char>(marker));
        segment.bytes.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF));
        for (int i = 0; i < length - 2; ++i) {
            const int byte = in.next();
            if (byte < 0)
                return segments;
            segment.bytes.append(static_cast<char>(byte));
        }
        segments.push_back(std::move(segment));
    }
}

bool isPartialHeader(const ByteSource& source)
{
    Reader in(source);
    const int first = in.next();
    if (first < 0)
        return source.size() == 0;
    if (first != 0xFF)
        return false;
    const int second = in.next();
    if (second < 0)
        return true;
    if (second != 0xD8)
        return false;
    for (;;) {
        int byte = in.next();
        if (byte < 0)
            return true;
        if (byte != 0xFF)
            return false;
        while (byte == 0xFF)
            byte = in.next();
        if (byte < 0)
            return true;
        // Picture data, an end or a second start: more than a header.
        if (byte == 0xDA || byte == 0xD9 || byte == 0xD8 || byte == 0x00)
            return false;
        if ((byte >= 0xD0 && byte <= 0xD7) || byte == 0x01)
            continue;
        const int high = in.next();
        const int low = in.next();
        if (high < 0 || low < 0)
            return true;
        const int length = (high << 8) | low;
        if (length < 2)
            return false;
        const qint64 rest = length - 2;
        if (in.position() + rest > source.size())
            return true;
        in.skip(rest);
    }
}

QByteArray withComment(const QByteArray& jpeg, const QByteArray& comment)
{
    if (jpeg.size() < 4 || comment.size() > 0xFFFF - 2)
        return jpeg;
    const auto byteAt = [&](qsizetype at) { return static_cast<unsigned char>(jpeg[at]); };
    qsizetype at = 2;
    bool exifPassed = false;
    while (at + 4 <= jpeg.size() && byteAt(at) == 0xFF) {
        const int marker = byteAt(at + 1);
        const qsizetype length = (byteAt(at + 2) << 8) | byteAt(at + 3);
        const bool exif = marker == 0xE1 && !exifPassed && jpeg.mid(at + 4, 6) == QByteArrayView("Exif\0\0", 6);
        if (marker != 0xE0 && !exif)
            break;
        exifPassed = exifPassed || exif;
        at += 2 + length;
    }
    QByteArray segment("\xFF\xFE", 2);
    const auto length = static_cast<unsigned>(comment.size() + 2);
    segment.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF)).append(comment);
    return QByteArray(jpeg).insert(std::min(at, jpeg.size()), segment);
}

qint64 MemorySource::readAt(qint64 offset, char* data, qint64 size) const
{
    if (offset < 0 || offset >= m_bytes.size())
        return 0;
    const qint64 count = std::min(size, m_bytes.size() - offset);
    std::memcpy(data, m_bytes.data() + offset, static_cast<std::size_t>(count));
    return count;
}

qint64 FileSource::readAt(qint64 offset, char* data, qint64 size) const
{
    const qint64 got = m_file.readAt(offset, data, size);
    if (got < 0 && !m_error) {
        const int system = platform::lastSystemError();
        m_error = system != 0 ? FsError::fromSystem(system, {}) : FsError(FsError::Kind::Io, {});
    }
    return got;
}

double JpegFrame::blocks() const
{
    int maxH = 1;
    int maxV = 1;
    for (const JpegComponent& c : components) {
        maxH = std::max(maxH, c.horizontal);
        maxV = std::max(maxV, c.vertical);
    }
    double total = 0;
    for (const JpegComponent& c : components) {
        const double blocksWide = std::ceil(std::ceil(static_cast<double>(width) * c.horizontal / maxH) / 8);
        const double blocksHigh = std::ceil(std::ceil(static_cast<double>(height) * c.vertical / maxV) / 8);
        // The decoder keeps whole rows of blocks of its sampling height.
        total += blocksWide * std::ceil(blocksHigh / c.vertical) * c.vertical;
    }
    return total;
}

double JpegFrame::decodeBytes(int denominator) const
{
    const double scaledWidth = std::ceil(static_cast<double>(width) / denominator);
    // The decoder's row buffers (up to 16 rows of every component, with
    // upsampling room); rows go on to the resampler as they come, so the
    // decoded picture is never held whole.
    double bytes = scaledWidth * 16 * kBytesPerPixel * static_cast<double>(std::max<std::size_t>(components.size(), 1)) * 2;
    if (buffered())
        bytes += blocks() * kCoefficientBytesPerBlock;
    // Kept by the decoder, then copied into the copy's markers.
    return bytes + 3 * keptSegmentBytes;
}

JpegFrame readJpegMarkers(const ByteSource& source, MarkerDepth depth)
{
    JpegFrame frame;
    const auto refused = [&frame](Outcome kind, FaultDetail detail = {}) {
        frame.problem = {kind, detail, {}};
        return frame;
    };
    const auto unreadable = [&refused] { return refused(Outcome::NotDecodable); };
    Reader in(source);
    bool exifSeen = false;
    if (in.next() != 0xFF || in.next() != 0xD8)
        return unreadable();

    for (;;) {
        // Stray bytes where a marker belongs are passed over, as the decoder
        // itself does.
        if (!in.hasPendingMarker() && !in.skipToMarker())
            break;
        const qint64 markerAt = in.position() - 1;
        const int marker = in.takePendingMarker();
        if (marker == 0xD9) {
            frame.complete = true;
            break;
        }
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;  // no length follows
        if (marker == 0xD8 || marker == 0x00)
            return unreadable();
        // Reserved markers (RES, DHP, EXP, JPGn): the image library lets the
        // decoder report them and read on from the byte after, so their
        // "length" is not skipped; a segment behind it is read as the decoder
        // reads it.
        if (marker < 0xC0 || marker == 0xDE || marker == 0xDF || (marker >= 0xF0 && marker <= 0xFD))
            continue;
        const int length = readWord(in);
        if (length < 0)
            break;
        if (length < 2) {
            // libjpeg takes an application segment, a comment or a line count
            // this short as empty and reads on; any other is broken.
            if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE || marker == 0xDC)
                continue;
            return unreadable();
        }
        if (isStartOfFrame(marker)) {
            if (frame.marker != 0)
                return unreadable();  // two frames: the decoder refuses them too
            frame.marker = marker;
            if (!readFrame(in, length, frame))
                return unreadable();
            // Grey, colour and CMYK pictures have 1, 3 and 4 components; the
            // image library makes false colours of 2 and fails on more.
            const std::size_t count = frame.components.size();
            if (count == 2 || count > 4)
                return refused(Outcome::Unsupported, {FaultDetail::Cause::ColourComponents, static_cast<int>(count)});
            continue;
        }
        if (marker == 0xDA) {
            if (frame.marker == 0)
                return unreadable();
            if (frame.firstScanAt < 0)
                frame.firstScanAt = markerAt;
            // Legal, but each scan is a pass over the whole picture: a limit
            // of cost, as the decoder's own count of them is.
            if (++frame.scans > kMaxScans)
                return refused(Outcome::TooLarge, {FaultDetail::Cause::ScanCount, kMaxScans});
            const int count = in.next();
            if (frame.scans == 1)
                frame.firstScanComponents = std::max(count, 0);
            if (depth == MarkerDepth::Headers)
                break;
            if (!in.skip(length - 3) || !in.skipToMarker())
                break;
            continue;
        }
        if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE)
            frame.keptSegmentBytes += length;
        const auto segment = [&] {
            QByteArray block;
            block.reserve(length - 2);
            for (int i = 0; i < length - 2; ++i) {
                const int byte = in.next();
                if (byte < 0)
                    break;
                block.append(static_cast<char>(byte));
            }
            return block;
        };
        if (marker == 0xFE) {
            const QByteArray block = segment();
            if (frame.provenance.isEmpty() && block.startsWith(kProvenanceHeader)) {
                frame.provenance = block;
                frame.provenanceAt = markerAt - 1;
                frame.provenanceEnd = markerAt + 1 + block.size() + 2;
            }
            continue;
        }
        if (marker == 0xE1) {
            const QByteArray block = segment();
            if (block.startsWith(QByteArrayView("Exif\0\0", 6))) {
                frame.exifMarkers.push_back(markerAt);
                if (!exifSeen) {
                    exifSeen = true;
                    frame.orientation = exifOrientation(block);
                    if (exifIsSound(block))
                        frame.exif = block;
                }
            }
            continue;
        }
        if (!in.skip(length - 2))
            break;
    }

    if (frame.marker == 0 || frame.width == 0 || frame.height == 0)
        return unreadable();
    // Sound JPEGs, of kinds the image library is not built to decode.
    if (frame.marker == 0xC3 || frame.marker == 0xC7 || frame.marker == 0xCB || frame.marker == 0xCF)
        return refused(Outcome::Unsupported, {FaultDetail::Cause::Lossless});
    if (frame.precision != 8)
        return refused(Outcome::Unsupported, {FaultDetail::Cause::SamplePrecision, frame.precision});
    return frame;
}

}  // namespace brevora
