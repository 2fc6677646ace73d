#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "image/copyspec.h"
#include "image/jpegmarkers.h"
#include "image/outcome.h"

namespace brevora {

/// A fitted output size.
struct FitSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const FitSize&, const FitSize&) = default;
};

/// What a picture looks like, small enough for a copy's record: its stored
/// pixel size and a 64-bit difference hash of its grey levels over a 9 × 8
/// grid of cells (a bit for each cell darker than its right neighbour).
/// Exposure and colour edits leave the hash nearly whole; another
/// photograph differs in about half its bits.
struct PictureMark {
    FitSize size;
    quint64 hash = 0;
    bool known = false;
    friend bool operator==(const PictureMark&, const PictureMark&) = default;
};

/// Hash bits beyond this many differing make two marks pictures of
/// different photographs. Edits (exposure, colour, a crop of up to a tenth)
/// stay well below it; unrelated photographs lie near 32.
inline constexpr int kOtherPictureDistance = 18;

/// How many bits of the two marks' hashes differ.
int markDistance(const PictureMark& a, const PictureMark& b);

/// Whether a picture marked `now` is another photograph than the one marked
/// `recorded`: hashes far apart, or a shape no crop of a tenth reaches.
/// Never when either is not known.
bool otherPicture(const PictureMark& recorded, const PictureMark& now);

/// Fits an image into a box keeping its proportions: the width side when the
/// image is relatively wider than the box (strictly), else the height side;
/// the other side is rounded half to even. Sides may come out 0.
FitSize fitIntoBox(int imageWidth, int imageHeight, int boxWidth, int boxHeight);

/// Whether a libjpeg warning (its message code) means the picture is
/// damaged: libjpeg goes on past these filling in grey or garbage.
bool meansDamage(int libjpegMessageCode);

/// The size of the copy of a picture, upright as its Exif orientation shows
/// it, fitted into the box.
FitSize fittedCopySize(const JpegFrame& frame, int boxWidth, int boxHeight);

/// Memory that images being decoded at the same time may take together:
/// the run's whole allowance for images. An image reserves what its
/// decoding needs before it starts. Reservations are granted in the order
/// they were asked, each once it fits beside those held, so a large image
/// waits until the others are done and then runs alone, and a small one
/// asked later never overtakes it. The peak stays bounded however many
/// workers there are. An image needing more than the shared allowance, up to
/// what one image may have alone, runs once nothing else is held, and
/// nothing else is decoded beside it.
class MemoryBudget {
public:
    /// What the reservation first in line meets.
    enum class Admission {
        Take,     ///< it fits beside what is held
        Wait,     ///< it fits the budget, once others give back theirs
        Refuse,   ///< larger than one image may ever take: it never fits
        Stopped,  ///< the run is stopping
    };
    /// The answer for `bytes` with `used` held of the shared `limit`, where
    /// one image alone may take up to `alone`.
    static Admission admit(double limit, double alone, double used, double bytes, bool stopped);

    /// `shared` bytes for the images decoded at once; `alone` (at least
    /// `shared`) for one image decoded with nothing beside it.
    explicit MemoryBudget(double shared, double alone = 0)
        : m_limit(shared)
        , m_alone(alone > shared ? alone : shared)
    {
    }
    /// What images decoded at once may take together.
    double limit() const { return m_limit; }
    /// What one image may take, alone.
    double alone() const { return m_alone; }
    /// Waits for its turn and until `bytes` fit, then takes them. Takes
    /// nothing and gives false for more than one image may take alone, or
    /// once stopped.
    bool acquire(double bytes);
    void release(double bytes);
    /// Wakes every reservation waiting and refuses those to come.
    void stop();
    /// Reservations waiting for their turn or for room.
    int waiting() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    const double m_limit;
    const double m_alone;
    double m_used = 0;
    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
    int m_waiting = 0;
    bool m_stopped = false;
};

/// What the images being decoded at once may take together in a run: with
/// the program's own needs beside it, a run stays below 300 MB.
inline constexpr double kImageMemoryLimit = 240.0 * 1024 * 1024;
/// The share of the machine's physical memory one image may take when it
/// needs more than kImageMemoryLimit: it is then decoded alone.
inline constexpr double kMachineShareAlone = 0.25;

/// What one image may take, decoded alone, on a machine with
/// `physicalBytes` of memory (0 when unknown): a share of it, never less
/// than `shared`.
double memoryAlone(double shared, double physicalBytes);
/// Files larger than this are not read: no photograph comes near it.
inline constexpr qint64 kMaxJpegFileBytes = 1024LL * 1024 * 1024;

/// One image to fit: the source file and what its copy is made for.
struct FitRequest {
    QString source;  ///< a path as the file system spells it
    CopySpec copy;
    /// Shared by images decoded at once; none means only the per-image limit.
    MemoryBudget* budget = nullptr;
    /// Where the decoder's own count of scans stops it. The marker reader
    /// refuses more than kMaxScans before decoding starts; tests set this
    /// lower to reach the decoder's check alone.
    int decoderMaxScans = kMaxScans;
    /// The copy's record of its source, put in as its first comment segment
    /// once the picture is encoded; none when empty.
    QByteArray record{};
};

/// What fitting one image gave.
struct FitResult {
    int width = 0;   ///< of the original
    int height = 0;
    FitSize fitted;   ///< of the copy, upright as the original is shown
    QByteArray jpeg;  ///< the encoded copy; empty when it failed
    /// What kept the copy from being made; no fault when nothing did.
    ImageFault fault;
    /// Decoder remarks that did not stop the copy.
    QStringList remarks;
    /// A hash of the original's bytes before its first scan, and its marks,
    /// as they were when it was read: what the copy's record says of them.
    QByteArray originalHead;
    PhotoMarks marks;
    /// The original's picture, as it was decoded.
    PictureMark mark;
    /// Made from the decoder's Y'CbCr (or grey) planes straight into the
    /// encoder's; false when the picture went through RGB pixels (CMYK,
    /// YCCK, RGB-coded) or was not made.
    bool fromPlanes = false;
    bool ok() const { return !fault; }
};

/// The DCT scale (1/denominator) a picture of `width` × `height` is decoded
/// at to be fitted into `fitted` (as stored).
int decodeDenominator(int width, int height, FitSize fitted);

/// Memory fitting one picture takes beside the decoder's own, decoded at
/// `decodedWidth` × `decodedHeight` into `stored` (before it is turned
/// upright): the resampler's windows and the copy, as planes or as pixels.
double fittingBytes(int decodedWidth, int decodedHeight, FitSize stored, int components, bool fullChroma);

/// Decodes a JPEG file (at a reduced DCT scale that keeps at least twice the
/// fitted size), resamples it with Lanczos3 into the box as the rows arrive,
/// turns it upright and encodes the copy in memory. Touches nothing but the
/// file it reads, so it may run on any thread.
FitResult fitJpeg(const FitRequest& request);
/// The same over bytes from anywhere.
FitResult fitJpeg(const ByteSource& source, const FitRequest& request);

/// The segments the encoder itself writes into a copy at `preset` with
/// `channels` (1 or 3) colour channels, before the picture data: the JFIF
/// segment first, then the quantisation tables, whatever the picture. What
/// every copy Brevora made at that preset carries byte for byte.
std::vector<JpegSegment> encoderSegments(Preset preset, int channels);

/// The mark of a JPEG's picture, decoded at 1/8 scale, its memory taken from
/// `budget` when there is one; not known when it cannot be decoded whole.
PictureMark pictureMark(const ByteSource& source, MemoryBudget* budget = nullptr);

}  // namespace brevora
