/*
 * Checks that the copies written of a JPEG leave behind embedded pictures, trailing bytes, maker
 * notes and, when asked, every place, while keeping orientation, colour profile and the rest.
 * Originals are built by hand: TiffBuilder lays out Exif blocks byte by byte in either byte order,
 * the segment helpers make XMP, image-resource, comment and multi-picture segments, and original()
 * splices them in after the start marker of an encoded picture. The Leak cases run the whole
 * fitJpeg path and read the result back with segmentsOf, apart from the engine's own reader. Later
 * tests call exifForCopy, xmpForCopy, photoshopForCopy and segmentsForCopy directly and, where
 * exiftool is installed, have it validate a copy and list its tags.
 */
#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "fixtures.h"
#include "image/imagefit.h"
#include "image/jpegmarkers.h"
#include "image/metadata.h"
#include "image/rules.h"

namespace brevora {
namespace {

using testing::CaseName;

// ---------------------------------------------------------------------------
// Our own reading of what a JPEG carries, apart from the engine's.

/// The segments of a JPEG before its first scan, marker and data.
std::vector<MetadataSegment> segmentsOf(const QByteArray& jpeg)
{
    // Reading starts after the two-byte start marker. Each segment is FF, a marker byte and a
    // big-endian length that counts its own two bytes, so FF E1 00 10 yields 14 data bytes and
    // puts the next segment at at + 18. Reading stops at the scan marker, at a byte other than FF,
    // or when fewer than four bytes remain.
    std::vector<MetadataSegment> found;
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const int marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == 0xDA)
            break;
        const int length = (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
        found.push_back({marker, jpeg.mid(at + 4, length - 2)});
        at += 2 + length;
    }
    return found;
}

QByteArray segment(int marker, const QByteArray& data)
{
    // The length counts itself: 14 data bytes give 16, written 00 10 with the high byte first.
    const auto length = static_cast<unsigned>(data.size() + 2);
    return QByteArray("\xFF", 1) + static_cast<char>(marker) + static_cast<char>(length >> 8)
        + static_cast<char>(length & 0xFF) + data;
}

/// A small JPEG standing for an embedded preview or a second picture.
QByteArray previewJpeg()
{
    testing::JpegOptions options;
    options.quality = 50;
    return testing::encodeJpeg(testing::patternImage(16, 12), options);
}

QByteArray bigEndian(quint64 value, int bytes)
{
    // Most significant byte first across the given width: bigEndian(40, 4) gives 00 00 00 28.
    QByteArray b;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        b.append(static_cast<char>((value >> shift) & 0xFF));
    return b;
}

// ---------------------------------------------------------------------------
// Exif as cameras write it.

/// One entry of a test directory: its value in the block's byte order, or
/// the directory it points at.
struct TestEntry {
    unsigned tag;
    unsigned type;
    unsigned count;
    // Already in the block's byte order. Values of 4 bytes or fewer go in the record itself;
    // longer ones are stored apart.
    QByteArray value;
    // -1 writes the value as given; a directory index has that directory's offset written in; -2,
    // set only by build, takes the thumbnail's offset.
    int pointsTo = -1;
};

/// A TIFF block laid out from directories; directory 0 is IFD0, `next` links
/// one to the one after it (IFD0 to IFD1).
class TiffBuilder {
public:
    explicit TiffBuilder(bool little)
        : m_little(little)
    {
    }
    QByteArray word(unsigned v) const
    {
        const char lo = static_cast<char>(v & 0xFF), hi = static_cast<char>((v >> 8) & 0xFF);
        // Low byte first for Intel (II) order, high byte first for Motorola (MM).
        return m_little ? QByteArray{} + lo + hi : QByteArray{} + hi + lo;
    }
    QByteArray dword(quint64 v) const
    {
        // Only the low 32 bits count: the value is split into 16-bit halves, each written by word,
        // with the halves ordered like the bytes.
        const auto lo = static_cast<unsigned>(v & 0xFFFF), hi = static_cast<unsigned>(v >> 16);
        return m_little ? word(lo) + word(hi) : word(hi) + word(lo);
    }
    // Each rational is a numerator dword followed by a denominator dword, 8 bytes a pair, so three
    // pairs take 24 bytes and are stored apart.
    QByteArray rationals(std::initializer_list<std::pair<unsigned, unsigned>> values) const
    {
        QByteArray b;
        for (const auto& [n, d] : values)
            b += dword(n) + dword(d);
        return b;
    }
    // A short takes 2 of the record's 4 value bytes, and the zero word fills the rest.
    TestEntry shortEntry(unsigned tag, unsigned value) const { return {tag, 3, 1, word(value) + word(0)}; }
    TestEntry longEntry(unsigned tag, unsigned value) const { return {tag, 4, 1, dword(value)}; }
    // The four zero bytes are a placeholder that build replaces with the offset of the named
    // directory.
    static TestEntry pointer(unsigned tag, int directory) { return {tag, 4, 1, QByteArray(4, '\0'), directory}; }
    static TestEntry bytes(unsigned tag, unsigned type, const QByteArray& value)
    {
        // count is the byte length; values shorter than 4 bytes are zero-padded so the record's
        // value field is always full.
        return {tag, type, static_cast<unsigned>(value.size()), value.size() < 4 ? value + QByteArray(4 - value.size(), '\0') : value};
    }

    /// "Exif\0\0" and the TIFF block; `thumbnail` goes after IFD1 (directory
    /// `next[0]`) with its offset and length entries filled in.
    QByteArray build(std::vector<std::vector<TestEntry>> directories, int second, const QByteArray& thumbnail) const
    {
        // The directory at index second gets the thumbnail's offset record (marked -2) and its
        // length record, and IFD0's next link is made to point to it.
        if (second >= 0) {
            directories[static_cast<std::size_t>(second)].push_back({0x0201, 4, 1, QByteArray(4, '\0'), -2});
            directories[static_cast<std::size_t>(second)].push_back(longEntry(0x0202, static_cast<unsigned>(thumbnail.size())));
        }
        // The first pass computes offsets only. The header takes 8 bytes, so directory 0 starts at
        // 8; each directory takes 2 bytes for its count, 12 per record and 4 for the next link,
        // then its long values padded to even length. An IFD0 of 8 records takes 102 bytes, so its
        // first value stored apart sits at 110.
        std::vector<quint64> at;
        quint64 offset = 8;
        for (const auto& entries : directories) {
            at.push_back(offset);
            offset += 2 + 12 * entries.size() + 4;
            for (const TestEntry& e : entries)
                offset += e.value.size() > 4 ? static_cast<quint64>(e.value.size() + e.value.size() % 2) : 0;
        }
        // The thumbnail goes after every directory and value, where the first pass ends.
        const quint64 thumbnailAt = offset;
        // The byte-order mark, the number 42 and IFD0's offset of 8 form the 8-byte header the
        // first pass allowed for.
        QByteArray b = (m_little ? QByteArray("II") : QByteArray("MM")) + word(42) + dword(8);
        for (std::size_t d = 0; d < directories.size(); ++d) {
            const auto& entries = directories[d];
            QByteArray values;
            quint64 valueAt = at[d] + 2 + 12 * entries.size() + 4;
            b += word(static_cast<unsigned>(entries.size()));
            // Records are written in the order given, not sorted; exifWith sorts its own.
            for (const TestEntry& e : entries) {
                b += word(e.tag) + word(e.type) + dword(e.count);
                if (e.pointsTo >= 0)
                    b += dword(at[static_cast<std::size_t>(e.pointsTo)]);
                else if (e.pointsTo == -2)
                    b += dword(thumbnailAt);
                else if (e.value.size() <= 4)
                    b += e.value;
                else {
                    // A long value is placed after this directory's records and earlier values,
                    // each padded to even length exactly as in the first pass, so the offsets
                    // agree.
                    b += dword(valueAt);
                    values += e.value + QByteArray(e.value.size() % 2, '\0');
                    valueAt += static_cast<quint64>(e.value.size() + e.value.size() % 2);
                }
            }
            // Only IFD0 links onward, and only when a thumbnail directory was named; every other
            // directory ends the chain with 0.
            b += dword(d == 0 && second >= 0 ? at[static_cast<std::size_t>(second)] : 0) + values;
        }
        // The thumbnail's bytes follow the block, at the offset written above.
        return QByteArray("Exif\0\0", 6) + b + (second >= 0 ? thumbnail : QByteArray());
    }

private:
    bool m_little;
};

/// Distinctive GPS numbers: none of their bytes may stay in a copy without place.
constexpr unsigned kLatitudeSeconds = 0x5EC0DE51;
// The two numerators differ, so latitude bytes and longitude bytes can each be looked for in the
// copy on their own.
constexpr unsigned kLongitudeSeconds = 0x5EC0DE52;

/// A camera's Exif: IFD0 with resolutions stored apart, the orientation and
/// pointers to the Exif and GPS directories; a maker note holding a preview;
/// GPS with its values stored apart; IFD1 with a thumbnail.
QByteArray cameraExif(bool little, unsigned orientation = 6)
{
    const TiffBuilder t(little);
    // A maker note holding a small TIFF-like header and a whole preview JPEG, closed by a marker
    // word, so any byte of it left in a copy can be found.
    const QByteArray makerNote = QByteArray("MAKERNOTE\0II*\0", 14) + t.dword(8) + previewJpeg() + "MAKEREND";
    // Index 0 is IFD0; 1 and 2 are the Exif and GPS directories, reached through pointers in IFD0;
    // 3 is IFD1, named as the thumbnail directory in the build call.
    std::vector<std::vector<TestEntry>> d(4);
    // The orientation parameter goes in the short under 0x0112. The two resolution rationals, 8
    // bytes each, do not fit in a record and are stored apart.
    d[0] = {TiffBuilder::bytes(0x010F, 2, QByteArray("Camera", 7)),
            t.shortEntry(0x0112, orientation),
            {0x011A, 5, 1, t.rationals({{72, 1}})},
            {0x011B, 5, 1, t.rationals({{72, 1}})},
            t.shortEntry(0x0128, 2),
            t.shortEntry(0x0213, 1),
            TiffBuilder::pointer(0x8769, 1),
            TiffBuilder::pointer(0x8825, 2)};
    d[1] = {TiffBuilder::bytes(0x9000, 7, "0230"),
            TiffBuilder::bytes(0x9101, 7, QByteArray("\1\2\3\0", 4)),
            TiffBuilder::bytes(0x927C, 7, makerNote),
            TiffBuilder::bytes(0xA000, 7, "0100"),
            t.shortEntry(0xA001, 1),
            t.longEntry(0xA002, 64),
            t.longEntry(0xA003, 48)};
    // Each GPS coordinate is three rationals, 24 bytes, stored apart; the seconds numerators are
    // the bytes the leak tests search for.
    d[2] = {TiffBuilder::bytes(0x0000, 1, QByteArray("\2\3\0\0", 4)),
            TiffBuilder::bytes(0x0001, 2, QByteArray("N\0", 2)),
            {0x0002, 5, 3, t.rationals({{38, 1}, {42, 1}, {kLatitudeSeconds, 100000}})},
            TiffBuilder::bytes(0x0003, 2, QByteArray("W\0", 2)),
            {0x0004, 5, 3, t.rationals({{9, 1}, {8, 1}, {kLongitudeSeconds, 100000}})}};
    d[3] = {t.shortEntry(0x0103, 6)};
    // Directory 3 gets the thumbnail records, and a second preview JPEG follows the block.
    return t.build(d, 3, previewJpeg());
}

/// The GPS directory alone, as bytes with no TIFF header before them: what
/// could hide inside a comment's value.
QByteArray bareGpsDirectory(bool little)
{
    const TiffBuilder t(little);
    // Offsets 38 and 62 are what the values would have if this directory sat at offset 8 of a TIFF
    // block: 2 + 2 × 12 + 4 makes 30 bytes of directory, so latitude lands at 8 + 30 = 38 and
    // longitude 24 bytes later, at 62.
    QByteArray b = t.word(2);
    b += t.word(0x0002) + t.word(5) + t.dword(3) + t.dword(38);
    b += t.word(0x0004) + t.word(5) + t.dword(3) + t.dword(62);
    b += t.dword(0) + t.rationals({{38, 1}, {42, 1}, {kLatitudeSeconds, 100000}})
        + t.rationals({{9, 1}, {8, 1}, {kLongitudeSeconds, 100000}});
    return b;
}

/// A whole TIFF block holding a GPS directory, without the Exif header.
QByteArray tiffWithGps(bool little)
{
    const TiffBuilder t(little);
    std::vector<std::vector<TestEntry>> d(2);
    d[0] = {TiffBuilder::pointer(0x8825, 1)};
    d[1] = {{0x0002, 5, 3, t.rationals({{38, 1}, {42, 1}, {kLatitudeSeconds, 100000}})}};
    // mid(6) drops the Exif header and leaves a bare TIFF block that starts with its byte-order
    // mark.
    return t.build(d, -1, {}).mid(6);
}

/// An Exif block with the camera's make in IFD0 and the given entries in
/// its Exif directory.
QByteArray exifWith(bool little, std::vector<TestEntry> exifEntries)
{
    const TiffBuilder t(little);
    std::vector<std::vector<TestEntry>> d(2);
    d[0] = {TiffBuilder::bytes(0x010F, 2, QByteArray("Camera", 7)), TiffBuilder::pointer(0x8769, 1)};
    // Sorted by tag, so the Exif directory lists its tags in ascending order whatever order a case
    // gives them.
    std::sort(exifEntries.begin(), exifEntries.end(), [](const TestEntry& a, const TestEntry& b) { return a.tag < b.tag; });
    d[1] = std::move(exifEntries);
    return t.build(d, -1, {});
}

// ---------------------------------------------------------------------------
// The other metadata segments of phones, drones and Photoshop.

constexpr QByteArrayView kXmpHeader("http://ns.adobe.com/xap/1.0/\0", 29);

// An APP1 segment: the 29-byte header with its closing zero, then a packet wrapper around an RDF
// body made of description.
QByteArray xmpSegment(const QByteArray& description)
{
    return segment(0xE1, kXmpHeader.toByteArray() + R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>)"
                             R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
                       + description + R"(</rdf:RDF></x:xmpmeta><?xpacket end="w"?>)");
}

/// A phone's motion photo: the video after the picture, told of in XMP,
/// with extended XMP in a further segment.
QByteArray motionPhotoSegments()
{
    // The main packet gives the video's offset and length and an extended-XMP id, and it also
    // carries an orientation of 6 and a creator that the copy must keep.
    const QByteArray main = xmpSegment(
        R"(<rdf:Description rdf:about="" xmlns:GCamera="http://ns.google.com/photos/1.0/camera/")"
        R"( xmlns:Camera="http://ns.google.com/photos/1.0/camera/" xmlns:xmpNote="http://ns.adobe.com/xmp/note/")"
        R"( xmlns:Container="http://ns.google.com/photos/1.0/container/" xmlns:Item="http://ns.google.com/photos/1.0/container/item/")"
        R"( xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:t="http://ns.adobe.com/tiff/1.0/")"
        R"( GCamera:MicroVideo="1" GCamera:MicroVideoVersion="1" GCamera:MicroVideoOffset="2000000")"
        R"( Camera:MotionPhoto="1" Camera:MotionPhotoVersion="1" xmpNote:HasExtendedXMP="0123456789ABCDEF0123456789ABCDEF">)"
        R"(<t:Orientation>6</t:Orientation><dc:creator><rdf:Seq><rdf:li>Ana</rdf:li></rdf:Seq></dc:creator>)"
        R"(<Container:Directory><rdf:Seq><rdf:li rdf:parseType="Resource"><Container:Item Item:Mime="video/mp4" Item:Semantic="MotionPhoto" Item:Length="2000000"/>)"
        R"(</rdf:li></rdf:Seq></Container:Directory></rdf:Description>)");
    // The extension segment holds its header, the same 32-character id, a total length and an
    // offset of 4 big-endian bytes each, and then its chunk.
    const QByteArray extension = segment(0xE1, QByteArray("http://ns.adobe.com/xmp/extension/\0", 35)
                                                   + "0123456789ABCDEF0123456789ABCDEF" + bigEndian(40, 4) + bigEndian(0, 4)
                                                   + "<x:xmpmeta>EXTENDED-DEPTH</x:xmpmeta>");
    return main + extension;
}

/// A drone's XMP: its own namespace for the position, GPS under a prefix
/// other than "exif" bound to the Exif namespace.
QByteArray droneSegments()
{
    // The element GpsLongtitude is spelt as written here, and the DronePosition case expects it
    // gone.
    return xmpSegment(
        R"(<rdf:Description rdf:about="" xmlns:drone-dji="http://www.dji.com/drone-dji/1.0/")"
        R"( xmlns:e="http://ns.adobe.com/exif/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/")"
        R"( drone-dji:GpsLatitude="38.7110" drone-dji:GpsLongitude="-9.1420" drone-dji:AbsoluteAltitude="+120.50")"
        R"( drone-dji:RelativeAltitude="+60.00" drone-dji:GimbalYawDegree="+12.30" e:GPSAltitude="12050/100">)"
        R"(<drone-dji:GpsLongtitude>-9.1420</drone-dji:GpsLongtitude><e:GPSLatitude>38,42.66N</e:GPSLatitude>)"
        R"(<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Over the river</rdf:li></rdf:Alt></dc:title></rdf:Description>)");
}

/// Places under namespaces no list of places names: a drone's laser
/// rangefinder target, Darwin Core, W3C's basic geo vocabulary; places said
/// in comments, an instruction and character data; a comment segment.
QByteArray unlistedPlaceSegments()
{
    // A comment segment (marker FE) holding a place in plain words comes before the XMP.
    return segment(0xFE, "Taken at 38.7110 -9.1420")
        + xmpSegment(
            R"(<rdf:Description rdf:about="" xmlns:drone-dji="http://www.dji.com/drone-dji/1.0/")"
            R"( xmlns:dwc="http://rs.tdwg.org/dwc/terms/" xmlns:geo="http://www.w3.org/2003/01/geo/wgs84_pos#")"
            R"( xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:exif="http://ns.adobe.com/exif/1.0/")"
            R"( drone-dji:LRFTargetLat="38.71234" drone-dji:LRFTargetLon="-9.14321" drone-dji:LRFTargetAbsAlt="88.8")"
            R"( dwc:decimalLatitude="38.71555" geo:lat="38.71666" geo:long="-9.14666" exif:ExposureTime="1/250">)"
            R"(<dwc:locality>Praca do Comercio</dwc:locality><!-- shot at 38.71777 --><?where 38.71888?>)"
            R"(<dc:description><rdf:Alt><rdf:li xml:lang="x-default">Morning<![CDATA[<exif:GPSLatitude>38,42.99N</exif:GPSLatitude>]]></rdf:li></rdf:Alt></dc:description>)"
            R"(<dc:coverage>Lisbon harbour</dc:coverage></rdf:Description>)");
}

/// Place names in XMP, IPTC Core and Extension included.
QByteArray xmpPlaceSegments()
{
    return xmpSegment(
        R"(<rdf:Description rdf:about="" xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/")"
        R"( xmlns:Iptc4xmpCore="http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/" xmlns:Iptc4xmpExt="http://iptc.org/std/Iptc4xmpExt/2008-02-29/")"
        R"( xmlns:exif="http://ns.adobe.com/exif/1.0/")"
        R"( photoshop:City="Lisbon" photoshop:State="Lisboa" photoshop:Country="Portugal" photoshop:Headline="Harbour at dawn")"
        R"( Iptc4xmpCore:Location="Alfama" Iptc4xmpCore:CountryCode="PRT">)"
        R"(<Iptc4xmpExt:LocationShown><rdf:Bag><rdf:li rdf:parseType="Resource"><Iptc4xmpExt:Sublocation>Cais do Sodre</Iptc4xmpExt:Sublocation>)"
        R"(<exif:GPSLatitude>38,42.3N</exif:GPSLatitude></rdf:li></rdf:Bag></Iptc4xmpExt:LocationShown>)"
        R"(<Iptc4xmpExt:LocationCreated rdf:parseType="Resource"><Iptc4xmpExt:City>Belem</Iptc4xmpExt:City></Iptc4xmpExt:LocationCreated>)"
        R"(</rdf:Description>)");
}

QByteArray iptcDataset(unsigned record, unsigned dataset, const QByteArray& value)
{
    // A dataset is the byte 1C, the record, the dataset number and a 2-byte big-endian length:
    // iptcDataset(2, 90, "Lisbon") is 5 header bytes and 6 value bytes, 11 in all.
    return QByteArray("\x1C", 1) + static_cast<char>(record) + static_cast<char>(dataset)
        + bigEndian(static_cast<quint64>(value.size()), 2) + value;
}

QByteArray imageResource(unsigned id, const QByteArray& data)
{
    // The two zero bytes are an empty name padded to even length; then come a 4-byte size, the
    // data, and a zero pad when the size is odd. imageResource(0x03ED, "ok") comes to 14 bytes.
    return "8BIM" + bigEndian(id, 2) + QByteArray(2, '\0') + bigEndian(static_cast<quint64>(data.size()), 4) + data
        + QByteArray(data.size() % 2, '\0');
}

/// IPTC with place names, and Photoshop's thumbnails, as Photoshop saves them.
QByteArray photoshopSegments()
{
    // The first dataset, record 2 number 0 with value 00 04, opens the record; the later ones
    // carry the words the leak cases look for.
    const QByteArray iptc = iptcDataset(2, 0, QByteArray("\0\4", 2)) + iptcDataset(2, 5, "Harbour")
        + iptcDataset(2, 90, "Lisbon") + iptcDataset(2, 92, "Alfama") + iptcDataset(2, 95, "Lisboa")
        + iptcDataset(2, 100, "PRT") + iptcDataset(2, 101, "Portugal") + iptcDataset(2, 118, "Rua das Flores 1")
        + iptcDataset(2, 120, "Boats at dawn");
    // A thumbnail resource: 28 bytes of format, sizes and planes, then the JPEG.
    const QByteArray thumbnail = bigEndian(1, 4) + bigEndian(16, 4) + bigEndian(12, 4) + bigEndian(48, 4)
        + bigEndian(576, 4) + bigEndian(static_cast<quint64>(previewJpeg().size()), 4) + bigEndian(24, 2)
        + bigEndian(1, 2) + previewJpeg();
    // The resources are the IPTC, two thumbnails, a digest computed over the IPTC bytes, a 16-byte
    // block, one named NAMED (a length byte of 5 plus 5 letters, 6 bytes, already even) holding
    // Vers01, and one under id 0x0BB7 holding Unlist.
    return segment(0xED, QByteArray("Photoshop 3.0\0", 14) + imageResource(0x0404, iptc) + imageResource(0x040C, thumbnail)
                             + imageResource(0x0409, thumbnail)
                             + imageResource(0x0425, QCryptographicHash::hash(iptc, QCryptographicHash::Md5))
                             + imageResource(0x03ED, QByteArray(16, 'R'))
                             + "8BIM" + bigEndian(0x0421, 2) + "\x05NAMED" + bigEndian(6, 4) + "Vers01"
                             + imageResource(0x0BB7, "Unlist"));
}

/// A camera's multi-picture format: its index in APP2, a second picture
/// after the first one's end.
QByteArray mpfSegments()
{
    // APP2 holding MPF, a big-endian TIFF header pointing to offset 8, and text standing for the
    // index; the MultiPicture case adds the second picture itself after the end marker.
    return segment(0xE2, QByteArray("MPF\0MM\0*\0\0\0\x08", 12) + "MPF-INDEX");
}

// ---------------------------------------------------------------------------

/// A colour profile: a header with its size, and a copyright tag.
const QByteArray kProfile = bigEndian(160, 4) + QByteArray(124, 'P') + bigEndian(1, 4) + "cprt" + bigEndian(144, 4)
    + bigEndian(16, 4) + QByteArray("text\0\0\0\0Profile!", 16);

/// An original with the segments after its start, and bytes after its end.
QByteArray original(const QByteArray& segments, const QByteArray& exif, const QByteArray& after = {})
{
    // The profile and the Exif go into the encoded picture; segments are spliced in right after
    // its two-byte start marker, and after follows its end marker.
    testing::JpegOptions options;
    options.exif = exif;
    options.iccProfile = kProfile;
    const QByteArray plain = testing::encodeJpeg(testing::patternImage(64, 48), options);
    return plain.left(2) + segments + plain.mid(2) + after;
}

FitResult copyOf(const QByteArray& jpeg, CopyMetadata metadata)
{
    // Only the metadata choice changes from case to case, so any difference between copies comes
    // from it.
    FitRequest request{{}, {32, 32, Preset::NormalWeb}};
    request.copy.metadata = metadata;
    return fitJpeg(MemorySource(jpeg), request);
}

struct LeakCase {
    const char* name;
    std::function<QByteArray()> original;
    CopyMetadata metadata;
    std::vector<QByteArray> gone;  ///< bytes the copy must not carry
    std::vector<QByteArray> kept;  ///< bytes it must still carry
};

class Leak : public ::testing::TestWithParam<LeakCase> {};

TEST_P(Leak, TheCopyCarriesNothingLeftBehindAndKeepsWhatIsWanted)
{
    const LeakCase& row = GetParam();
    const QByteArray before = row.original();
    const FitResult result = copyOf(before, row.metadata);
    ASSERT_TRUE(result.ok()) << faultText(result.fault).toStdString();
    const QByteArray& copy = result.jpeg;
    for (const QByteArray& bytes : row.gone)
        EXPECT_FALSE(copy.contains(bytes)) << bytes.toStdString();
    for (const QByteArray& bytes : row.kept)
        EXPECT_TRUE(copy.contains(bytes)) << bytes.toStdString();

    // No embedded picture in any segment, nothing after the picture's end.
    for (const MetadataSegment& s : segmentsOf(copy))
        EXPECT_FALSE(s.data.contains(QByteArrayView("\xFF\xD8\xFF", 3))) << "in segment " << std::hex << s.marker;
    // Ending with the end marker and holding exactly one start marker shows that neither a
    // trailing second picture nor an embedded one came along.
    EXPECT_TRUE(copy.endsWith("\xFF\xD9"));
    EXPECT_EQ(copy.count(QByteArrayView("\xFF\xD8", 2)), 1);

    // What shows the picture right comes along: it is upright as the
    // original is shown, with its colour profile.
    const JpegFrame frame = readJpegMarkers(MemorySource(copy));
    // The Exif originals give orientation 6, yet the copy must read 1, meaning the copy is stored
    // upright.
    EXPECT_EQ(frame.orientation, 1);
    EXPECT_TRUE(copy.contains(kProfile));
    // Place is checked in the parsed Exif only for the cases that drop it.
    if (row.metadata == CopyMetadata::NoLocation) {
        EXPECT_FALSE(exifHasLocation(frame.exif));
    }
}

// Whatever is left of a maker note shows up as this prefix.
const QByteArray kMakerNote("MAKERNOTE");
// The latitude numerator as each byte order stores it, so a case searches in the form its block
// uses.
const QByteArray kLatitudeBytes = TiffBuilder(true).dword(kLatitudeSeconds);
const QByteArray kLatitudeBytesMotorola = TiffBuilder(false).dword(kLatitudeSeconds);

// Each case pairs an original with a metadata choice. With All, maker notes and embedded pictures
// still go but GPS bytes stay. With NoLocation, places go, including GPS directories hidden in a
// user comment, while user-comment words and the tags named in WordsInUserCommentAndListedTags
// stay. In IptcPlaceNames the name NAMED goes but its data Vers01 stays.
INSTANTIATE_TEST_SUITE_P(Originals, Leak, ::testing::Values(
    LeakCase{"MakerNotePreviewIntel", [] { return original({}, cameraExif(true)); }, CopyMetadata::All,
             {kMakerNote, "MAKEREND"}, {"Camera", kLatitudeBytes}},
    LeakCase{"MakerNotePreviewMotorola", [] { return original({}, cameraExif(false)); }, CopyMetadata::All,
             {kMakerNote}, {"Camera", kLatitudeBytesMotorola}},
    LeakCase{"GpsBytesIntel", [] { return original({}, cameraExif(true)); }, CopyMetadata::NoLocation,
             {kMakerNote, kLatitudeBytes, TiffBuilder(true).dword(kLongitudeSeconds)}, {"Camera"}},
    LeakCase{"GpsBytesMotorola", [] { return original({}, cameraExif(false)); }, CopyMetadata::NoLocation,
             {kMakerNote, kLatitudeBytesMotorola, TiffBuilder(false).dword(kLongitudeSeconds)}, {"Camera"}},
    LeakCase{"PhotoshopThumbnail", [] { return original(photoshopSegments(), {}); }, CopyMetadata::All,
             {}, {"Harbour", "Lisbon", "Boats at dawn", QByteArray(16, 'R'), "Rua das Flores",
                  "NAMED", "Unlist"}},
    LeakCase{"IptcPlaceNames", [] { return original(photoshopSegments(), {}); }, CopyMetadata::NoLocation,
             {"Lisbon", "Alfama", "Lisboa", "PRT", "Portugal", "Rua das Flores", "NAMED", "Unlist"},
             {"Harbour", "Boats at dawn", QByteArray(16, 'R'), "Vers01"}},
    LeakCase{"MakerNoteWithoutPicture",
             [] { return original({}, exifWith(true, {TiffBuilder::bytes(0x927C, 7, "PLAINMAKERNOTE:42")})); },
             CopyMetadata::All, {"PLAINMAKERNOTE"}, {"Camera"}},
    LeakCase{"PrivateValueHoldingPicture",
             [] { return original({}, exifWith(true, {TiffBuilder::bytes(0xC5A1, 7, "PRIVATE" + previewJpeg())})); },
             CopyMetadata::All, {"PRIVATE"}, {"Camera"}},
    LeakCase{"PrivateValueHoldingTiff",
             [] { return original({}, exifWith(false, {TiffBuilder::bytes(0xC5A1, 7, "PRIVATE" + tiffWithGps(true))})); },
             CopyMetadata::All, {"PRIVATE", kLatitudeBytes}, {"Camera"}},
    LeakCase{"GpsDirectoryInUserComment",
             [] { return original({}, exifWith(true, {TiffBuilder::bytes(0x9286, 7, QByteArray("ASCII\0\0\0", 8) + bareGpsDirectory(true))})); },
             CopyMetadata::NoLocation, {kLatitudeBytes, TiffBuilder(true).dword(kLongitudeSeconds)}, {"Camera"}},
    LeakCase{"GpsDirectoryInWideUserComment",
             [] { return original({}, exifWith(false, {TiffBuilder::bytes(0x9286, 7, QByteArray("UNICODE\0", 8) + bareGpsDirectory(false))})); },
             CopyMetadata::NoLocation, {kLatitudeBytesMotorola}, {"Camera"}},
    LeakCase{"WordsInUserCommentAndListedTags",
             [] {
                 const TiffBuilder order(true);
                 return original({}, exifWith(true, {TiffBuilder::bytes(0x9286, 7, QByteArray("ASCII\0\0\0Morning tide\0", 21)),
                                                     TiffBuilder::bytes(0xA434, 2, QByteArray("Lens 35mm", 10)),
                                                     {0x829A, 5, 1, order.rationals({{1, 250}})}}));
             },
             CopyMetadata::NoLocation, {}, {"Camera", "Morning tide", "Lens 35mm", TiffBuilder(true).rationals({{1, 250}})}},
    LeakCase{"UnlistedTagsWithoutPlace",
             [] {
                 // An unknown string, an unknown long and nine longs repeating the latitude bytes
                 // (36 bytes, stored apart) are all expected to go when place is dropped, whether
                 // they hold a place or not.
                 const TiffBuilder order(true);
                 return original({}, exifWith(true, {TiffBuilder::bytes(0xC5A2, 2, QByteArray("PRIVATE-WORDS", 14)),
                                                     order.longEntry(0x9402, 0x5EC0DE53),
                                                     {0x9214, 4, 9, order.dword(kLatitudeSeconds).repeated(9)}}));
             },
             CopyMetadata::NoLocation, {"PRIVATE-WORDS", TiffBuilder(true).dword(0x5EC0DE53), kLatitudeBytes}, {"Camera"}},
    LeakCase{"UnlistedPlacesKeptByDefault", [] { return original(unlistedPlaceSegments(), {}); }, CopyMetadata::All,
             {}, {"Taken at 38.7110", "LRFTargetLat", "38.71555", "38.71666", "Praca do Comercio", "38.71777", "38.71888",
                  "38,42.99N", "Lisbon harbour"}},
    LeakCase{"UnlistedPlaces", [] { return original(unlistedPlaceSegments(), {}); }, CopyMetadata::NoLocation,
             {"38.71", "-9.14", "88.8", "LRFTarget", "dwc", "geo", "Praca", "Lisbon", "<!--", "<?where", "CDATA",
              "38,42.99N"},
             {"exif:ExposureTime=\"1/250\"", "Morning"}},
    LeakCase{"MultiPicture", [] { return original(mpfSegments(), {}, previewJpeg()); }, CopyMetadata::All,
             {"MPF"}, {}},
    LeakCase{"MotionPhoto", [] { return original(motionPhotoSegments(), {}); }, CopyMetadata::All,
             {"MicroVideo", "MotionPhoto", "2000000", "Container:Directory", "video/mp4", "HasExtendedXMP", "EXTENDED-DEPTH",
              "xmp/extension"},
             {"<t:Orientation>1</t:Orientation>", "<rdf:li>Ana</rdf:li>"}},
    LeakCase{"DroneKeepsItsPlaceByDefault", [] { return original(droneSegments(), {}); }, CopyMetadata::All,
             {}, {"drone-dji:GpsLatitude=\"38.7110\"", "<e:GPSLatitude>", "Over the river"}},
    LeakCase{"DronePosition", [] { return original(droneSegments(), {}); }, CopyMetadata::NoLocation,
             {"38.71", "-9.14", "120.50", "60.00", "GPSAltitude", "GPSLatitude", "GpsLongtitude", "38,42", "drone-dji"},
             {"Over the river"}},
    LeakCase{"XmpPlacesKeptByDefault", [] { return original(xmpPlaceSegments(), {}); }, CopyMetadata::All,
             {}, {"Lisbon", "Alfama", "Belem", "Cais do Sodre"}},
    LeakCase{"XmpPlaceNames", [] { return original(xmpPlaceSegments(), {}); }, CopyMetadata::NoLocation,
             {"Lisbon", "Lisboa", "Portugal", "Alfama", "PRT", "Cais do Sodre", "Belem", "38,42", "LocationShown",
              "LocationCreated"},
             {"photoshop:Headline=\"Harbour at dawn\""}}),
    CaseName());

TEST(RebuiltExif, IsBuiltAnewSoundWithEveryValueOnAWordInTagOrder)
{
    for (const bool little : {true, false}) {
        for (const MetadataKeeps keeps : {MetadataKeeps::All, MetadataKeeps::AllButLocation}) {
            SCOPED_TRACE(little ? "Intel" : "Motorola");
            // exifForCopy rebuilds the camera Exif with 24 and 32 passed in; the result must be
            // sound in both byte orders and both keep modes.
            const QByteArray exif = exifForCopy(cameraExif(little), 24, 32, keeps);
            ASSERT_TRUE(exifIsSound(exif));
            EXPECT_EQ(exifOrientation(exif), 1);
            // Location survives only with All.
            EXPECT_EQ(exifHasLocation(exif), keeps == MetadataKeeps::All);
            // Resolutions stored apart keep their values.
            const TiffBuilder t(little);
            // The 72/1 rationals, stored apart in the source, are looked for in the rebuilt
            // block's own byte order.
            EXPECT_TRUE(exif.contains(t.rationals({{72, 1}})));
            EXPECT_FALSE(exif.contains(kMakerNote));
            EXPECT_FALSE(exif.contains(QByteArrayView("\xFF\xD8\xFF", 3)));
            // Nothing but IFD0's tail says "no thumbnail"; built again, the
            // block is its own fixed point.
            EXPECT_EQ(exifForCopy(exif, 24, 32, keeps), exif);
        }
    }
}

// No value holds a JPEG's start, yet laid side by side in the copy a value
// and its neighbour can spell one, so a picture split between them would
// ride along. Each case keeps the rest.
TEST(RebuiltExif, NoPictureRidesAlongAcrossASeam)
{
    const QByteArray start("\xFF\xD8\xFF\xE0", 4);
    const QByteArray head = QByteArray("before") + start.left(2);  // stored apart, ends in FF D8
    const QByteArray tail = start.mid(2) + "after!";               // stored apart, starts with FF E0
    struct Seam {
        const char* name;
        std::function<std::vector<TestEntry>(const TiffBuilder&)> entries;
    };
    const std::vector<Seam> seams = {
        {"AValueInItsRecord", [&](const TiffBuilder&) { return std::vector<TestEntry>{TiffBuilder::bytes(0xC400, 7, start)}; }},
        {"TwoValuesStoredApart",
         [&](const TiffBuilder&) {
             return std::vector<TestEntry>{TiffBuilder::bytes(0xC400, 7, head), TiffBuilder::bytes(0xC401, 7, tail)};
         }},
        {"AValueInItsRecordAndTheNextTag",
         [&](const TiffBuilder& t) {
             // The next record's tag starts with FF in the block's own order.
             const unsigned next = t.word(0xC4FF).startsWith('\xFF') ? 0xC4FF : 0xFFC4;
             // Intel writes 0xC4FF as FF C4 and Motorola writes 0xFFC4 as FF C4, so in both orders
             // the record's trailing FF D8 meets FF C4. Both tags sort after 0xC400.
             return std::vector<TestEntry>{TiffBuilder::bytes(0xC400, 7, QByteArray("\0\0\xFF\xD8", 4)),
                                           TiffBuilder::bytes(next, 7, "next value")};
         }},
    };
    for (const bool little : {true, false}) {
        const TiffBuilder t(little);
        for (const Seam& seam : seams) {
            SCOPED_TRACE(std::string(seam.name) + (little ? " Intel" : " Motorola"));
            // IFD0 alone, holding a make and orientation 6, with the seam's records after them in
            // tag order.
            std::vector<TestEntry> ifd0 = {TiffBuilder::bytes(0x010F, 2, QByteArray("Camera", 7)), t.shortEntry(0x0112, 6)};
            for (const TestEntry& e : seam.entries(t))
                ifd0.push_back(e);
            const QByteArray original = t.build({ifd0}, -1, {});
            // The source is checked to be sound, so any failure below comes from the rebuild.
            ASSERT_TRUE(exifIsSound(original));
            for (const MetadataKeeps keeps : {MetadataKeeps::All, MetadataKeeps::AllButLocation}) {
                const QByteArray exif = exifForCopy(original, 24, 32, keeps);
                ASSERT_TRUE(exifIsSound(exif));
                EXPECT_FALSE(exif.contains(QByteArrayView("\xFF\xD8\xFF", 3)));
                EXPECT_TRUE(exif.contains("Camera"));
                EXPECT_EQ(exifForCopy(exif, 24, 32, keeps), exif);
            }
        }
    }
}

TEST(RebuiltExif, AnOrientationAloneIsItsOwnCopyAndOneOutOfRangeBecomesUpright)
{
    // A block of orientation 1 comes back unchanged from the rebuild; 9, out of range as the test
    // name says, comes out as 1.
    EXPECT_EQ(exifForCopy(exifWithOrientation(1), 10, 10), exifWithOrientation(1));
    EXPECT_EQ(exifOrientation(exifForCopy(cameraExif(true, 9), 10, 10)), 1);
}

/// Where exiftool is installed (scripts/setup-common.sh installs it), a
/// second reader finds the copy's metadata valid in both byte orders.
TEST(RebuiltExif, AnotherReaderFindsTheCopyValid)
{
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    // Skipped rather than failed where exiftool is not on the path.
    if (exiftool.isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const testing::TempTree tree;
    for (const bool little : {true, false}) {
        for (const CopyMetadata metadata : {CopyMetadata::All, CopyMetadata::NoLocation}) {
            // Both segment sets and the camera Exif go into one original, so the copy has every
            // kind of segment at once.
            const FitResult result = copyOf(original(photoshopSegments() + motionPhotoSegments(), cameraExif(little)), metadata);
            ASSERT_TRUE(result.ok());
            const QString path = tree.path(QStringLiteral("copy.jpg"));
            testing::writeFile(path, result.jpeg);
            QProcess process;
            process.start(exiftool, {QStringLiteral("-validate"), QStringLiteral("-warning"), QStringLiteral("-a"),
                                     QStringLiteral("-s3"), path});
            // Bounded to 60 seconds, so a hang fails the assertion instead of stalling the suite.
            ASSERT_TRUE(process.waitForFinished(60000));
            const QString said = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).trimmed();
            EXPECT_EQ(said, QStringLiteral("OK")) << (little ? "Intel " : "Motorola ") << said.toStdString();
        }
    }
}

/// Another reader lists every tag of a copy without place: none names a
/// place, and the tags known to carry none are still there.
TEST(RebuiltExif, AnotherReaderFindsNoPlaceInACopyWithoutOne)
{
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (exiftool.isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const testing::TempTree tree;
    const QByteArray segments = photoshopSegments() + droneSegments() + xmpPlaceSegments() + unlistedPlaceSegments();
    const FitResult result = copyOf(original(segments, cameraExif(true)), CopyMetadata::NoLocation);
    ASSERT_TRUE(result.ok());
    const QString path = tree.path(QStringLiteral("copy.jpg"));
    testing::writeFile(path, result.jpeg);
    QProcess process;
    // -a keeps duplicate tags, -G1 prefixes each tag with its group, -s prints tag names, and -n
    // prints values unconverted; the kept lines below match that layout down to its column
    // padding.
    process.start(exiftool, {QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-s"), QStringLiteral("-n"), path});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString said = QString::fromUtf8(process.readAllStandardOutput());
    // Matched without regard to case anywhere in the listing, so a tag name such as Comment, or a
    // number such as 38.7, fails the test too.
    for (const char* place : {"GPS", "City", "Country", "Location", "Province", "State", "Latitude", "Longitude",
                              "Altitude", "LRF", "dwc", "Comment", "Coverage", "38.7", "-9.14", "Lisbon", "Praca"}) {
        EXPECT_FALSE(said.contains(QLatin1String(place), Qt::CaseInsensitive)) << place << "\n" << said.toStdString();
    }
    // The orientation line also pins the value, 1.
    for (const char* kept : {"[IFD0]          Make", "[XMP-dc]        Title", "[XMP-photoshop] Headline",
                             "[IPTC]          Caption-Abstract", "[IFD0]          Orientation                     : 1"}) {
        EXPECT_TRUE(said.contains(QLatin1String(kept))) << kept << "\n" << said.toStdString();
    }
}

// ---------------------------------------------------------------------------
// The XMP edit itself.

struct XmpCase {
    const char* name;
    QByteArray packet;
    MetadataKeeps keeps;
    QByteArray edited;  ///< empty: nothing of the packet is kept
};

class XmpEdit : public ::testing::TestWithParam<XmpCase> {};

TEST_P(XmpEdit, MatchesPropertiesByNamespaceInOnePass)
{
    // Compared byte for byte, so kept text, spacing and quoting must come through unchanged.
    EXPECT_EQ(xmpForCopy(GetParam().packet, GetParam().keeps), GetParam().edited);
}

constexpr MetadataKeeps kAll = MetadataKeeps::All;
constexpr MetadataKeeps kNoPlace = MetadataKeeps::AllButLocation;

// A prefix counts by the namespace it is bound to, not by its spelling, and a dropped attribute
// takes its leading space with it. Without place, only listed properties of listed namespaces
// stay; comments, instructions, character data and words outside properties go, and the packet
// wrapper is written anew. An unbound prefix is judged by the property's name. A value that starts
// like a base64 picture goes even with All. Ill-formed packets, a document type or an attribute
// with no value give an empty result.
INSTANTIATE_TEST_SUITE_P(Packets, XmpEdit, ::testing::Values(
    XmpCase{"OrientationUnderAnyPrefix",
            R"(<a xmlns:q="http://ns.adobe.com/tiff/1.0/" q:Orientation = '8'><q:Orientation>6</q:Orientation></a>)", kAll,
            R"(<a xmlns:q="http://ns.adobe.com/tiff/1.0/" q:Orientation = '1'><q:Orientation>1</q:Orientation></a>)"},
    XmpCase{"TiffPrefixOfAnotherNamespaceIsNotTheOrientation",
            R"(<a xmlns:tiff="urn:other" tiff:Orientation="8"/>)", kAll, R"(<a xmlns:tiff="urn:other" tiff:Orientation="8"/>)"},
    XmpCase{"GpsUnderAnotherPrefixOfTheExifNamespace",
            R"(<rdf:Description xmlns:g="http://ns.adobe.com/exif/1.0/" g:GPSLatitude="1,2N" g:ExposureTime="1/8"><g:GPSTimeStamp>x</g:GPSTimeStamp></rdf:Description>)",
            kNoPlace, R"(<rdf:Description xmlns:g="http://ns.adobe.com/exif/1.0/" g:ExposureTime="1/8"></rdf:Description>)"},
    XmpCase{"DefaultNamespaceElement",
            R"(<rdf:Description xmlns="http://ns.adobe.com/photoshop/1.0/"><City>Porto</City><Headline>h</Headline></rdf:Description>)", kNoPlace,
            R"(<rdf:Description xmlns="http://ns.adobe.com/photoshop/1.0/"><Headline>h</Headline></rdf:Description>)"},
    // The prefix is bound to the Photoshop namespace in the nested
    // description alone: City there is a place, Headline is kept; after it,
    // the outer binding (unknown) holds again.
    XmpCase{"PrefixReboundToPhotoshopInANestedElement",
            R"(<rdf:RDF xmlns:p="urn:x" p:City="outer"><rdf:Description xmlns:p="http://ns.adobe.com/photoshop/1.0/" p:City="Lisbon" p:Headline="Harbour">)"
            R"(<p:State>Lisboa</p:State></rdf:Description><rdf:Description p:Headline="unknown"/></rdf:RDF>)",
            kNoPlace,
            R"(<rdf:RDF><rdf:Description xmlns:p="http://ns.adobe.com/photoshop/1.0/" p:Headline="Harbour">)"
            R"(</rdf:Description><rdf:Description/></rdf:RDF>)"},
    XmpCase{"AnglesAndQuotesInValues", R"(<rdf:Description xmlns:p="http://ns.adobe.com/photoshop/1.0/" p:City='a>"b' p:Headline="x>y"/>)",
            kNoPlace, R"(<rdf:Description xmlns:p="http://ns.adobe.com/photoshop/1.0/" p:Headline="x>y"/>)"},
    XmpCase{"UnlistedPropertiesOfListedNamespaces",
            R"(<rdf:Description xmlns:p="http://ns.adobe.com/photoshop/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/" p:Whereabouts="Porto" p:Credit="Ana">)"
            R"(<dc:coverage>Porto</dc:coverage><dc:title>t</dc:title><Iptc4xmpCore:CreatorContactInfo Iptc4xmpCore:CiAdrCity="Porto"/></rdf:Description>)",
            kNoPlace,
            R"(<rdf:Description xmlns:p="http://ns.adobe.com/photoshop/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/" p:Credit="Ana">)"
            R"(<dc:title>t</dc:title></rdf:Description>)"},
    XmpCase{"CommentsInstructionsAndCharacterDataWithoutPlace",
            R"(<?xpacket begin="" id="x"?><!-- 38.7 --><?where 38.7?><rdf:Description><dc:title><![CDATA[<exif:GPSLatitude>38.7</exif:GPSLatitude>]]>t</dc:title></rdf:Description><?xpacket end="r"?>)",
            kNoPlace,
            "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><rdf:Description><dc:title>t</dc:title></rdf:Description><?xpacket end=\"w\"?>"},
    XmpCase{"WordsOutsidePropertiesWithoutPlace",
            R"(38.7<x:xmpmeta> -9.1 <rdf:RDF>-9.1<rdf:Description>-9.1<dc:title>t</dc:title> </rdf:Description></rdf:RDF></x:xmpmeta>38.7)",
            kNoPlace, R"(<x:xmpmeta><rdf:RDF><rdf:Description><dc:title>t</dc:title> </rdf:Description></rdf:RDF></x:xmpmeta>)"},
    XmpCase{"WordsOutsidePropertiesKeptByDefault", R"(38.7<rdf:Description>-9.1</rdf:Description>)", kAll,
            R"(38.7<rdf:Description>-9.1</rdf:Description>)"},
    XmpCase{"Base64PictureInAnyProperty",
            R"(<a xmlns:p="urn:x" p:t="/9j/4AAQ"><p:i> /9j/4AAQSk </p:i><p:k>keep</p:k></a>)", kAll,
            R"(<a xmlns:p="urn:x"><p:k>keep</p:k></a>)"},
    XmpCase{"CommentsAndInstructionsPass", R"(<?xpacket begin=""?><!-- <b> --><a><![CDATA[<c>]]></a><?xpacket end="w"?>)",
            kAll, R"(<?xpacket begin=""?><!-- <b> --><a><![CDATA[<c>]]></a><?xpacket end="w"?>)"},
    XmpCase{"UnboundCustomPrefix",
            R"(<rdf:Description><exif:GPSLatitude>1</exif:GPSLatitude><tiff:Orientation>3</tiff:Orientation></rdf:Description>)",
            kNoPlace, R"(<rdf:Description><tiff:Orientation>1</tiff:Orientation></rdf:Description>)"},
    XmpCase{"UnboundCustomPrefixKeptByDefault", R"(<a><exif:GPSLatitude>1</exif:GPSLatitude></a>)", kAll,
            R"(<a><exif:GPSLatitude>1</exif:GPSLatitude></a>)"},
    XmpCase{"UnboundPrefixOfItsOwn", R"(<rdf:Description o:City="c" dc:title="t"/>)", kNoPlace,
            R"(<rdf:Description dc:title="t"/>)"},
    XmpCase{"UnclosedElement", R"(<a><exif:GPSa>)", kAll, {}},
    XmpCase{"MismatchedEnd", R"(<a><b></a></b>)", kAll, {}},
    XmpCase{"DocumentType", R"(<!DOCTYPE a><a/>)", kAll, {}},
    XmpCase{"AttributeWithoutValue", R"(<a b/>)", kAll, {}}),
    CaseName());

// depth opening elements, then depth closing ones: nested(2) is <a><a></a></a>.
QByteArray nested(int depth)
{
    return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

TEST(XmpEdit, NestingIsKeptToAHundredAndRefusedPastIt)
{
    EXPECT_EQ(xmpForCopy(nested(100)), nested(100));
    EXPECT_TRUE(xmpForCopy(nested(101)).isEmpty());
}

TEST(XmpEdit, AHostileSegmentOfUnclosedGpsElementsIsLeftBehindWhole)
{
    // 200 such segments once took over a minute to strip of their place.
    const QByteArray hostile = QByteArray(R"(<x xmlns:exif="http://ns.adobe.com/exif/1.0/">)")
        + QByteArray("<exif:GPSa>").repeated(5900);
    // 5900 unclosed elements leave the packet ill-formed, so it is dropped whole in both modes.
    EXPECT_TRUE(xmpForCopy(hostile, kNoPlace).isEmpty());
    EXPECT_TRUE(xmpForCopy(hostile, kAll).isEmpty());
    // As many closed ones are read through to the end and dropped.
    const QByteArray closed = QByteArray(R"(<x:xmpmeta xmlns:exif="http://ns.adobe.com/exif/1.0/">)")
        + QByteArray("<exif:GPSa>1</exif:GPSa>").repeated(2600) + "</x:xmpmeta>";
    // Each of the 2600 closed GPS elements goes, leaving the root with its binding; with All the
    // packet comes back unchanged.
    EXPECT_EQ(xmpForCopy(closed, kNoPlace), R"(<x:xmpmeta xmlns:exif="http://ns.adobe.com/exif/1.0/"></x:xmpmeta>)");
    EXPECT_EQ(xmpForCopy(closed, kAll), closed);
}

TEST(PhotoshopResources, WhatCannotBeReadComesAlongOnlyWhereItCanHideNothingLeftBehind)
{
    const QByteArray good = imageResource(0x03ED, "ok");
    // The IPTC resource is 12 header bytes, 11 of data and 1 pad, 24 in all; chopping 2 leaves 10
    // data bytes under a size field that still says 11.
    const QByteArray cut = imageResource(0x0404, iptcDataset(2, 90, "Lisbon")).chopped(2);
    EXPECT_EQ(photoshopForCopy(good), good);
    EXPECT_EQ(photoshopForCopy(good + "8BIM\x04\x04"), good + "8BIM\x04\x04");
    // The cut IPTC stays with All but goes when place is dropped, since what cannot be read could
    // hold a place.
    EXPECT_EQ(photoshopForCopy(good + cut), good + cut);
    EXPECT_EQ(photoshopForCopy(good + cut, kNoPlace), good);
    // 8BIM followed directly by a picture is dropped, not kept as unreadable.
    EXPECT_EQ(photoshopForCopy(good + "8BIM" + previewJpeg()), good);
    // Padding after the last resource is no resource.
    EXPECT_EQ(photoshopForCopy(good + QByteArray(6, '\0')), good);
}

TEST(PhotoshopResources, IptcThatCannotBeReadIsLeftBehindWithoutPlaceAndItsDigestGoesWithIt)
{
    // left(7) keeps the 5 header bytes of an 11-byte dataset and 2 of its 6 value bytes.
    const QByteArray broken = imageResource(0x0404, iptcDataset(2, 90, "Lisbon").left(7))
        + imageResource(0x0425, QByteArray(16, 'D'));
    // Without place, the unreadable IPTC goes and the digest resource goes with it; with All, both
    // pass unchanged.
    EXPECT_TRUE(photoshopForCopy(broken, kNoPlace).isEmpty());
    EXPECT_EQ(photoshopForCopy(broken, kAll), broken);
}

TEST(PhotoshopResources, WithoutPlaceOnlyTheListedDatasetsOfTheApplicationRecordAndTheEnvelopeRemain)
{
    // Without place, only record 1 dataset 90 and record 2 dataset 120 survive, in their first
    // order; record 1 dataset 5 and records 3 and 9 go.
    const QByteArray kept = iptcDataset(1, 90, "\x1B%G") + iptcDataset(2, 120, "caption");
    const QByteArray records = iptcDataset(1, 5, "destination") + iptcDataset(1, 90, "\x1B%G") + iptcDataset(3, 120, "newsphoto")
        + iptcDataset(2, 120, "caption") + iptcDataset(9, 10, "object");
    EXPECT_EQ(photoshopForCopy(imageResource(0x0404, records), kNoPlace), imageResource(0x0404, kept));
    EXPECT_EQ(photoshopForCopy(imageResource(0x0404, records), kAll), imageResource(0x0404, records));
}

TEST(PhotoshopResources, SpreadOverSegmentsTheyAreJoinedAndSplitAgain)
{
    // imageResource adds 12 header bytes, so big is 70012 bytes, more than one segment can hold.
    const QByteArray big = imageResource(0x03ED, QByteArray(70000, 'R'));
    const QByteArray header("Photoshop 3.0\0", 14);
    // Two APP13 pieces, each starting with the 14-byte header, with a comment segment between
    // them.
    const std::vector<MetadataSegment> kept = segmentsForCopy(
        {{0xED, header + big.left(40000)}, {0xFE, "note"}, {0xED, header + big.mid(40000)}});
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].marker, 0xED);
    EXPECT_EQ(kept[1].marker, 0xED);
    // The rejoined pieces come first and the comment follows them, although it sat between them in
    // the input.
    EXPECT_EQ(kept[2], (MetadataSegment{0xFE, "note"}));
    // The first piece is filled to 65533 data bytes, the most a self-counting 2-byte length
    // allows: 14 of header and 65519 of resource, which leaves 4493 for the second.
    EXPECT_EQ(kept[0].data.size(), 0xFFFF - 2);
    EXPECT_EQ(kept[0].data.mid(14) + kept[1].data.mid(14), big);
}

// Each piece alone holds no picture; side by side they would carry one into
// the copy, with places kept too.
TEST(SegmentsForCopy, NoPictureRidesAlongInAPacketOrAcrossResourcesSeams)
{
    const QByteArray jpegStart("\xFF\xD8\xFF\xE0", 4);
    const QByteArray xmpHeader("http://ns.adobe.com/xap/1.0/\0", 29);
    const QByteArray photoshopHeader("Photoshop 3.0\0", 14);
    // caption\xFF is 8 bytes, an even size, so no pad follows and the resource's last byte, FF,
    // sits against D8 FF E0.
    const QByteArray seam = imageResource(0x0404, QByteArray("caption\xFF", 8)) + QByteArray("\xD8\xFF\xE0", 3);
    const auto holdsNone = [](const std::vector<MetadataSegment>& segments) {
        return std::none_of(segments.begin(), segments.end(), [](const MetadataSegment& segment) {
            return segment.data.contains(QByteArrayView("\xFF\xD8\xFF", 3));
        });
    };
    for (const MetadataKeeps keeps : {kAll, kNoPlace}) {
        // The XMP packet ends with a picture's start, which must stay out of the copy in either
        // mode.
        EXPECT_TRUE(holdsNone(segmentsForCopy({{0xE1, xmpHeader + "<x:xmpmeta/>" + jpegStart}}, keeps)));
        EXPECT_TRUE(holdsNone(segmentsForCopy({{0xED, photoshopHeader + seam}}, keeps)));
    }
}

}  // namespace
}  // namespace brevora
