#include "image/metadata.h"

#include <QCryptographicHash>
#include <QHash>
#include <QList>

#include <algorithm>
#include <array>
#include <set>

namespace brevora {

namespace {

/// The three bytes every JPEG starts with: a value holding them holds a
/// picture, whatever its tag or property says.
constexpr QByteArrayView kJpegStart("\xFF\xD8\xFF", 3);

bool holdsJpeg(QByteArrayView bytes)
{
    return bytes.contains(kJpegStart);
}

// ---------------------------------------------------------------------------
// Exif

/// The TIFF block inside an Exif segment ("Exif\0\0", then the TIFF header),
/// read in its own byte order. Offsets are from the TIFF header; callers
/// check them against size().
class TiffReader {
public:
    explicit TiffReader(const QByteArray& block)
        : m_block(block)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(block.constData());
        if (block.size() < 14 || !block.startsWith(QByteArrayView("Exif\0\0", 6)))
            return;
        m_little = p[6] == 'I' && p[7] == 'I';
        m_valid = m_little || (p[6] == 'M' && p[7] == 'M');
    }
    bool valid() const { return m_valid; }
    bool little() const { return m_little; }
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
    QByteArrayView bytes(quint64 at, quint64 count) const
    {
        return QByteArrayView(m_block).sliced(static_cast<qsizetype>(6 + at), static_cast<qsizetype>(count));
    }

private:
    unsigned byte(quint64 at) const { return static_cast<unsigned char>(m_block.constData()[6 + at]); }

    const QByteArray& m_block;
    bool m_little = false;
    bool m_valid = false;
};

/// A TIFF block being written in one byte order; offsets are from its start.
class TiffWriter {
public:
    explicit TiffWriter(bool little)
        : m_little(little)
    {
    }
    quint64 size() const { return static_cast<quint64>(m_bytes.size()); }
    const QByteArray& bytes() const { return m_bytes; }
    void append(QByteArrayView bytes) { m_bytes.append(bytes); }
    void put(quint64 at, QByteArrayView bytes)
    {
        std::copy(bytes.begin(), bytes.end(), m_bytes.begin() + static_cast<qsizetype>(at));
    }
    void appendWord(unsigned value)
    {
        m_bytes.append(QByteArray(2, '\0'));
        setWord(size() - 2, value);
    }
    void appendDword(quint64 value)
    {
        m_bytes.append(QByteArray(4, '\0'));
        setDword(size() - 4, value);
    }
    /// TIFF wants every directory and value on a word boundary.
    void align()
    {
        if (m_bytes.size() % 2 != 0)
            m_bytes.append('\0');
    }
    void setWord(quint64 at, unsigned value)
    {
        const char low = static_cast<char>(value & 0xFF);
        const char high = static_cast<char>((value >> 8) & 0xFF);
        m_bytes[static_cast<qsizetype>(at)] = m_little ? low : high;
        m_bytes[static_cast<qsizetype>(at + 1)] = m_little ? high : low;
    }
    void setDword(quint64 at, quint64 value)
    {
        const auto low = static_cast<unsigned>(value & 0xFFFF);
        const auto high = static_cast<unsigned>((value >> 16) & 0xFFFF);
        setWord(at, m_little ? low : high);
        setWord(at + 2, m_little ? high : low);
    }

private:
    QByteArray m_bytes;
    bool m_little;
};

/// The TIFF tags this program reads, rewrites or leaves behind.
enum Tag : unsigned {
    kImageWidth = 0x0100,
    kImageLength = 0x0101,
    kStripOffsets = 0x0111,
    kOrientation = 0x0112,
    kStripByteCounts = 0x0117,
    kTileOffsets = 0x0144,
    kTileByteCounts = 0x0145,
    kSubDirectories = 0x014A,
    kThumbnailOffset = 0x0201,
    kThumbnailLength = 0x0202,
    kXmpPacket = 0x02BC,
    kIptc = 0x83BB,
    kPhotoshopResources = 0x8649,
    kExifDirectory = 0x8769,
    kColourProfile = 0x8773,
    kGpsDirectory = 0x8825,
    kMakerNote = 0x927C,
    kPixelXDimension = 0xA002,
    kPixelYDimension = 0xA003,
    kInteroperabilityDirectory = 0xA005,
    kDngPrivateData = 0xC634,
    kPadding = 0xEA1C,
    kMakerNoteOffset = 0xEA1D,
};

/// The TIFF type of an entry that points at a directory.
constexpr unsigned kTypeDirectory = 13;

/// Bytes per value of the TIFF types 1 to 13.
constexpr quint64 kTypeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};

bool pointsToDirectory(unsigned tag)
{
    return tag == kExifDirectory || tag == kGpsDirectory || tag == kInteroperabilityDirectory;
}

/// Entries no copy carries: they hold or point at pictures (strips, tiles,
/// the thumbnail, further images), at the camera maker's private data,
/// which holds previews and offsets into the original's block, or at
/// metadata of other kinds that the copy carries in its own segments,
/// edited there.
bool leftBehind(unsigned tag)
{
    switch (tag) {
    case kStripOffsets:
    case kStripByteCounts:
    case kTileOffsets:
    case kTileByteCounts:
    case kSubDirectories:
    case kThumbnailOffset:
    case kThumbnailLength:
    case kXmpPacket:
    case kIptc:
    case kPhotoshopResources:
    case kColourProfile:
    case kMakerNote:
    case kDngPrivateData:
    case kPadding:
    case kMakerNoteOffset:
        return true;
    default:
        return false;
    }
}

/// Which directory of a TIFF block an entry sits in: the same tag number
/// means different things in each (1 and 2 are GPS references in one and
/// interoperability fields in another).
enum class DirectoryKind { Main, Exif, Gps, Interoperability };

DirectoryKind kindPointedTo(unsigned tag)
{
    return tag == kExifDirectory ? DirectoryKind::Exif
        : tag == kGpsDirectory   ? DirectoryKind::Gps
                                 : DirectoryKind::Interoperability;
}

/// How a tag kept without place is checked before it is copied.
enum class Allowed {
    No,
    Number,  ///< a few numbers, nothing more
    Text,    ///< words in 8-bit characters (ASCII, or UTF-8 as some cameras write)
    Wide,    ///< words in UCS-2, little-endian (the Windows XP tags)
    Comment, ///< UserComment: an 8-byte character code, then words
};

/// The tags known to say nothing about where the picture was taken: how it
/// was taken, by whom and with what, when, and how it is stored. Everything
/// else, the unknown and the private included, stays behind when places do.
Allowed allowedWithoutPlace(DirectoryKind kind, unsigned tag)
{
    switch (kind) {
    case DirectoryKind::Main:
        switch (tag) {
        case 0x0100: case 0x0101: case 0x0102: case 0x0103: case 0x0106: case 0x0112: case 0x0115:
        case 0x011A: case 0x011B: case 0x011C: case 0x0128: case 0x013E: case 0x013F: case 0x0211:
        case 0x0212: case 0x0213: case 0x0214: case 0x4746: case 0x4749: case kExifDirectory:
            return Allowed::Number;
        case 0x010E: case 0x010F: case 0x0110: case 0x0131: case 0x0132: case 0x013B: case 0x8298:
        case 0xC62F:
            return Allowed::Text;
        case 0x9C9B: case 0x9C9C: case 0x9C9D: case 0x9C9E: case 0x9C9F:
            return Allowed::Wide;
        default:
            return Allowed::No;
        }
    case DirectoryKind::Exif:
        switch (tag) {
        case 0x829A: case 0x829D: case 0x8822: case 0x8827: case 0x8830: case 0x8831: case 0x8832:
        case 0x8833: case 0x9000: case 0x9101: case 0x9102: case 0x9201: case 0x9202: case 0x9203:
        case 0x9204: case 0x9205: case 0x9206: case 0x9207: case 0x9208: case 0x9209: case 0x920A:
        case 0x9214: case 0x9400: case 0x9401: case 0x9404: case 0x9405: case 0xA000: case 0xA001:
        case 0xA002: case 0xA003: case kInteroperabilityDirectory: case 0xA20B: case 0xA20E: case 0xA20F:
        case 0xA210: case 0xA214: case 0xA215: case 0xA217: case 0xA300: case 0xA301: case 0xA401:
        case 0xA402: case 0xA403: case 0xA404: case 0xA405: case 0xA406: case 0xA407: case 0xA408:
        case 0xA409: case 0xA40A: case 0xA40C: case 0xA432: case 0xA460: case 0xA500:
            return Allowed::Number;
        case 0x8824: case 0x9003: case 0x9004: case 0x9010: case 0x9011: case 0x9012: case 0x9290:
        case 0x9291: case 0x9292: case 0xA420: case 0xA430: case 0xA431: case 0xA433: case 0xA434:
        case 0xA435: case 0xA436: case 0xA437: case 0xA438: case 0xA439: case 0xA43A: case 0xA43B:
        case 0xA43C:
            return Allowed::Text;
        case 0x9286:
            return Allowed::Comment;
        default:
            return Allowed::No;
        }
    case DirectoryKind::Interoperability:
        switch (tag) {
        case 0x0001:
            return Allowed::Text;
        case 0x0002: case 0x1001: case 0x1002:
            return Allowed::Number;
        default:
            return Allowed::No;
        }
    case DirectoryKind::Gps:
        return Allowed::No;
    }
    return Allowed::No;
}

/// More numbers than any tag of the list holds (ReferenceBlackWhite has six):
/// a longer array is room for something else.
constexpr quint64 kMaxAllowedNumbers = 8;

/// Whether bytes read as words: no control characters but tabs and line
/// ends, and nothing after the terminating zeros.
bool isText(QByteArrayView bytes)
{
    qsizetype end = bytes.size();
    while (end > 0 && bytes[end - 1] == '\0')
        --end;
    return std::all_of(bytes.begin(), bytes.begin() + end, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 || u == '\t' || u == '\n' || u == '\r';
    });
}

/// The same for UCS-2 in the given byte order.
bool isWideText(QByteArrayView bytes, bool little)
{
    if (bytes.size() % 2 != 0)
        return false;
    qsizetype end = bytes.size();
    while (end >= 2 && bytes[end - 1] == '\0' && bytes[end - 2] == '\0')
        end -= 2;
    for (qsizetype i = 0; i < end; i += 2) {
        const unsigned a = static_cast<unsigned char>(bytes[i]);
        const unsigned b = static_cast<unsigned char>(bytes[i + 1]);
        const unsigned unit = little ? a | (b << 8) : (a << 8) | b;
        if (unit < 0x20 && unit != '\t' && unit != '\n' && unit != '\r')
            return false;
    }
    return true;
}

/// Whether a value of a tag kept without place is what the tag holds and
/// nothing more: a GPS directory could hide as the bytes of a comment.
bool allowedValue(Allowed allowed, unsigned type, quint64 count, QByteArrayView value, bool little)
{
    const bool textType = type == 1 || type == 2 || type == 7;
    switch (allowed) {
    case Allowed::No:
        return false;
    case Allowed::Number:
        return count <= kMaxAllowedNumbers;
    case Allowed::Text:
        return textType && isText(value);
    case Allowed::Wide:
        return type == 1 && isWideText(value, true);
    case Allowed::Comment: {
        if (type != 7 || value.size() < 8)
            return false;
        const QByteArrayView code = value.first(8);
        const QByteArrayView words = value.sliced(8);
        return code == QByteArrayView("UNICODE\0", 8) ? isWideText(words, little) : isText(words);
    }
    }
    return false;
}

/// The byte-order marks a TIFF block starts with: a value holding one holds
/// a structure of its own (a GPS directory could hide in it).
constexpr QByteArrayView kTiffIntel("II*\0", 4);
constexpr QByteArrayView kTiffMotorola("MM\0*", 4);

bool holdsTiff(QByteArrayView bytes)
{
    return bytes.contains(kTiffIntel) || bytes.contains(kTiffMotorola);
}

/// One directory of a TIFF block as found by walkExif.
struct Directory {
    quint64 offset = 0;
    bool first = false;     ///< IFD0, the main picture's
    bool second = false;    ///< IFD1 or after, the embedded thumbnail's
    bool location = false;  ///< the GPS directory
};

/// Walks every directory of an Exif block: IFD0 and the IFDs after it, and
/// the Exif, GPS and interoperability directories. False when one of them,
/// or a value one of their entries points at, lies outside the block, or
/// the directories loop. Maker notes are bytes to it.
bool walkExif(const TiffReader& tiff, std::vector<Directory>& found)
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

/// What a copy's Exif is built with.
/// Bytes of the copy written for one entry of the original: its record or
/// its value stored apart.
struct WrittenFor {
    quint64 begin = 0;
    quint64 end = 0;
    quint64 entry = 0;  ///< where the entry lies in the original
    bool pointer = false;
};

struct ExifEdit {
    unsigned width = 0;
    unsigned height = 0;
    MetadataKeeps keeps = MetadataKeeps::All;
    /// Entries of the original left out whatever they hold.
    const std::set<quint64>* leftOut = nullptr;
    /// Where each kept entry's bytes went.
    std::vector<WrittenFor>* written = nullptr;
};

/// Writes a SHORT or LONG value into a written entry that holds one.
void setNumber(TiffWriter& out, quint64 entry, unsigned type, quint64 count, unsigned value)
{
    if (count != 1)
        return;
    if (type == 3 && value <= 0xFFFF)
        out.setWord(entry + 8, value);
    else if (type == 4)
        out.setDword(entry + 8, value);
}

/// One entry of the original that the copy keeps.
struct KeptEntry {
    unsigned tag = 0;
    quint64 at = 0;  ///< in the original
};

/// Copies the directory at `ifd` of the original, with the entries the copy
/// keeps and their values, to the end of `out`, followed by the directories
/// it points at; gives where it was written. The original was walked sound,
/// so every offset followed lies inside it and none loops.
quint64 copyDirectory(const TiffReader& in, quint64 ifd, DirectoryKind kind, const ExifEdit& edit, TiffWriter& out)
{
    std::vector<KeptEntry> kept;
    const quint64 entries = in.word(ifd);
    for (quint64 i = 0; i < entries; ++i) {
        const quint64 at = ifd + 2 + 12 * i;
        const unsigned tag = in.word(at);
        const unsigned type = in.word(at + 2);
        const quint64 count = in.dword(at + 4);
        const quint64 bytes = count * kTypeBytes[type];
        const QByteArrayView value = bytes > 4 ? in.bytes(in.dword(at + 8), bytes) : in.bytes(at + 8, bytes);
        if (leftBehind(tag) || count == 0 || edit.leftOut->contains(at))
            continue;
        // Only a single number can be set upright; any other orientation
        // would turn the upright copy again.
        if (tag == kOrientation && kind == DirectoryKind::Main && (count != 1 || (type != 3 && type != 4)))
            continue;
        if (edit.keeps == MetadataKeeps::AllButLocation
            && !allowedValue(allowedWithoutPlace(kind, tag), type, count, value, in.little()))
            continue;
        if (pointsToDirectory(tag) ? count != 1 || (type != 4 && type != kTypeDirectory) : type == kTypeDirectory)
            continue;  // an offset the copy's new layout would make false
        if (holdsJpeg(value) || (bytes > 4 && holdsTiff(value)))
            continue;
        kept.push_back({tag, at});
    }
    // Readers look entries up in tag order.
    std::stable_sort(kept.begin(), kept.end(), [](const KeptEntry& a, const KeptEntry& b) { return a.tag < b.tag; });
    // and find one entry per tag: the first one a reader meets is kept.
    kept.erase(std::unique(kept.begin(), kept.end(), [](const KeptEntry& a, const KeptEntry& b) { return a.tag == b.tag; }),
               kept.end());

    out.align();
    const quint64 directory = out.size();
    out.appendWord(static_cast<unsigned>(kept.size()));
    out.append(QByteArray(static_cast<qsizetype>(12 * kept.size() + 4), '\0'));  // no next directory: no thumbnail
    struct Subdirectory {
        quint64 pointer;   ///< where its offset goes in the copy
        quint64 original;  ///< where it lies in the original
        DirectoryKind kind;
    };
    std::vector<Subdirectory> subdirectories;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const quint64 entry = directory + 2 + 12 * i;
        const quint64 at = kept[i].at;
        const unsigned tag = kept[i].tag;
        const unsigned type = in.word(at + 2);
        const quint64 count = in.dword(at + 4);
        const quint64 bytes = count * kTypeBytes[type];
        out.setWord(entry, tag);
        out.setWord(entry + 2, type);
        out.setDword(entry + 4, count);
        edit.written->push_back({entry, entry + 12, at, pointsToDirectory(tag)});
        if (pointsToDirectory(tag)) {
            subdirectories.push_back({entry + 8, in.dword(at + 8), kindPointedTo(tag)});
            continue;
        }
        if (bytes > 4) {
            out.align();
            out.setDword(entry + 8, out.size());
            out.append(in.bytes(in.dword(at + 8), bytes));
            edit.written->push_back({out.size() - bytes, out.size(), at, false});
            continue;
        }
        out.put(entry + 8, in.bytes(at + 8, 4));  // values of 4 bytes or fewer stand in the entry
        if (tag == kOrientation && kind == DirectoryKind::Main)
            setNumber(out, entry, type, count, 1);
        else if (tag == kImageWidth || tag == kPixelXDimension)
            setNumber(out, entry, type, count, edit.width);
        else if (tag == kImageLength || tag == kPixelYDimension)
            setNumber(out, entry, type, count, edit.height);
    }
    for (const Subdirectory& d : subdirectories)
        out.setDword(d.pointer, copyDirectory(in, d.original, d.kind, edit, out));
    return directory;
}

}  // namespace

QByteArray exifWithOrientation(int orientation)
{
    TiffWriter b(true);
    b.append("II");
    // IFD0 at 8 with one SHORT entry, no next IFD.
    for (const unsigned word : {42u, 8u, 0u, 1u, 0x0112u, 3u, 1u, 0u, static_cast<unsigned>(orientation), 0u, 0u, 0u})
        b.appendWord(word);
    return QByteArray("Exif\0\0", 6) + b.bytes();
}

int exifOrientation(const QByteArray& exif)
{
    const TiffReader tiff(exif);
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

bool exifIsSound(const QByteArray& exif)
{
    const TiffReader tiff(exif);
    std::vector<Directory> directories;
    return tiff.valid() && walkExif(tiff, directories);
}

QByteArray exifForCopy(const QByteArray& exif, int width, int height, MetadataKeeps keeps)
{
    const TiffReader tiff(exif);
    std::vector<Directory> directories;
    if (!tiff.valid() || !walkExif(tiff, directories))
        return {};
    // No value holds a JPEG's start, yet side by side two can, or a value
    // and the record after it: a picture split across them would ride
    // along. The entry behind such a seam is left out and the block laid
    // out again, until no seam is left; a value goes before a pointer,
    // which would take its whole directory with it.
    std::set<quint64> leftOut;
    for (;;) {
        std::vector<WrittenFor> written;
        TiffWriter out(tiff.little());
        out.append(tiff.little() ? "II" : "MM");
        out.appendWord(42);
        out.appendDword(8);
        copyDirectory(tiff, tiff.dword(4), DirectoryKind::Main,
                      {static_cast<unsigned>(width), static_cast<unsigned>(height), keeps, &leftOut, &written}, out);
        std::sort(written.begin(), written.end(), [](const WrittenFor& a, const WrittenFor& b) { return a.begin < b.begin; });
        const QByteArray& block = out.bytes();
        const std::size_t before = leftOut.size();
        for (qsizetype seam = block.indexOf(kJpegStart); seam >= 0; seam = block.indexOf(kJpegStart, seam + 1)) {
            const auto at = static_cast<quint64>(seam);
            const WrittenFor* behind = nullptr;
            // The spans do not overlap: the first one ending past the seam's
            // start is the first that can hold one of its three bytes.
            auto span = std::upper_bound(written.begin(), written.end(), at,
                                         [](quint64 a, const WrittenFor& w) { return a < w.end; });
            for (; span != written.end() && span->begin < at + kJpegStart.size(); ++span) {
                if (!behind || (behind->pointer && !span->pointer))
                    behind = &*span;
            }
            if (!behind)
                return {};  // only the layout's own bytes: cannot happen, and nothing is safer than a guess
            leftOut.insert(behind->entry);
        }
        if (leftOut.size() == before)
            return QByteArray("Exif\0\0", 6) + block;
    }
}

bool exifHasLocation(const QByteArray& exif)
{
    const TiffReader tiff(exif);
    std::vector<Directory> directories;
    if (!tiff.valid() || !walkExif(tiff, directories))
        return false;
    return std::any_of(directories.begin(), directories.end(), [](const Directory& d) { return d.location; });
}

namespace {

/// An ASCII value of an Exif entry, without its padding; empty when it says
/// nothing (blanks, or the zeros of an unset clock).
QByteArray asciiValue(const QByteArray& block, const TiffReader& tiff, quint64 entry)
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
    const QByteArray& block = exif;
    const TiffReader tiff(block);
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

// ---------------------------------------------------------------------------
// XMP

namespace {

namespace ns {
constexpr QByteArrayView kXml("http://www.w3.org/XML/1998/namespace");
constexpr QByteArrayView kRdf("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
constexpr QByteArrayView kMeta("adobe:ns:meta/");
constexpr QByteArrayView kDublinCore("http://purl.org/dc/elements/1.1/");
constexpr QByteArrayView kXmpRights("http://ns.adobe.com/xap/1.0/rights/");
constexpr QByteArrayView kXmpMediaManagement("http://ns.adobe.com/xap/1.0/mm/");
constexpr QByteArrayView kResourceEvent("http://ns.adobe.com/xap/1.0/sType/ResourceEvent#");
constexpr QByteArrayView kExifEx("http://cipa.jp/exif/1.0/");
constexpr QByteArrayView kExifAux("http://ns.adobe.com/exif/1.0/aux/");
constexpr QByteArrayView kXmp("http://ns.adobe.com/xap/1.0/");
constexpr QByteArrayView kXmpNote("http://ns.adobe.com/xmp/note/");
constexpr QByteArrayView kTiff("http://ns.adobe.com/tiff/1.0/");
constexpr QByteArrayView kExif("http://ns.adobe.com/exif/1.0/");
constexpr QByteArrayView kPhotoshop("http://ns.adobe.com/photoshop/1.0/");
constexpr QByteArrayView kDynamicMedia("http://ns.adobe.com/xmp/1.0/DynamicMedia/");
constexpr QByteArrayView kIptcCore("http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/");
constexpr QByteArrayView kIptcExtension("http://iptc.org/std/Iptc4xmpExt/2008-02-29/");
constexpr QByteArrayView kGoogleCamera("http://ns.google.com/photos/1.0/camera/");
/// Namespaces that only describe other pictures or media stored in the
/// original's file (after its picture or in extended XMP): the motion
/// photo's container and its items, the depth map, the extra image and
/// sound, the HDR gain map, a depth photo's device.
constexpr std::array kFileStructure{
    QByteArrayView("http://ns.google.com/photos/1.0/container/"),
    QByteArrayView("http://ns.google.com/photos/1.0/container/item/"),
    QByteArrayView("http://ns.google.com/photos/1.0/depthmap/"),
    QByteArrayView("http://ns.google.com/photos/1.0/image/"),
    QByteArrayView("http://ns.google.com/photos/1.0/audio/"),
    QByteArrayView("http://ns.adobe.com/hdr-gain-map/1.0/"),
    QByteArrayView("http://ns.google.com/photos/dd/1.0/device/"),
};
/// The namespaces of the prefixes that stand for them by custom.
constexpr std::array<std::pair<QByteArrayView, QByteArrayView>, 17> kCustomPrefixes{{
    {"rdf", kRdf},
    {"x", kMeta},
    {"dc", kDublinCore},
    {"xmpRights", kXmpRights},
    {"xmpMM", kXmpMediaManagement},
    {"stEvt", kResourceEvent},
    {"exifEX", kExifEx},
    {"aux", kExifAux},
    {"exif", kExif},
    {"tiff", kTiff},
    {"xmp", kXmp},
    {"xmpNote", kXmpNote},
    {"photoshop", kPhotoshop},
    {"xmpDM", kDynamicMedia},
    {"Iptc4xmpCore", kIptcCore},
    {"Iptc4xmpExt", kIptcExtension},
    {"GCamera", kGoogleCamera},
}};
/// The namespaces some of whose properties are known to carry no place.
constexpr std::array kPlaceless{kRdf, kMeta, kXml, kDublinCore, kXmp, kXmpRights, kXmpMediaManagement,
                                kResourceEvent, kTiff, kExif, kExifEx, kExifAux, kPhotoshop, kIptcCore,
                                kIptcExtension};
bool knownPlaceless(QByteArrayView uri)
{
    return std::find(kPlaceless.begin(), kPlaceless.end(), uri) != kPlaceless.end();
}
}  // namespace ns

/// The packet's wrapper as the XMP standard writes it.
constexpr QByteArrayView kPacketBegin("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>");
constexpr QByteArrayView kPacketEnd(R"(<?xpacket end="w"?>)");

enum class Verdict { Keep, Drop, Upright };

bool isOneOf(QByteArrayView local, std::initializer_list<QByteArrayView> names)
{
    return std::find(names.begin(), names.end(), local) != names.end();
}

/// Whether a property is known to say nothing about where the picture was
/// taken: the RDF frame, and of the namespaces cameras and editors write,
/// the properties of how, when, by whom and with what it was taken, its
/// title, caption, keywords and rights. Places (GPS, IPTC and Photoshop
/// place names, Dublin Core's coverage, the creator's address) are not, and
/// neither is anything of a namespace or property not listed: a list of
/// what to leave behind would always be one namespace behind.
bool knownPlaceless(QByteArrayView uri, QByteArrayView local)
{
    if (uri == ns::kRdf || uri == ns::kMeta || uri == ns::kXml)
        return true;
    if (uri == ns::kDublinCore)
        return isOneOf(local, {"title", "creator", "description", "subject", "rights", "date", "format", "contributor",
                               "publisher", "type", "identifier", "language", "relation", "source"});
    if (uri == ns::kXmp)
        return isOneOf(local, {"CreateDate", "ModifyDate", "MetadataDate", "CreatorTool", "Rating", "Label",
                               "Nickname", "Identifier"});
    if (uri == ns::kXmpRights)
        return isOneOf(local, {"Marked", "Owner", "UsageTerms", "WebStatement", "Certificate"});
    if (uri == ns::kXmpMediaManagement)
        return isOneOf(local, {"DocumentID", "InstanceID", "OriginalDocumentID", "History"});
    if (uri == ns::kResourceEvent)
        return isOneOf(local, {"action", "instanceID", "when", "softwareAgent", "changed"});
    if (uri == ns::kTiff)
        return isOneOf(local, {"ImageWidth", "ImageLength", "BitsPerSample", "Compression",
                               "PhotometricInterpretation", "Orientation", "SamplesPerPixel", "PlanarConfiguration",
                               "YCbCrSubSampling", "YCbCrPositioning", "XResolution", "YResolution", "ResolutionUnit",
                               "WhitePoint", "PrimaryChromaticities", "YCbCrCoefficients", "ReferenceBlackWhite",
                               "DateTime", "ImageDescription", "Make", "Model", "Software", "Artist", "Copyright"});
    if (uri == ns::kExif)
        return isOneOf(local, {"ExifVersion", "FlashpixVersion", "ColorSpace", "ComponentsConfiguration",
                               "CompressedBitsPerPixel", "PixelXDimension", "PixelYDimension", "UserComment",
                               "DateTimeOriginal", "DateTimeDigitized", "ExposureTime", "FNumber", "ExposureProgram",
                               "SpectralSensitivity", "ISOSpeedRatings", "ShutterSpeedValue", "ApertureValue",
                               "BrightnessValue", "ExposureBiasValue", "MaxApertureValue", "SubjectDistance",
                               "MeteringMode", "LightSource", "Flash", "Fired", "Return", "Mode", "Function",
                               "RedEyeMode", "FocalLength", "SubjectArea", "FlashEnergy", "FocalPlaneXResolution",
                               "FocalPlaneYResolution", "FocalPlaneResolutionUnit", "SubjectLocation",
                               "ExposureIndex", "SensingMethod", "FileSource", "SceneType", "CustomRendered",
                               "ExposureMode", "WhiteBalance", "DigitalZoomRatio", "FocalLengthIn35mmFilm",
                               "SceneCaptureType", "GainControl", "Contrast", "Saturation", "Sharpness",
                               "SubjectDistanceRange", "ImageUniqueID"});
    if (uri == ns::kExifEx)
        return isOneOf(local, {"PhotographicSensitivity", "SensitivityType", "StandardOutputSensitivity",
                               "RecommendedExposureIndex", "ISOSpeed", "CameraOwnerName", "BodySerialNumber",
                               "LensSpecification", "LensMake", "LensModel", "LensSerialNumber", "Gamma"});
    if (uri == ns::kExifAux)
        return isOneOf(local, {"SerialNumber", "Lens", "LensInfo", "LensID", "LensSerialNumber", "ImageNumber",
                               "FlashCompensation", "Firmware", "OwnerName", "ApproximateFocusDistance"});
    if (uri == ns::kPhotoshop)
        return isOneOf(local, {"Headline", "Credit", "Source", "Instructions", "TransmissionReference",
                               "AuthorsPosition", "CaptionWriter", "Category", "SupplementalCategories", "Urgency",
                               "DateCreated", "ColorMode", "ICCProfile", "LegacyIPTCDigest"});
    if (uri == ns::kIptcCore)
        return isOneOf(local, {"IntellectualGenre", "Scene", "SubjectCode"});
    if (uri == ns::kIptcExtension)
        return isOneOf(local, {"PersonInImage", "Event", "DigitalSourceType", "ModelAge"});
    return false;
}

/// What a copy does with a property (an element or an attribute).
Verdict judge(QByteArrayView uri, QByteArrayView local, MetadataKeeps keeps)
{
    if (uri == ns::kTiff && local == "Orientation")
        return Verdict::Upright;
    // What describes the original's file: a video or images after its
    // picture, extended XMP in further segments, thumbnails, a maker note.
    if (local.startsWith("MotionPhoto") || local.startsWith("MicroVideo"))
        return Verdict::Drop;
    if (uri == ns::kGoogleCamera && local == "HdrPlusMakernote")
        return Verdict::Drop;
    if (uri == ns::kXmpNote && local == "HasExtendedXMP")
        return Verdict::Drop;
    if (uri == ns::kXmp && local == "Thumbnails")
        return Verdict::Drop;
    if (std::find(ns::kFileStructure.begin(), ns::kFileStructure.end(), uri) != ns::kFileStructure.end())
        return Verdict::Drop;
    if (keeps == MetadataKeeps::AllButLocation && !knownPlaceless(uri, local))
        return Verdict::Drop;
    return Verdict::Keep;
}

/// Base64 of a JPEG's first bytes: a property holding it holds a picture.
bool holdsBase64Jpeg(QByteArrayView text)
{
    return text.trimmed().startsWith("/9j/");
}

/// Edits an XMP packet in one pass over its bytes, copying what it keeps.
/// Elements it drops are passed over whole; namespace bindings are kept per
/// prefix in a stack, so a lookup costs the same however deep the packet.
class XmpEditor {
public:
    XmpEditor(QByteArrayView in, MetadataKeeps keeps)
        : m_in(in)
        , m_keeps(keeps)
    {
        m_out.reserve(in.size());
    }

    /// The edited packet; empty when the packet is not well-formed.
    QByteArray run()
    {
        qsizetype at = 0;
        while (at < m_in.size()) {
            const qsizetype open = m_in.indexOf('<', at);
            const qsizetype textEnd = open < 0 ? m_in.size() : open;
            text(m_in.sliced(at, textEnd - at));
            if (open < 0)
                break;
            at = markup(open);
            if (at < 0)
                return {};
        }
        return m_open.empty() ? m_out : QByteArray();
    }

private:
    /// Real packets nest a dozen deep; a deeper one is not XMP.
    static constexpr std::size_t kMaxDepth = 100;

    struct Attribute {
        qsizetype from;  ///< the space before its name
        QByteArrayView name;
        qsizetype valueFrom;  ///< after the opening quote
        qsizetype valueTo;    ///< at the closing quote
    };

    struct Element {
        QByteArrayView name;
        int declared = 0;             ///< namespace bindings it made
        qsizetype writtenFrom = 0;    ///< where its start tag went in the output
        qsizetype contentOut = 0;     ///< where its content went in the output
        qsizetype contentIn = 0;      ///< where its content starts in the input
        bool upright = false;
        bool hasChildren = false;
        bool frame = false;  ///< RDF's frame or the outer element: no value of its own
    };

    void write(QByteArrayView bytes)
    {
        if (m_dropFrom < 0)
            m_out.append(bytes);
    }

    /// Handles the markup starting at `open`; gives where the text after it
    /// starts, or -1 when the packet is not well-formed.
    qsizetype markup(qsizetype open)
    {
        const QByteArrayView rest = m_in.sliced(open);
        if (rest.startsWith("<?"))
            return instruction(open);
        if (rest.startsWith("<!--"))
            return passOver(open, 4, "-->");
        if (rest.startsWith("<![CDATA["))
            return passOver(open, 9, "]]>");
        if (rest.startsWith("<!"))
            return -1;  // a document type: XMP has none
        if (rest.startsWith("</"))
            return endTag(open);
        return startTag(open);
    }

    /// Comments and character data come along only with places: readers
    /// differ on them (one reads GPS out of a CDATA section), so without
    /// places none of their bytes is kept.
    qsizetype passOver(qsizetype open, qsizetype opening, QByteArrayView closing)
    {
        const qsizetype close = m_in.indexOf(closing, open + opening);
        if (close < 0)
            return -1;
        const qsizetype end = close + closing.size();
        if (m_keeps == MetadataKeeps::All)
            write(m_in.sliced(open, end - open));
        return end;
    }

    /// A processing instruction; without places, only the packet's wrapper
    /// remains, written anew in its standard form.
    qsizetype instruction(qsizetype open)
    {
        const qsizetype close = m_in.indexOf("?>", open + 2);
        if (close < 0)
            return -1;
        const qsizetype end = close + 2;
        const QByteArrayView body = m_in.sliced(open + 2, close - open - 2);
        if (m_keeps == MetadataKeeps::All)
            write(m_in.sliced(open, end - open));
        else if (body.startsWith("xpacket begin="))
            write(kPacketBegin);
        else if (body.startsWith("xpacket end="))
            write(kPacketEnd);
        return end;
    }

    /// Text between tags. Without places, words come along only as the
    /// value of a property: the frame of the packet (RDF's descriptions and
    /// lists, the outer element) holds none, and bytes outside every
    /// element are no part of the packet.
    void text(QByteArrayView bytes)
    {
        if (m_keeps == MetadataKeeps::AllButLocation && (m_open.empty() || m_open.back().frame)
            && !bytes.trimmed().isEmpty())
            return;
        write(bytes);
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    qsizetype skipSpace(qsizetype at) const
    {
        while (at < m_in.size() && isSpace(m_in[at]))
            ++at;
        return at;
    }

    qsizetype nameEnd(qsizetype at) const
    {
        while (at < m_in.size() && !isSpace(m_in[at]) && m_in[at] != '/' && m_in[at] != '>' && m_in[at] != '=')
            ++at;
        return at;
    }

    /// The namespace a prefix is bound to where the parser stands. A prefix
    /// bound to none is read as lenient readers read it: as the namespace it
    /// stands for by custom, so a careless packet hides no place either.
    QByteArrayView lookUp(QByteArrayView prefix) const
    {
        if (prefix == "xml")
            return ns::kXml;
        const auto found = m_bindings.constFind(prefix.toByteArray());
        if (found != m_bindings.cend() && !found->isEmpty())
            return found->constLast();
        for (const auto& [custom, uri] : ns::kCustomPrefixes) {
            if (prefix == custom)
                return uri;
        }
        return QByteArrayView("");
    }

    /// Splits a name into its namespace and local part.
    void resolve(QByteArrayView name, QByteArrayView& uri, QByteArrayView& local) const
    {
        const qsizetype colon = name.indexOf(':');
        local = colon < 0 ? name : name.sliced(colon + 1);
        uri = lookUp(colon < 0 ? QByteArrayView("") : name.first(colon));
    }

    qsizetype startTag(qsizetype open)
    {
        const qsizetype nameFrom = open + 1;
        qsizetype at = nameEnd(nameFrom);
        const QByteArrayView name = m_in.sliced(nameFrom, at - nameFrom);
        if (name.isEmpty())
            return -1;
        m_attributes.clear();
        bool empty = false;
        for (;;) {
            const qsizetype from = at;
            at = skipSpace(at);
            if (at >= m_in.size())
                return -1;
            if (m_in[at] == '>')
                break;
            if (m_in[at] == '/') {
                if (at + 1 >= m_in.size() || m_in[at + 1] != '>')
                    return -1;
                empty = true;
                ++at;
                break;
            }
            const qsizetype attributeFrom = at;
            at = nameEnd(at);
            const QByteArrayView attribute = m_in.sliced(attributeFrom, at - attributeFrom);
            at = skipSpace(at);
            if (attribute.isEmpty() || at >= m_in.size() || m_in[at] != '=')
                return -1;
            at = skipSpace(at + 1);
            if (at >= m_in.size() || (m_in[at] != '"' && m_in[at] != '\''))
                return -1;
            const qsizetype close = m_in.indexOf(m_in[at], at + 1);
            if (close < 0)
                return -1;
            m_attributes.push_back({from, attribute, at + 1, close});
            at = close + 1;
        }
        const qsizetype end = at + 1;  // after '>'
        if (m_open.size() == kMaxDepth)
            return -1;
        if (!m_open.empty())
            m_open.back().hasChildren = true;

        Element element{name, 0, m_out.size(), 0, end, false, false};
        if (m_dropFrom >= 0) {
            m_open.push_back(element);
            return empty ? close(end) : end;
        }
        for (const Attribute& a : m_attributes) {
            if (a.name == "xmlns" || a.name.startsWith("xmlns:")) {
                const QByteArray prefix = a.name == "xmlns" ? QByteArray() : a.name.sliced(6).toByteArray();
                m_bindings[prefix].append(m_in.sliced(a.valueFrom, a.valueTo - a.valueFrom).toByteArray());
                m_declared.push_back(prefix);
                ++element.declared;
            }
        }
        m_open.push_back(element);
        QByteArrayView uri;
        QByteArrayView local;
        resolve(name, uri, local);
        const Verdict verdict = judge(uri, local, m_keeps);
        if (verdict == Verdict::Drop) {
            m_dropFrom = static_cast<qsizetype>(m_open.size()) - 1;
            return empty ? close(end) : end;
        }
        m_open.back().upright = verdict == Verdict::Upright;
        m_open.back().frame = uri == ns::kMeta
            || (uri == ns::kRdf && isOneOf(local, {"RDF", "Description", "Bag", "Seq", "Alt"}));
        writeStartTag(open, end);
        m_open.back().contentOut = m_out.size();
        return empty ? close(end) : end;
    }

    /// Writes a start tag without the attributes the copy drops, and upright.
    void writeStartTag(qsizetype open, qsizetype end)
    {
        qsizetype copied = open;
        for (const Attribute& a : m_attributes) {
            if (a.name == "xmlns" || a.name.startsWith("xmlns:")) {
                // Without places, a binding to a namespace none of whose
                // properties is kept goes too: its name is bytes like any other.
                const QByteArrayView bound = m_in.sliced(a.valueFrom, a.valueTo - a.valueFrom);
                if (m_keeps == MetadataKeeps::AllButLocation && !ns::knownPlaceless(bound)) {
                    m_out.append(m_in.sliced(copied, a.from - copied));
                    copied = a.valueTo + 1;
                }
                continue;
            }
            QByteArrayView uri;
            QByteArrayView local;
            resolve(a.name, uri, local);
            const QByteArrayView value = m_in.sliced(a.valueFrom, a.valueTo - a.valueFrom);
            const Verdict verdict = holdsBase64Jpeg(value) ? Verdict::Drop : judge(uri, local, m_keeps);
            if (verdict == Verdict::Drop) {
                m_out.append(m_in.sliced(copied, a.from - copied));
                copied = a.valueTo + 1;
            } else if (verdict == Verdict::Upright) {
                m_out.append(m_in.sliced(copied, a.valueFrom - copied)).append('1');
                copied = a.valueTo;
            }
        }
        m_out.append(m_in.sliced(copied, end - copied));
    }

    qsizetype endTag(qsizetype open)
    {
        const qsizetype gt = m_in.indexOf('>', open + 2);
        if (gt < 0 || m_open.empty() || m_in.sliced(open + 2, gt - open - 2).trimmed() != m_open.back().name)
            return -1;
        const Element& element = m_open.back();
        if (m_dropFrom < 0 && !element.hasChildren) {
            const QByteArrayView content = m_in.sliced(element.contentIn, open - element.contentIn);
            if (holdsBase64Jpeg(content)) {
                m_out.truncate(element.writtenFrom);
                return close(gt + 1);
            }
            if (element.upright) {
                m_out.truncate(element.contentOut);
                m_out.append('1');
            }
        }
        write(m_in.sliced(open, gt + 1 - open));
        return close(gt + 1);
    }

    /// Ends the innermost element; gives `after`.
    qsizetype close(qsizetype after)
    {
        const Element& element = m_open.back();
        for (int i = 0; i < element.declared; ++i) {
            m_bindings[m_declared.back()].removeLast();
            m_declared.pop_back();
        }
        m_open.pop_back();
        if (m_dropFrom == static_cast<qsizetype>(m_open.size()))
            m_dropFrom = -1;
        return after;
    }

    const QByteArrayView m_in;
    const MetadataKeeps m_keeps;
    QByteArray m_out;
    std::vector<Element> m_open;
    std::vector<Attribute> m_attributes;
    QHash<QByteArray, QList<QByteArray>> m_bindings;
    std::vector<QByteArray> m_declared;
    qsizetype m_dropFrom = -1;  ///< the depth of the element being dropped, -1 when none is
};

}  // namespace

QByteArray xmpForCopy(QByteArrayView packet, MetadataKeeps keeps)
{
    return XmpEditor(packet, keeps).run();
}

// ---------------------------------------------------------------------------
// Photoshop resources and IPTC

namespace {

enum Resource : unsigned {
    kIptcRecords = 0x0404,
    kThumbnailOld = 0x0409,
    kThumbnail = 0x040C,
    kExifData = 0x0422,
    kExifData3 = 0x0423,
    kXmpData = 0x0424,
    kIptcDigest = 0x0425,
};

/// The resources besides IPTC known to carry no place: the resolution, the
/// JPEG quality, the copyright flag, the document's numbers, the version of
/// the program that wrote them.
bool resourceKnownPlaceless(unsigned id)
{
    return id == 0x03ED || id == 0x0406 || id == 0x040A || id == 0x0414 || id == 0x0421;
}

unsigned bigWord(QByteArrayView b, qsizetype at)
{
    return (static_cast<unsigned>(static_cast<unsigned char>(b[at])) << 8) | static_cast<unsigned char>(b[at + 1]);
}

quint64 bigDword(QByteArrayView b, qsizetype at)
{
    return (static_cast<quint64>(bigWord(b, at)) << 16) | bigWord(b, at + 2);
}

void appendBigDword(QByteArray& b, quint64 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.append(static_cast<char>((value >> shift) & 0xFF));
}

bool onlyZeros(QByteArrayView b)
{
    return std::all_of(b.begin(), b.end(), [](char c) { return c == '\0'; });
}

/// The IPTC datasets known to say nothing about where the picture was
/// taken: of the envelope, its version, file format and character set; of
/// the application record, its version, titles, keywords, categories,
/// dates, people, credits and captions. Not its place names (2:26, 2:27,
/// 2:90 to 2:101), its contact (an address), its previews, nor any other
/// record.
bool iptcKnownPlaceless(unsigned record, unsigned dataset)
{
    if (record == 1)
        return dataset == 0 || dataset == 20 || dataset == 22 || dataset == 90;
    if (record != 2)
        return false;
    switch (dataset) {
    case 0: case 3: case 4: case 5: case 7: case 10: case 12: case 15: case 20: case 22: case 25: case 30: case 35:
    case 37: case 38: case 40: case 42: case 45: case 47: case 50: case 55: case 60: case 62: case 63: case 65:
    case 70: case 75: case 80: case 85: case 103: case 105: case 110: case 115: case 116: case 120: case 121:
    case 122: case 130: case 131: case 135:
        return true;
    default:
        return false;
    }
}

/// The IPTC records known to carry no place; false when they cannot be read.
bool iptcWithoutPlaces(QByteArrayView in, QByteArray& out)
{
    qsizetype at = 0;
    while (at < in.size()) {
        if (static_cast<unsigned char>(in[at]) != 0x1C)
            return onlyZeros(in.sliced(at));
        if (at + 5 > in.size())
            return false;
        quint64 length = bigWord(in, at + 3);
        qsizetype header = 5;
        if (length & 0x8000) {
            const qsizetype lengthBytes = static_cast<qsizetype>(length & 0x7FFF);
            if (lengthBytes > 4 || at + 5 + lengthBytes > in.size())
                return false;
            length = 0;
            for (qsizetype i = 0; i < lengthBytes; ++i)
                length = (length << 8) | static_cast<unsigned char>(in[at + 5 + i]);
            header += lengthBytes;
        }
        if (static_cast<quint64>(in.size() - at - header) < length)
            return false;
        const qsizetype end = at + header + static_cast<qsizetype>(length);
        if (iptcKnownPlaceless(static_cast<unsigned char>(in[at + 1]), static_cast<unsigned char>(in[at + 2])))
            out.append(in.sliced(at, end - at));
        at = end;
    }
    return true;
}

struct ImageResource {
    QByteArrayView head;  ///< signature, id and name
    unsigned id = 0;
    QByteArrayView data;
};

/// Splits Photoshop image resources as far as they can be read; gives what
/// is left unread, empty when they could be read to the end (padding with
/// zeros after the last one included).
QByteArrayView readResources(QByteArrayView in, std::vector<ImageResource>& found)
{
    qsizetype at = 0;
    while (at < in.size()) {
        const QByteArrayView rest = in.sliced(at);
        if (onlyZeros(rest))
            return {};
        if (rest.size() < 12)
            return rest;
        const QByteArrayView signature = rest.first(4);
        if (signature != "8BIM" && signature != "PHUT" && signature != "AgHg" && signature != "DCSR")
            return rest;
        const unsigned id = bigWord(in, at + 4);
        const qsizetype nameBytes = (1 + static_cast<unsigned char>(in[at + 6]) + 1) & ~qsizetype(1);
        const qsizetype sizeAt = at + 6 + nameBytes;
        if (sizeAt + 4 > in.size())
            return rest;
        const quint64 size = bigDword(in, sizeAt);
        if (size > static_cast<quint64>(in.size() - sizeAt - 4))
            return rest;
        found.push_back({in.sliced(at, sizeAt - at), id, in.sliced(sizeAt + 4, static_cast<qsizetype>(size))});
        at = std::min(in.size(), sizeAt + 4 + ((static_cast<qsizetype>(size) + 1) & ~qsizetype(1)));
    }
    return {};
}

void appendResource(QByteArray& out, QByteArrayView head, QByteArrayView data)
{
    out.append(head);
    appendBigDword(out, static_cast<quint64>(data.size()));
    out.append(data);
    if (data.size() % 2 != 0)
        out.append('\0');
}

constexpr QByteArrayView kXmpHeader("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr QByteArrayView kPhotoshopHeader("Photoshop 3.0\0", 14);
constexpr int kMarkerApp1 = 0xE1;
constexpr int kMarkerApp13 = 0xED;
constexpr int kMarkerComment = 0xFE;
/// The most data one marker segment holds.
constexpr qsizetype kMaxSegmentData = 0xFFFF - 2;

}  // namespace

QByteArray photoshopForCopy(QByteArrayView resources, MetadataKeeps keeps)
{
    std::vector<ImageResource> found;
    const QByteArrayView unread = readResources(resources, found);
    QByteArray iptc;
    bool iptcEdited = false;
    for (const ImageResource& r : found) {
        if (r.id != kIptcRecords)
            continue;
        if (keeps == MetadataKeeps::All) {
            iptc = r.data.toByteArray();
        } else {
            iptcEdited = true;
            if (!iptcWithoutPlaces(r.data, iptc))
                iptc.clear();  // unreadable records may hide a place: none of them is kept
        }
        break;
    }
    QByteArray out;
    bool iptcWritten = false;
    const bool placeless = keeps == MetadataKeeps::AllButLocation;
    for (const ImageResource& r : found) {
        if (placeless && r.id != kIptcRecords && r.id != kIptcDigest && !resourceKnownPlaceless(r.id))
            continue;
        // A resource's name is free bytes: without places, it is left empty.
        const QByteArray head = placeless ? r.head.first(6).toByteArray() + QByteArray(2, '\0') : r.head.toByteArray();
        switch (r.id) {
        case kThumbnailOld:
        case kThumbnail:
        case kExifData:
        case kExifData3:
        case kXmpData:
            continue;  // pictures, and copies of what the copy carries edited in its own segments
        case kIptcRecords:
            if (!iptcWritten && !iptc.isEmpty())
                appendResource(out, head, iptc);
            iptcWritten = true;
            continue;
        case kIptcDigest:
            // Readers compare it with the records to tell whether they were changed.
            if (iptcEdited && !iptc.isEmpty())
                appendResource(out, head, QCryptographicHash::hash(iptc, QCryptographicHash::Md5));
            else if (!iptcEdited)
                appendResource(out, head, r.data);
            continue;
        default:
            if (!holdsJpeg(head) && !holdsJpeg(r.data))
                appendResource(out, head, r.data);
            continue;
        }
    }
    // Bytes that cannot be read as resources come along only where they
    // can hide nothing that is left behind: no picture, and no place when
    // places are left behind.
    if (keeps == MetadataKeeps::All && !holdsJpeg(unread))
        out.append(unread);
    // Resources side by side can still spell a JPEG's start across their
    // seams: then none of them comes along.
    return holdsJpeg(out) ? QByteArray() : out;
}

std::vector<MetadataSegment> segmentsForCopy(const std::vector<MetadataSegment>& original, MetadataKeeps keeps)
{
    std::vector<MetadataSegment> kept;
    QByteArray resources;
    std::size_t resourcesAt = 0;
    bool anyResources = false;
    for (const MetadataSegment& segment : original) {
        const QByteArrayView data(segment.data);
        if (segment.marker == kMarkerApp1 && data.startsWith(kXmpHeader)) {
            const QByteArray packet = xmpForCopy(data.sliced(kXmpHeader.size()), keeps);
            // A packet is text: one holding a JPEG's bytes is not XMP, but a
            // picture riding along.
            if (!packet.isEmpty() && !holdsJpeg(packet) && kXmpHeader.size() + packet.size() <= kMaxSegmentData)
                kept.push_back({segment.marker, kXmpHeader.toByteArray() + packet});
        } else if (segment.marker == kMarkerApp13 && data.startsWith(kPhotoshopHeader)) {
            // Photoshop spreads its resources over as many segments as they need.
            if (!anyResources)
                resourcesAt = kept.size();
            anyResources = true;
            resources.append(data.sliced(kPhotoshopHeader.size()));
        } else if (segment.marker == kMarkerComment && keeps == MetadataKeeps::All && !holdsJpeg(data)) {
            // Comments are free words: without places, none comes along.
            kept.push_back({segment.marker, data.toByteArray()});
        }
    }
    const QByteArray edited = anyResources ? photoshopForCopy(resources, keeps) : QByteArray();
    std::vector<MetadataSegment> split;
    const qsizetype room = kMaxSegmentData - kPhotoshopHeader.size();
    for (qsizetype at = 0; at < edited.size(); at += room)
        split.push_back({kMarkerApp13, kPhotoshopHeader.toByteArray() + edited.sliced(at, std::min(room, edited.size() - at))});
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(resourcesAt), split.begin(), split.end());
    return kept;
}

}  // namespace brevora
