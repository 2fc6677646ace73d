#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

#include "image/metadata.h"
#include "image/outcome.h"
#include "platform/platform.h"

namespace brevora {

/// Where the marker reader and the decoder take a JPEG's bytes from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual qint64 size() const = 0;
    /// Up to `size` bytes at `offset`; 0 at the end, -1 on a read error.
    virtual qint64 readAt(qint64 offset, char* data, qint64 size) const = 0;
    /// The first read error met so far, with the system's reason; none for
    /// bytes that cannot fail to be read.
    virtual FsError readError() const { return {}; }
};

/// Bytes held in memory (the fuzz targets and tests feed these).
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(QByteArrayView bytes)
        : m_bytes(bytes)
    {
    }
    qint64 size() const override { return m_bytes.size(); }
    qint64 readAt(qint64 offset, char* data, qint64 size) const override;

private:
    QByteArrayView m_bytes;
};

/// An open regular file, read where it lies instead of whole into memory.
class FileSource final : public ByteSource {
public:
    explicit FileSource(const platform::InputFile& file)
        : m_file(file)
    {
    }
    qint64 size() const override { return m_file.size(); }
    qint64 readAt(qint64 offset, char* data, qint64 size) const override;
    FsError readError() const override { return m_error; }

private:
    const platform::InputFile& m_file;
    mutable FsError m_error;
};

/// One colour component of a frame with its sampling factors.
struct JpegComponent {
    int horizontal = 1;
    int vertical = 1;
    friend bool operator==(const JpegComponent&, const JpegComponent&) = default;
};

/// What a JPEG's markers say before any picture data is decoded.
struct JpegFrame {
    /// Why the file cannot be decoded within the program's limits: not a
    /// JPEG, a kind of JPEG the library cannot read, too many scans or cut
    /// short. No fault when it may be decoded.
    ImageFault problem;
    int marker = 0;  ///< the start-of-frame marker, 0xC0 to 0xCF
    int precision = 0;  ///< bits per sample
    int width = 0;
    int height = 0;
    std::vector<JpegComponent> components;
    int scans = 0;
    /// Components in the first scan; fewer than the frame's means the decoder
    /// must keep every coefficient of the image, as for a progressive file.
    int firstScanComponents = 0;
    /// The Exif orientation, 1 to 8 (1 when the file has none).
    int orientation = 1;
    /// Bytes of comment and application segments, which the library keeps
    /// in memory for the whole decode.
    double keptSegmentBytes = 0;
    /// Whether the picture data reaches its end marker; the decoder reports
    /// only its first remark, so a file cut short must be caught here.
    bool complete = false;
    /// The first Exif segment's data ("Exif\0\0" and the TIFF block) when
    /// its directories lie whole inside it; empty otherwise.
    QByteArray exif;
    /// Where the marker byte (0xE1) of every Exif segment lies in the file.
    std::vector<qint64> exifMarkers;
    /// The first comment segment that is a Brevora copy's record of its
    /// source (it starts with kProvenanceHeader); empty when there is none.
    QByteArray provenance;
    /// Where that record's whole segment lies in the file, from its marker
    /// to its end; -1 when there is none.
    qint64 provenanceAt = -1;
    qint64 provenanceEnd = -1;
    /// Where the first start-of-scan marker lies in the file; -1 when the
    /// markers end before one.
    qint64 firstScanAt = -1;

    bool progressive() const { return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE; }
    bool buffered() const
    {
        return progressive() || scans > 1 || (scans > 0 && firstScanComponents < static_cast<int>(components.size()));
    }
    /// 8 × 8 blocks over all components.
    double blocks() const;
    /// Blocks the decoder passes over: every scan visits the picture again.
    double blockPasses() const { return blocks() * (scans > 1 ? scans : 1); }
    /// Memory the decoder needs at 1/denominator scale, whole coefficient
    /// buffer included when the frame needs one.
    double decodeBytes(int denominator) const;
};

/// Scans beyond this are refused: a real photograph has a dozen at most, and
/// each scan costs a pass over the whole picture.
inline constexpr int kMaxScans = 300;
/// Block passes beyond this (scans × blocks) would hold a run for more than a
/// few seconds of decoding.
inline constexpr double kMaxBlockPasses = 100e6;

/// A hash of the bytes from `from` up to `to` (the end when -1), read in
/// chunks; empty on a read error.
QByteArray hashBytes(const ByteSource& source, qint64 from, qint64 to = -1);

/// A hash of every byte of the source but those from `skipFrom` up to
/// `skipTo`; empty on a read error.
QByteArray hashBytesExcept(const ByteSource& source, qint64 skipFrom, qint64 skipTo);

/// A marker segment before the picture data: its marker and its bytes, from
/// the marker to the segment's end.
struct JpegSegment {
    int marker = 0;
    QByteArray bytes;
    friend bool operator==(const JpegSegment&, const JpegSegment&) = default;
};

/// The segments of a JPEG from its start marker up to its first scan, in
/// file order; they stop where the file stops making sense.
std::vector<JpegSegment> headerSegments(const ByteSource& source);

/// Whether a file holds nothing but the start of a JPEG's header: the start
/// marker (or part of it) and whole or cut segments after it, ending before
/// any picture data. No one's photograph.
bool isPartialHeader(const ByteSource& source);

/// A JPEG with a comment segment put after its leading JFIF and Exif
/// segments, where the encoder would have written it; the rest unchanged.
QByteArray withComment(const QByteArray& jpeg, const QByteArray& comment);

/// How far the marker reader goes.
enum class MarkerDepth {
    Whole,    ///< to the end of the picture, counting every scan
    Headers,  ///< to the first scan: frame, metadata and record, in a few kilobytes
};

/// How a copy's record of its source begins.
inline constexpr QByteArrayView kProvenanceHeader("Brevora copy\n");

/// Reads a JPEG's markers up to the end of the picture (or the first scan):
/// frame type, size, components and number of scans. Stops early at
/// kMaxScans.
JpegFrame readJpegMarkers(const ByteSource& source, MarkerDepth depth = MarkerDepth::Whole);

}  // namespace brevora
