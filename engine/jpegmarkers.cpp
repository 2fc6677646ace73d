#include "jpegmarkers.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <cstring>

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

/// The TIFF block inside an Exif segment ("Exif\0\0", then the TIFF header),
/// read and written in its own byte order. Offsets are from the TIFF header;
/// callers check them against size().
class TiffView {
public:
    explicit TiffView(QByteArray& block)
        : m_block(block)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(block.constData());
        if (block.size() < 14 || !block.startsWith(QByteArrayView("Exif\0\0", 6)))
            return;
        m_little = p[6] == 'I' && p[7] == 'I';
        m_valid = m_little || (p[6] == 'M' && p[7] == 'M');
    }
    bool valid() const { return m_valid; }
    quint64 size() const { return static_cast<quint64>(m_block.size() - 6); }
    unsigned word(quint64 at) const
    {
        const unsigned a = byte(at);
        const unsigned b = byte(at + 1);
        return m_little ? a | (b << 8) : (a << 8) | b;
    }
    quint64 dword(quint64 at) const
    {
        const quint64 a = word(at);
        const quint64 b = word(at + 2);
        return m_little ? a | (b << 16) : (a << 16) | b;
    }
    void setWord(quint64 at, unsigned value)
    {
        const char low = static_cast<char>(value & 0xFF);
        const char high = static_cast<char>((value >> 8) & 0xFF);
        m_block[static_cast<qsizetype>(6 + at)] = m_little ? low : high;
        m_block[static_cast<qsizetype>(6 + at + 1)] = m_little ? high : low;
    }
    void setDword(quint64 at, quint64 value)
    {
        const auto low = static_cast<unsigned>(value & 0xFFFF);
        const auto high = static_cast<unsigned>((value >> 16) & 0xFFFF);
        setWord(at, m_little ? low : high);
        setWord(at + 2, m_little ? high : low);
    }

private:
    unsigned byte(quint64 at) const { return static_cast<unsigned char>(m_block.constData()[6 + at]); }

    QByteArray& m_block;
    bool m_little = false;
    bool m_valid = false;
};

/// The TIFF tags this program reads or rewrites.
enum Tag : unsigned {
    kImageWidth = 0x0100,
    kImageLength = 0x0101,
    kOrientation = 0x0112,
    kThumbnailOffset = 0x0201,
    kThumbnailLength = 0x0202,
    kExifDirectory = 0x8769,
    kGpsDirectory = 0x8825,
    kPixelXDimension = 0xA002,
    kPixelYDimension = 0xA003,
    kInteroperabilityDirectory = 0xA005,
};

/// Bytes per value of the TIFF types 1 to 13.
constexpr quint64 kTypeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};

bool pointsToDirectory(unsigned tag)
{
    return tag == kExifDirectory || tag == kGpsDirectory || tag == kInteroperabilityDirectory;
}

/// The Orientation tag of an Exif block ("Exif\0\0" and a TIFF header), 1
/// when there is none.
int exifOrientation(QByteArray block)
{
    const TiffView tiff(block);
    if (!tiff.valid())
        return 1;
    const quint64 ifd = tiff.dword(4);
    if (ifd + 2 > tiff.size())
        return 1;
    const unsigned entries = tiff.word(ifd);
    for (unsigned i = 0; i < entries; ++i) {
        const quint64 at = ifd + 2 + 12ULL * i;
        if (at + 12 > tiff.size())
            return 1;
        if (tiff.word(at) == kOrientation && tiff.word(at + 2) == 3 && tiff.dword(at + 4) >= 1) {
            // Values past 8 are damage; the picture is shown as it is stored.
            const unsigned orientation = tiff.word(at + 8);
            return orientation >= 1 && orientation <= 8 ? static_cast<int>(orientation) : 1;
        }
    }
    return 1;
}

/// One directory of a TIFF block as found by walkExif.
struct Directory {
    quint64 offset = 0;
    bool first = false;   ///< IFD0, the main picture's
    bool second = false;  ///< IFD1 or after, the embedded thumbnail's
    bool location = false;  ///< the GPS directory
};

/// Walks every directory of an Exif block: IFD0 and the IFDs after it, and
/// the Exif, GPS and interoperability directories. False when one of them,
/// or a value one of their entries points at, lies outside the block, or
/// the directories loop. Maker notes are bytes to it.
bool walkExif(const TiffView& tiff, std::vector<Directory>& found)
{
    // A real block has five directories at most; more, or one seen twice, is a loop.
    constexpr std::size_t kMaxDirectories = 16;
    const quint64 size = tiff.size();
    std::vector<Directory> pending{{tiff.dword(4), true, false}};
    while (!pending.empty()) {
        const Directory directory = pending.back();
        pending.pop_back();
        const quint64 ifd = directory.offset;
        if (ifd < 8 || ifd + 2 > size || found.size() == kMaxDirectories
            || std::any_of(found.begin(), found.end(), [&](const Directory& d) { return d.offset == ifd; }))
            return false;
        found.push_back(directory);
        const quint64 entries = tiff.word(ifd);
        if (ifd + 2 + 12 * entries > size)
            return false;
        for (quint64 i = 0; i < entries; ++i) {
            const quint64 at = ifd + 2 + 12 * i;
            const unsigned tag = tiff.word(at);
            const unsigned type = tiff.word(at + 2);
            if (type < 1 || type > 13)
                return false;
            const quint64 bytes = tiff.dword(at + 4) * kTypeBytes[type];
            if (bytes > 4 && tiff.dword(at + 8) + bytes > size)
                return false;
            if (pointsToDirectory(tag))
                pending.push_back({tiff.dword(at + 8), false, false, tag == kGpsDirectory});
        }
        const quint64 next = ifd + 2 + 12 * entries;
        if (next + 4 <= size && tiff.dword(next) != 0)
            pending.push_back({tiff.dword(next), false, directory.first || directory.second});
    }
    return true;
}

/// Whether every directory of an Exif block, and every value its entries
/// point at, lies inside the block.
bool exifIsSound(QByteArray block)
{
    const TiffView tiff(block);
    std::vector<Directory> directories;
    return tiff.valid() && walkExif(tiff, directories);
}

/// Where a directory and the values it points at end.
quint64 directoryEnd(const TiffView& tiff, quint64 ifd)
{
    const quint64 entries = tiff.word(ifd);
    quint64 end = ifd + 2 + 12 * entries + 4;
    for (quint64 i = 0; i < entries; ++i) {
        const quint64 at = ifd + 2 + 12 * i;
        const quint64 bytes = tiff.dword(at + 4) * kTypeBytes[tiff.word(at + 2)];
        if (bytes > 4)
            end = std::max(end, tiff.dword(at + 8) + bytes);
    }
    return std::min(end, tiff.size());
}

/// Writes a SHORT or LONG value into an entry that holds one.
void setNumber(TiffView& tiff, quint64 entry, unsigned value)
{
    const unsigned type = tiff.word(entry + 2);
    if (tiff.dword(entry + 4) != 1)
        return;
    if (type == 3 && value <= 0xFFFF)
        tiff.setWord(entry + 8, value);
    else if (type == 4)
        tiff.setDword(entry + 8, value);
}

/// Parses a start-of-frame segment whose length is already read.
bool readFrame(Reader& in, int length, JpegFrame& frame)
{
    const int precision = in.next();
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

void appendWord(QByteArray& b, unsigned v)
{
    b.append(static_cast<char>(v & 0xFF)).append(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

QByteArray exifWithOrientation(int orientation)
{
    QByteArray b("Exif\0\0II*\0", 10);
    for (const unsigned word : {8u, 0u, 1u, 0x0112u, 3u, 1u, 0u, static_cast<unsigned>(orientation), 0u, 0u, 0u})
        appendWord(b, word);  // IFD0 at 8 with one SHORT entry, no next IFD
    return b;
}

/// Takes the entry of `tag` out of a directory, moving the later entries up;
/// gives the directory's entry count afterwards.
quint64 removeEntry(TiffView& tiff, QByteArray& block, quint64 ifd, unsigned tag)
{
    const quint64 entries = tiff.word(ifd);
    for (quint64 i = 0; i < entries; ++i) {
        const quint64 at = ifd + 2 + 12 * i;
        if (tiff.word(at) != tag)
            continue;
        const quint64 end = ifd + 2 + 12 * entries + 4;
        const auto from = static_cast<qsizetype>(6 + at);
        block.remove(from, 12);
        block.insert(static_cast<qsizetype>(6 + end - 12), QByteArray(12, '\0'));
        tiff.setWord(ifd, static_cast<unsigned>(entries - 1));
        return entries - 1;
    }
    return entries;
}

QByteArray exifForCopy(const QByteArray& exif, int width, int height, ExifKeeps keeps)
{
    QByteArray block = exif;
    TiffView tiff(block);
    std::vector<Directory> directories;
    if (!tiff.valid() || !walkExif(tiff, directories))
        return {};
    quint64 kept = 8;
    std::vector<std::pair<quint64, quint64>> dropped;
    for (const Directory& directory : directories) {
        const quint64 ifd = directory.offset;
        quint64 entries = tiff.word(ifd);
        if (directory.location && keeps == ExifKeeps::AllButLocation) {
            dropped.emplace_back(ifd, directoryEnd(tiff, ifd));
            continue;
        }
        if (directory.second) {
            dropped.emplace_back(ifd, directoryEnd(tiff, ifd));
            for (quint64 i = 0; i < entries; ++i) {
                const quint64 at = ifd + 2 + 12 * i;
                if (tiff.word(at) == kThumbnailOffset) {
                    const quint64 length = [&] {
                        for (quint64 j = 0; j < entries; ++j) {
                            if (tiff.word(ifd + 2 + 12 * j) == kThumbnailLength)
                                return tiff.dword(ifd + 2 + 12 * j + 8);
                        }
                        return quint64(0);
                    }();
                    const quint64 from = tiff.dword(at + 8);
                    dropped.emplace_back(std::min(from, tiff.size()), std::min(from + length, tiff.size()));
                }
            }
            continue;
        }
        kept = std::max(kept, directoryEnd(tiff, ifd));
        for (quint64 i = 0; i < entries; ++i) {
            const quint64 at = ifd + 2 + 12 * i;
            switch (tiff.word(at)) {
            case kOrientation:
                if (directory.first)
                    setNumber(tiff, at, 1);
                break;
            case kImageWidth:
            case kPixelXDimension:
                setNumber(tiff, at, static_cast<unsigned>(width));
                break;
            case kImageLength:
            case kPixelYDimension:
                setNumber(tiff, at, static_cast<unsigned>(height));
                break;
            default:
                break;
            }
        }
        if (directory.first && keeps == ExifKeeps::AllButLocation)
            entries = removeEntry(tiff, block, ifd, kGpsDirectory);
        // The thumbnail's directory hangs off the main one; the copy has none.
        const quint64 next = ifd + 2 + 12 * entries;
        if (directory.first && next + 4 <= tiff.size())
            tiff.setDword(next, 0);
    }
    // What only the thumbnail used is cut off, or blanked where the main
    // picture's values follow it, so no byte of the old preview survives.
    for (const auto& [from, to] : dropped) {
        for (quint64 at = from; at < std::min(to, kept); ++at)
            block[static_cast<qsizetype>(6 + at)] = '\0';
    }
    block.truncate(static_cast<qsizetype>(6 + kept));
    return block;
}

bool exifHasLocation(const QByteArray& exif)
{
    QByteArray block = exif;
    const TiffView tiff(block);
    std::vector<Directory> directories;
    if (!tiff.valid() || !walkExif(tiff, directories))
        return false;
    return std::any_of(directories.begin(), directories.end(), [](const Directory& d) { return d.location; });
}

namespace {

/// An ASCII value of an Exif entry, without its padding; empty when it says
/// nothing (blanks, or the zeros of an unset clock).
QByteArray asciiValue(const QByteArray& block, const TiffView& tiff, quint64 entry)
{
    if (tiff.word(entry + 2) != 2)
        return {};
    const quint64 count = tiff.dword(entry + 4);
    const quint64 at = count > 4 ? tiff.dword(entry + 8) : entry + 8;
    if (count > 4096 || at + count > tiff.size())
        return {};
    QByteArray value = block.mid(static_cast<qsizetype>(6 + at), static_cast<qsizetype>(count));
    if (const qsizetype end = value.indexOf('\0'); end >= 0)
        value.truncate(end);
    while (!value.isEmpty() && (value.endsWith('\0') || value.endsWith(' ')))
        value.chop(1);
    const bool blank = std::all_of(value.begin(), value.end(), [](char c) { return c == ' ' || c == ':' || c == '0'; });
    return blank ? QByteArray() : value;
}

}  // namespace

PhotoMarks photoMarks(const QByteArray& exif)
{
    QByteArray block = exif;
    const TiffView tiff(block);
    std::vector<Directory> directories;
    PhotoMarks marks;
    if (!tiff.valid() || !walkExif(tiff, directories))
        return marks;
    QByteArray subSeconds;
    for (const Directory& directory : directories) {
        if (directory.second || directory.location)
            continue;
        const quint64 entries = tiff.word(directory.offset);
        for (quint64 i = 0; i < entries; ++i) {
            const quint64 at = directory.offset + 2 + 12 * i;
            switch (tiff.word(at)) {
            case 0x9003:  // DateTimeOriginal
                marks.taken = asciiValue(block, tiff, at);
                break;
            case 0x9291:  // SubSecTimeOriginal
                subSeconds = asciiValue(block, tiff, at);
                break;
            case 0xA431:  // BodySerialNumber
            case 0xC62F:  // CameraSerialNumber, where a camera puts it in IFD0
                if (marks.serial.isEmpty())
                    marks.serial = asciiValue(block, tiff, at);
                break;
            case 0xA420:  // ImageUniqueID
                marks.uniqueId = asciiValue(block, tiff, at);
                break;
            default:
                break;
            }
        }
    }
    if (!marks.taken.isEmpty() && !subSeconds.isEmpty())
        marks.taken += '.' + subSeconds;
    return marks;
}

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
    const auto unreadable = [&frame] {
        frame.problem = QStringLiteral("not a readable JPEG");
        return frame;
    };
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
            if (count == 2 || count > 4) {
                frame.problem = QStringLiteral("not a readable JPEG (%1 colour components)").arg(count);
                return frame;
            }
            continue;
        }
        if (marker == 0xDA) {
            if (frame.marker == 0)
                return unreadable();
            if (frame.firstScanAt < 0)
                frame.firstScanAt = markerAt;
            if (++frame.scans > kMaxScans) {
                frame.problem = QStringLiteral("damaged or hostile: more than %1 scans").arg(kMaxScans);
                return frame;
            }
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
            if (frame.provenance.isEmpty() && block.startsWith(kProvenanceHeader))
                frame.provenance = block;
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
    if (frame.marker == 0xC3 || frame.marker == 0xC7 || frame.marker == 0xCB || frame.marker == 0xCF)
        frame.problem = QStringLiteral("not a readable JPEG (lossless JPEG is not supported)");
    return frame;
}

}  // namespace brevora
