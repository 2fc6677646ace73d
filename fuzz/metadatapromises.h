/*
 * Checks, on each metadata fuzz input, what a rebuild hands a copy, with every check returning the
 * text of the first rule broken or nullptr. tokenAbsentFrom picks a marker string to plant, and
 * leftPlace then searches the rebuilt Exif and segments for it. ExifCheck walks the TIFF structure
 * with its own bounds-checked endian readers, counting directories so that pointer loops end.
 * brokenMetadataPromise runs ExifCheck before the engine's own readers, then checks each segment.
 */
#pragma once

// What the metadata rebuild promises about what it gives a copy, checked by
// the metadata fuzz target on every input. The Exif is read here with a
// reader of its own, apart from the engine's, the way a strict validator
// reads it.

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <vector>

#include "image/metadata.h"

namespace brevora::fuzz {

/// A token the bytes do not hold, to plant where places go; empty when they
/// hold every one.
inline QByteArray tokenAbsentFrom(QByteArrayView bytes)
{
    // Ten tokens differ only in their last digit, and the first one absent is returned: if the
    // bytes hold "~Pl4C3~0", the result is "~Pl4C3~1".
    for (char digit = '0'; digit <= '9'; ++digit) {
        const QByteArray token = QByteArray("~Pl4C3~") + digit;
        if (!bytes.contains(token))
            return token;
    }
    return {};
}

/// A strict reading of a copy's Exif block.
class ExifCheck {
public:
    // The six-byte Exif header is skipped, and min keeps the slice in range for shorter blocks.
    // m_exif is a reference, so the array must outlive the check.
    explicit ExifCheck(const QByteArray& exif)
        : m_tiff(QByteArrayView(exif).sliced(std::min<qsizetype>(6, exif.size())))
        , m_exif(exif)
    {
    }

    /// The first rule the block breaks, or nullptr.
    const char* broken()
    {
        if (!m_exif.startsWith(QByteArrayView("Exif\0\0", 6)) || m_tiff.size() < 8)
            return "the Exif block starts with its header and a TIFF header";
        // The byte order must be set here, because every word and dword read below depends on it.
        m_little = m_tiff.startsWith("II");
        if (!m_little && !m_tiff.startsWith("MM"))
            return "the TIFF header names its byte order";
        if (word(2) != 42 || dword(4) != 8)
            return "the TIFF header says 42 and puts IFD0 right after it";
        if (const char* rule = directory(8, 0))
            return rule;
        // The next-directory link follows the count word and its 12-byte entries. With 3 entries
        // it sits at 8 + 2 + 36 = 46, which directory() has already found inside the block.
        if (dword(8 + 2 + 12 * word(8)) != 0)
            return "IFD0 has no next directory (no thumbnail)";
        return nullptr;
    }

private:
    // Bytes per value, indexed by TIFF type 1 to 13. Slot 0 is never used, since types below 1 are
    // rejected first.
    static constexpr quint64 kTypeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};

    const char* directory(quint64 at, int depth)
    {
        // m_directories counts across the whole walk, so a cycle ends at depth 4 or at the ninth
        // directory, whichever comes first.
        if (depth > 3 || ++m_directories > 8)
            return "directories do not loop or nest without end";
        const quint64 size = static_cast<quint64>(m_tiff.size());
        // Offsets come from 32-bit fields, so the sums are done in quint64 and cannot wrap.
        if (at % 2 != 0 || at + 2 > size)
            return "a directory lies inside the block on a word boundary";
        const quint64 entries = word(at);
        if (at + 2 + 12 * entries + 4 > size)
            return "a directory's entries and its next link lie inside the block";
        unsigned previous = 0;
        for (quint64 i = 0; i < entries; ++i) {
            const quint64 entry = at + 2 + 12 * i;
            const unsigned tag = word(entry);
            const unsigned type = word(entry + 2);
            const quint64 count = dword(entry + 4);
            if (i > 0 && tag <= previous)
                return "entries are in rising tag order, each tag once";
            previous = tag;
            if (type < 1 || type > 13)
                return "every entry has a known type";
            if (count == 0)
                return "every entry holds at least one value";
            // A count of up to 2^32 - 1 times at most 8 bytes still fits in quint64. Values of 4
            // bytes or fewer sit inline in the offset field, so only larger ones are
            // bounds-checked: type 5 with count 1 takes 8 bytes and is stored apart.
            const quint64 bytes = count * kTypeBytes[type];
            const quint64 offset = dword(entry + 8);
            if (bytes > 4 && (offset % 2 != 0 || offset < 8 || offset + bytes > size))
                return "a value stored apart lies inside the block on a word boundary";
            if (tag == 0x927C)
                return "no maker note";
            if (tag == 0x8769 || tag == 0x8825 || tag == 0xA005) {
                if (count != 1 || (type != 4 && type != 13))
                    return "a directory's pointer is one LONG";
                // A 4-byte pointer skips the check above, so the recursive call validates the
                // offset itself.
                if (const char* rule = directory(offset, depth + 1))
                    return rule;
            }
        }
        return nullptr;
    }

    // byte() has no bounds check of its own; word() guards every call.
    unsigned byte(quint64 at) const { return static_cast<unsigned char>(m_tiff[static_cast<qsizetype>(at)]); }
    unsigned word(quint64 at) const
    {
        // A read past the end yields 0, so truncated data shows up as a broken rule rather than a
        // bad access.
        if (at + 2 > static_cast<quint64>(m_tiff.size()))
            return 0;
        return m_little ? byte(at) | (byte(at + 1) << 8) : (byte(at) << 8) | byte(at + 1);
    }
    quint64 dword(quint64 at) const
    {
        const quint64 a = word(at);
        const quint64 b = word(at + 2);
        return m_little ? a | (b << 16) : (a << 16) | b;
    }

    QByteArrayView m_tiff;
    const QByteArray& m_exif;
    bool m_little = false;
    int m_directories = 0;
};

/// The first promise a rebuild of an original's metadata breaks, or nullptr.
inline const char* brokenMetadataPromise(const QByteArray& originalExif, const QByteArray& exif,
                                         const std::vector<MetadataSegment>& segments, MetadataKeeps keeps)
{
    // The rebuild must be empty exactly when the engine's reader rejects the original.
    if (exif.isEmpty() != !exifIsSound(originalExif))
        return "a sound Exif block is rebuilt, and only a sound one";
    if (!exif.isEmpty()) {
        if (const char* rule = ExifCheck(exif).broken())
            return rule;
        if (!exifIsSound(exif))
            return "the engine's own reading finds the rebuilt Exif sound";
        if (exifOrientation(exif) != 1)
            return "the rebuilt Exif is upright";
        if (exif.contains(QByteArrayView("\xFF\xD8\xFF", 3)))
            return "the rebuilt Exif holds no JPEG";
        // Rebuilding the rebuilt block must give back the same bytes.
        if (exifForCopy(exif, 640, 480, keeps) != exif)
            return "the rebuilt Exif is its own rebuild";
        if (keeps == MetadataKeeps::AllButLocation && exifHasLocation(exif))
            return "the rebuilt Exif has no GPS directory without places";
    }
    for (const MetadataSegment& segment : segments) {
        // A segment's 16-bit length field counts its own two bytes, so data can be at most 65533
        // bytes.
        if (segment.data.size() > 0xFFFF - 2)
            return "every segment fits its marker";
        if (segment.data.contains(QByteArrayView("\xFF\xD8\xFF", 3)))
            return "no segment holds a JPEG";
        if (keeps == MetadataKeeps::AllButLocation && segment.marker == 0xFE)
            return "no comment comes along without places";
    }
    return nullptr;
}

/// Where a planted token is left, or nullptr.
inline const char* leftPlace(const QByteArray& token, const QByteArray& exif, const std::vector<MetadataSegment>& segments)
{
    // Both the Exif and every segment are searched, so a planted token left anywhere fails.
    if (exif.contains(token))
        return "no byte of a planted place is left in the Exif";
    for (const MetadataSegment& segment : segments) {
        if (segment.data.contains(token))
            return "no byte of a planted place is left in XMP, Photoshop resources or a comment";
    }
    return nullptr;
}

}  // namespace brevora::fuzz
