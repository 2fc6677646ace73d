// Fuzzes the metadata rebuild (Exif, XMP, Photoshop resources with IPTC,
// comments) alone, without decoding any picture. The first byte chooses how
// the rest is read:
//  - even: as the raw metadata of an original, four parts split by "####":
//    the Exif block, the XMP packet, the Photoshop resources, a comment;
//  - odd: as choices that build well-formed metadata in which places are
//    planted where cameras, drones and editors put them, each holding a
//    token the input does not hold.
// Promises, on every input (see promises.h): no crash or hang; the rebuilt
// Exif is valid by a reading of its own and is its own rebuild; no segment
// holds a JPEG or is too long for its marker; without places, no comment and
// no byte of a planted token.

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "image/metadata.h"
#include "metadatapromises.h"

using namespace brevora;

namespace {

/// The input read as a stream of choices; zeros once it is used up.
class Choices {
public:
    explicit Choices(QByteArrayView bytes)
        : m_bytes(bytes)
    {
    }
    unsigned byte()
    {
        return m_at < m_bytes.size() ? static_cast<unsigned char>(m_bytes[m_at++]) : 0u;
    }
    unsigned below(unsigned n) { return byte() % n; }
    bool flag() { return byte() & 1u; }
    /// Up to `most` raw bytes.
    QByteArray bytes(unsigned most)
    {
        QByteArray b;
        for (unsigned n = below(most + 1); n > 0; --n)
            b.append(static_cast<char>(byte()));
        return b;
    }
    /// Words of letters, digits and spaces: they can hold no markup and no token.
    QByteArray words(unsigned most)
    {
        static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789 ";
        QByteArray b;
        for (unsigned n = below(most + 1); n > 0; --n)
            b.append(kAlphabet[byte() % (sizeof kAlphabet - 1)]);
        return b;
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

// ---------------------------------------------------------------------------
// Exif

struct Entry {
    unsigned tag;
    unsigned type;
    unsigned count;
    QByteArray value;  ///< count × the type's size, in the block's order
    int pointsTo = -1;  ///< a directory of the block
};

class Tiff {
public:
    explicit Tiff(bool little)
        : m_little(little)
    {
    }
    QByteArray word(unsigned v) const
    {
        const char lo = static_cast<char>(v & 0xFF), hi = static_cast<char>((v >> 8) & 0xFF);
        return m_little ? QByteArray{} + lo + hi : QByteArray{} + hi + lo;
    }
    QByteArray dword(quint64 v) const
    {
        const auto lo = static_cast<unsigned>(v & 0xFFFF), hi = static_cast<unsigned>((v >> 16) & 0xFFFF);
        return m_little ? word(lo) + word(hi) : word(hi) + word(lo);
    }
    /// The TIFF block (no Exif header) of the directories, IFD0 first.
    QByteArray build(const std::vector<std::vector<Entry>>& directories) const
    {
        std::vector<quint64> at;
        quint64 offset = 8;
        for (const auto& entries : directories) {
            at.push_back(offset);
            offset += 2 + 12 * entries.size() + 4;
            for (const Entry& e : entries)
                offset += e.value.size() > 4 ? static_cast<quint64>(e.value.size() + e.value.size() % 2) : 0;
        }
        QByteArray b = QByteArray(m_little ? "II" : "MM") + word(42) + dword(8);
        for (std::size_t d = 0; d < directories.size(); ++d) {
            QByteArray values;
            quint64 valueAt = at[d] + 2 + 12 * directories[d].size() + 4;
            b += word(static_cast<unsigned>(directories[d].size()));
            for (const Entry& e : directories[d]) {
                b += word(e.tag) + word(e.type) + dword(e.count);
                if (e.pointsTo >= 0) {
                    b += dword(at[static_cast<std::size_t>(e.pointsTo)]);
                } else if (e.value.size() <= 4) {
                    b += e.value + QByteArray(4 - e.value.size(), '\0');
                } else {
                    b += dword(valueAt);
                    values += e.value + QByteArray(e.value.size() % 2, '\0');
                    valueAt += static_cast<quint64>(e.value.size() + e.value.size() % 2);
                }
            }
            b += dword(0) + values;
        }
        return b;
    }

private:
    bool m_little;
};

constexpr std::array<unsigned, 13> kTypeBytes{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

bool isPointer(unsigned tag)
{
    return tag == 0x8769 || tag == 0x8825 || tag == 0xA005 || tag == 0x014A;
}

/// An entry of the input's choosing: any tag but a pointer, any type,
/// values from the input.
Entry chosenEntry(Choices& in)
{
    unsigned tag = (in.byte() << 8) | in.byte();
    if (isPointer(tag))
        ++tag;
    const unsigned type = 1 + in.below(12);
    const unsigned count = 1 + in.below(12);
    QByteArray value;
    for (unsigned i = 0; i < count * kTypeBytes[type]; ++i)
        value.append(static_cast<char>(in.byte()));
    return {tag, type, count, value};
}

/// A value holding the token, as `count` rationals.
QByteArray tokenRationals(const QByteArray& token)
{
    return token + token + token;  // 3 rationals of 8 bytes
}

/// An Exif block with places planted: the GPS directory, a GPS directory
/// hidden in the user comment (bare or as a TIFF block, in 8-bit or wide
/// words), and private tags holding the token; the rest of the input's
/// choosing.
QByteArray plantedExif(Choices& in, const QByteArray& token)
{
    const bool little = in.flag();
    const Tiff t(little);
    std::vector<std::vector<Entry>> d(3);
    for (unsigned n = in.below(8); n > 0; --n)
        d[0].push_back(chosenEntry(in));
    d[0].push_back({0x8769, 4, 1, {}, 1});
    d[0].push_back({0x8825, 4, 1, {}, 2});
    for (unsigned n = in.below(8); n > 0; --n)
        d[1].push_back(chosenEntry(in));
    // Private tags, unknown to every list.
    d[in.below(2)].push_back({0xC400 + in.below(0x100), 7, static_cast<unsigned>(token.size()), token});
    switch (in.below(4)) {
    case 0: {
        const QByteArray gps = t.build({{{0x0002, 5, 3, tokenRationals(token)}}}).mid(8);
        d[1].push_back({0x9286, 7, static_cast<unsigned>(8 + gps.size()), QByteArray("ASCII\0\0\0", 8) + gps});
        break;
    }
    case 1: {
        const QByteArray tiff = t.build({{{0x0002, 5, 3, tokenRationals(token)}}});
        d[1].push_back({0x9286, 7, static_cast<unsigned>(8 + tiff.size()), QByteArray("UNICODE\0", 8) + tiff});
        break;
    }
    case 2: {
        const QByteArray gps = t.build({{{0x0004, 5, 3, tokenRationals(token)}}}).mid(8);
        d[1].push_back({0x9286, 7, static_cast<unsigned>(8 + gps.size()), QByteArray(8, '\0') + gps});
        break;
    }
    default:
        break;
    }
    d[2].push_back({0x0002, 5, 3, tokenRationals(token)});
    d[2].push_back({0x0004, 5, 3, tokenRationals(token)});
    d[2].push_back({0x001B, 7, static_cast<unsigned>(token.size()), token});
    for (unsigned n = in.below(4); n > 0; --n)
        d[2].push_back(chosenEntry(in));
    return QByteArray("Exif\0\0", 6) + t.build(d);
}

// ---------------------------------------------------------------------------
// XMP

struct Namespace {
    const char* uri;
    const char* usualPrefix;
    bool place;  ///< every property of it may tell a place
};

/// Namespaces of cameras, drones and editors, places' own among them.
constexpr std::array<Namespace, 11> kNamespaces{{
    {"http://ns.adobe.com/exif/1.0/", "exif", false},
    {"http://ns.adobe.com/photoshop/1.0/", "photoshop", false},
    {"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", "Iptc4xmpCore", false},
    {"http://iptc.org/std/Iptc4xmpExt/2008-02-29/", "Iptc4xmpExt", false},
    {"http://purl.org/dc/elements/1.1/", "dc", false},
    {"http://ns.adobe.com/tiff/1.0/", "tiff", false},
    {"http://ns.adobe.com/xap/1.0/", "xmp", false},
    {"http://rs.tdwg.org/dwc/terms/", "dwc", true},
    {"http://www.w3.org/2003/01/geo/wgs84_pos#", "geo", true},
    {"http://www.dji.com/drone-dji/1.0/", "drone-dji", true},
    {"urn:example:unknown", "u", true},
}};

/// Properties named in more than one namespace, places and others.
constexpr std::array<const char*, 14> kLocals{"GPSLatitude", "GPSAltitude", "City", "Country", "Location",
                                              "LocationShown", "coverage", "title", "Headline", "ExposureTime",
                                              "Make", "lat", "decimalLatitude", "LRFTargetLat"};

/// Whether a property tells a place, by the lists of the standards it
/// belongs to.
bool tellsPlace(const Namespace& ns, QByteArrayView local)
{
    const QByteArrayView uri(ns.uri);
    if (ns.place)
        return true;
    if (uri == "http://ns.adobe.com/exif/1.0/")
        return local.startsWith("GPS");
    if (uri == "http://ns.adobe.com/photoshop/1.0/")
        return local == "City" || local == "Country";
    if (uri == "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/")
        return local == "Location";
    if (uri == "http://iptc.org/std/Iptc4xmpExt/2008-02-29/")
        return local == "City" || local == "LocationShown";
    if (uri == "http://purl.org/dc/elements/1.1/")
        return local == "coverage";
    return false;
}

/// Writes a packet of the input's choosing: nested property elements and
/// attributes under prefixes bound and bound again, comments, instructions
/// and character data. Every place, and everything inside a place, holds
/// the token; so do comments, instructions, character data and words
/// outside the properties.
class PacketWriter {
public:
    PacketWriter(Choices& in, const QByteArray& token)
        : m_in(in)
        , m_token(token)
    {
    }

    QByteArray packet()
    {
        m_out = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>)";
        if (m_in.flag())
            m_out += m_token;  // outside every element
        m_out += R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)";
        m_bindings.assign(1, {-1, -1, -1});
        m_out += R"(<rdf:Description rdf:about="")" + declare();
        attributes(false);
        m_out += '>';
        if (m_in.flag())
            m_out += m_token;  // words in the description itself
        for (unsigned n = 1 + m_in.below(6); n > 0; --n)
            property(0, false);
        m_out += "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
        return m_out;
    }

private:
    static constexpr unsigned kPrefixes = 3;

    /// Binds some of the prefixes p0 to p2 on the element being written;
    /// gives the declarations.
    QByteArray declare()
    {
        QByteArray declarations;
        for (unsigned p = 0; p < kPrefixes; ++p) {
            if (!m_in.flag())
                continue;
            const unsigned n = m_in.below(kNamespaces.size());
            declarations += " xmlns:p" + QByteArray::number(p) + "=\"" + kNamespaces[n].uri + '"';
            m_bindings.back()[p] = static_cast<int>(n);
        }
        return declarations;
    }

    /// A property name of the input's choosing and whether it tells a place:
    /// under one of p0 to p2 where bound, or else under a namespace's usual
    /// prefix with the binding it needs.
    QByteArray name(bool& place, QByteArray& declaration)
    {
        const char* local = kLocals[m_in.below(kLocals.size())];
        const unsigned p = m_in.below(kPrefixes + 1);
        if (p < kPrefixes && m_bindings.back()[p] >= 0) {
            place = tellsPlace(kNamespaces[static_cast<std::size_t>(m_bindings.back()[p])], local);
            return "p" + QByteArray::number(p) + ':' + local;
        }
        const Namespace& ns = kNamespaces[m_in.below(kNamespaces.size())];
        place = tellsPlace(ns, local);
        declaration = QByteArray(" xmlns:") + ns.usualPrefix + "=\"" + ns.uri + '"';
        return QByteArray(ns.usualPrefix) + ':' + local;
    }

    /// Attributes under the prefixes bound where they stand.
    void attributes(bool inPlace)
    {
        for (unsigned n = m_in.below(3); n > 0; --n) {
            bool place = false;
            QByteArray declaration;
            const QByteArray attribute = name(place, declaration);
            if (!declaration.isEmpty())
                continue;  // its binding would have to come before it
            m_out += ' ' + attribute + "=\"" + (place || inPlace ? m_token : m_in.words(12)) + '"';
        }
    }

    /// A property element, `inPlace` when an element around it tells a
    /// place; or a comment or an instruction.
    void property(unsigned depth, bool inPlace)
    {
        switch (m_in.below(8)) {
        case 0:
            m_out += "<!-- " + m_token + " -->";
            return;
        case 1:
            m_out += "<?where " + m_token + "?>";
            return;
        default:
            break;
        }
        // The bindings an element makes hold for its own name too.
        m_bindings.push_back(m_bindings.back());
        const QByteArray declarations = declare();
        bool place = false;
        QByteArray declaration;
        const QByteArray element = name(place, declaration);
        place = place || inPlace;
        m_out += '<' + element + declaration + declarations;
        attributes(place);
        m_out += '>';
        if (depth < 4 && m_in.flag()) {
            for (unsigned n = 1 + m_in.below(3); n > 0; --n)
                property(depth + 1, place);
        } else if (m_in.below(4) == 0) {
            m_out += "<![CDATA[" + m_token + "]]>";
        } else {
            m_out += place ? m_token : m_in.words(16);
        }
        m_out += "</" + element + '>';
        m_bindings.pop_back();
    }

    Choices& m_in;
    const QByteArray& m_token;
    QByteArray m_out;
    std::vector<std::array<int, kPrefixes>> m_bindings;
};

// ---------------------------------------------------------------------------
// Photoshop resources and IPTC

QByteArray big(quint64 value, int bytes)
{
    QByteArray b;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        b.append(static_cast<char>((value >> shift) & 0xFF));
    return b;
}

QByteArray dataset(unsigned record, unsigned number, const QByteArray& value)
{
    return QByteArray("\x1C", 1) + static_cast<char>(record) + static_cast<char>(number)
        + big(static_cast<quint64>(value.size()), 2) + value;
}

QByteArray resource(unsigned id, const QByteArray& name, const QByteArray& data)
{
    QByteArray pascal = static_cast<char>(name.size()) + name;
    if (pascal.size() % 2 != 0)
        pascal += '\0';
    return "8BIM" + big(id, 2) + pascal + big(static_cast<quint64>(data.size()), 4) + data
        + QByteArray(data.size() % 2, '\0');
}

/// IPTC with its place datasets, a contact address and another record
/// holding the token, among datasets of the input's choosing; resources of
/// the input's choosing, one unknown to every list and one named by the
/// token.
QByteArray plantedResources(Choices& in, const QByteArray& token)
{
    static constexpr std::array<unsigned, 8> kPlaces{26, 27, 90, 92, 95, 100, 101, 118};
    QByteArray iptc = dataset(1, 90, "\x1B%G");
    for (unsigned n = 1 + in.below(8); n > 0; --n) {
        if (in.flag())
            iptc += dataset(2, kPlaces[in.below(kPlaces.size())], token);
        else if (in.flag())
            iptc += dataset(3 + in.below(7), in.byte(), token);
        else
            iptc += dataset(2, in.byte(), in.words(12));
    }
    QByteArray resources = resource(0x0404, {}, iptc);
    for (unsigned n = in.below(4); n > 0; --n)
        resources += resource((in.byte() << 8) | in.byte(), in.words(6), in.bytes(16));
    resources += resource(0x0FA0 + in.below(0x40), {}, token);
    resources += resource(0x03ED, token, QByteArray(16, 'R'));
    return resources;
}

// ---------------------------------------------------------------------------

constexpr QByteArrayView kXmpHeader("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr QByteArrayView kPhotoshopHeader("Photoshop 3.0\0", 14);

struct Original {
    QByteArray exif;
    std::vector<MetadataSegment> segments;
};

/// The raw parts of an even input.
Original rawOriginal(QByteArrayView bytes)
{
    std::array<QByteArray, 4> parts;
    std::size_t part = 0;
    qsizetype at = 0;
    while (part < parts.size()) {
        const qsizetype split = part + 1 < parts.size() ? bytes.indexOf("####", at) : -1;
        parts[part++] = bytes.sliced(at, (split < 0 ? bytes.size() : split) - at).toByteArray();
        if (split < 0)
            break;
        at = split + 4;
    }
    Original o;
    o.exif = parts[0].startsWith(QByteArrayView("Exif\0\0", 6)) ? parts[0] : QByteArray("Exif\0\0", 6) + parts[0];
    o.segments.push_back({0xE1, kXmpHeader.toByteArray() + parts[1]});
    o.segments.push_back({0xED, kPhotoshopHeader.toByteArray() + parts[2]});
    o.segments.push_back({0xFE, parts[3]});
    return o;
}

/// The planted original of an odd input.
Original plantedOriginal(QByteArrayView bytes, const QByteArray& token)
{
    Choices in(bytes);
    Original o;
    o.exif = plantedExif(in, token);
    o.segments.push_back({0xFE, "Taken at " + token});
    o.segments.push_back({0xE1, kXmpHeader.toByteArray() + PacketWriter(in, token).packet()});
    o.segments.push_back({0xED, kPhotoshopHeader.toByteArray() + plantedResources(in, token)});
    return o;
}

[[noreturn]] void broken(const char* promise, const char* keeps)
{
    std::fprintf(stderr, "broken promise: %s (%s)\n", promise, keeps);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView rest(data + 1, static_cast<qsizetype>(size - 1));
    const bool planted = data[0] & 1u;
    const QByteArray token = fuzz::tokenAbsentFrom(rest);
    if (planted && token.isEmpty())
        return 0;
    const Original original = planted ? plantedOriginal(rest, token) : rawOriginal(rest);
    for (const MetadataKeeps keeps : {MetadataKeeps::All, MetadataKeeps::AllButLocation}) {
        const char* name = keeps == MetadataKeeps::All ? "all" : "no location";
        const QByteArray exif = exifForCopy(original.exif, 640, 480, keeps);
        const std::vector<MetadataSegment> segments = segmentsForCopy(original.segments, keeps);
        if (const char* promise = fuzz::brokenMetadataPromise(original.exif, exif, segments, keeps))
            broken(promise, name);
        if (planted && keeps == MetadataKeeps::AllButLocation) {
            if (const char* promise = fuzz::leftPlace(token, exif, segments))
                broken(promise, name);
        }
    }
    return 0;
}
