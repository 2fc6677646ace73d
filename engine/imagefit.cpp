#include "imagefit.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "jpegmarkers.h"
#include "platform.h"
#include "rules.h"

namespace brevora {

static_assert(kQualityPresets[0].flags == JPEG_QUALITYSUPERB);
static_assert(kQualityPresets[1].flags == JPEG_QUALITYGOOD);
static_assert(kQualityPresets[2].flags == JPEG_QUALITYAVERAGE);
static_assert(kQualityPresets[3].flags == JPEG_QUALITYBAD);

namespace {

struct BitmapRelease {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
/// Owns one library image; released when it goes out of scope.
using Bitmap = std::unique_ptr<FIBITMAP, BitmapRelease>;

struct MemoryRelease {
    void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
};
using Memory = std::unique_ptr<FIMEMORY, MemoryRelease>;

constexpr double kWorstBytesPerPixel = 4;
constexpr double kMegabyte = 1024.0 * 1024;

// The library has one message callback for the whole program; each thread
// points it at the image it is decoding.
thread_local std::vector<QString>* t_messages = nullptr;

void collectMessage(FREE_IMAGE_FORMAT, const char* text)
{
    if (t_messages)
        t_messages->push_back(QString::fromLocal8Bit(text));
}

/// Collects the decoder's messages on this thread while it lives.
class MessageCapture {
public:
    MessageCapture() { t_messages = &m_messages; }
    ~MessageCapture() { t_messages = nullptr; }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    const std::vector<QString>& messages() const { return m_messages; }

private:
    std::vector<QString> m_messages;
};

/// A read position in a byte source, handed to the library as its file.
struct Cursor {
    const ByteSource* source;
    qint64 position = 0;
    /// Marker bytes the library is shown as APP15, a segment it passes over.
    const std::vector<qint64>* hidden = nullptr;
};

constexpr char kIgnoredSegment = static_cast<char>(0xEF);

unsigned DLL_CALLCONV readBytes(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto* cursor = static_cast<Cursor*>(handle);
    if (size == 0 || count == 0)
        return 0;
    const qint64 wanted = std::min<qint64>(static_cast<qint64>(size) * count, cursor->source->size() - cursor->position);
    if (wanted <= 0)
        return 0;
    const qint64 got = cursor->source->readAt(cursor->position, static_cast<char*>(buffer), wanted);
    if (got <= 0)
        return 0;
    if (cursor->hidden) {
        for (const qint64 at : *cursor->hidden) {
            if (at >= cursor->position && at < cursor->position + got)
                static_cast<char*>(buffer)[at - cursor->position] = kIgnoredSegment;
        }
    }
    cursor->position += got;
    return static_cast<unsigned>(got / size);
}

unsigned DLL_CALLCONV writeNothing(void*, unsigned, unsigned, fi_handle)
{
    return 0;
}

int DLL_CALLCONV seekTo(fi_handle handle, long offset, int origin)
{
    auto* cursor = static_cast<Cursor*>(handle);
    const qint64 base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? cursor->position : cursor->source->size();
    const qint64 target = base + offset;
    if (target < 0)
        return -1;
    cursor->position = target;
    return 0;
}

long DLL_CALLCONV tellPosition(fi_handle handle)
{
    return static_cast<long>(static_cast<Cursor*>(handle)->position);
}

/// Loads from the start of a source with the given flags, collecting the
/// decoder's messages. The segments at `hidden` stay unread by the library.
Bitmap load(const ByteSource& source, int flags, const std::vector<qint64>& hidden,
            std::vector<QString>* messages = nullptr)
{
    FreeImageIO io{readBytes, writeNothing, seekTo, tellPosition};
    Cursor cursor{&source, 0, &hidden};
    MessageCapture capture;
    Bitmap bitmap(FreeImage_LoadFromHandle(FIF_JPEG, &io, &cursor, flags));
    if (messages)
        *messages = capture.messages();
    return bitmap;
}

/// Holds part of a shared budget for as long as it lives.
class Reservation {
public:
    Reservation(MemoryBudget* budget, double bytes)
        : m_budget(budget)
        , m_bytes(bytes)
    {
        if (m_budget)
            m_budget->acquire(m_bytes);
    }
    ~Reservation()
    {
        if (m_budget)
            m_budget->release(m_bytes);
    }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;

private:
    MemoryBudget* m_budget;
    double m_bytes;
};

/// The size hint that makes the loader decode at 1/2, 1/4 or 1/8 scale while
/// keeping at least twice the fitted size for the final resampling.
int shrinkHint(int boxWidth, int boxHeight)
{
    const int hint = 2 * std::max(boxWidth, boxHeight);
    return hint <= 0x7FFF ? hint : 0;  // the hint lives in the upper 16 flag bits
}

/// The scale the loader picks for a hint, so the decoded size is known early.
int shrinkDenominator(int width, int height, int hint)
{
    if (hint <= 0)
        return 1;
    const double scale = static_cast<double>(std::max(width, height)) / hint;
    return scale >= 8 ? 8 : scale >= 4 ? 4 : scale >= 2 ? 2 : 1;
}

void copyColourProfile(FIBITMAP* from, FIBITMAP* to)
{
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(from);
    if (profile && profile->data && profile->size > 0)
        FreeImage_CreateICCProfile(to, profile->data, profile->size);
}

/// Gives the copy the original's Exif block, or when that is damaged, its
/// orientation alone, so the copy is shown as the original was.
void attachExif(FIBITMAP* bitmap, const JpegFrame& frame)
{
    QByteArray exif = frame.exif;
    if (exif.isEmpty() && frame.orientation != 1)
        exif = exifWithOrientation(frame.orientation);
    if (exif.isEmpty())
        return;
    FITAG* tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, "ExifRaw");
    FreeImage_SetTagType(tag, FIDT_BYTE);
    FreeImage_SetTagLength(tag, static_cast<DWORD>(exif.size()));
    FreeImage_SetTagCount(tag, static_cast<DWORD>(exif.size()));
    FreeImage_SetTagValue(tag, exif.constData());
    FreeImage_SetMetadata(FIMD_EXIF_RAW, bitmap, "ExifRaw", tag);
    FreeImage_DeleteTag(tag);
}

FitResult failed(FitResult result, Outcome kind, const QString& why)
{
    result.kind = kind;
    result.failure = why;
    result.jpeg.clear();
    return result;
}

}  // namespace

ImageLibrary::ImageLibrary()
{
    FreeImage_Initialise(FALSE);
    FreeImage_SetOutputMessage(collectMessage);
}

ImageLibrary::~ImageLibrary()
{
    FreeImage_DeInitialise();
}

void MemoryBudget::acquire(double bytes)
{
    std::unique_lock lock(m_mutex);
    m_freed.wait(lock, [&] { return m_used + bytes <= m_limit || m_used == 0; });
    m_used += bytes;
}

void MemoryBudget::release(double bytes)
{
    {
        const std::lock_guard lock(m_mutex);
        m_used -= bytes;
    }
    m_freed.notify_all();
}

FitSize fitIntoBox(int imageWidth, int imageHeight, int boxWidth, int boxHeight)
{
    const double imageRatio = static_cast<double>(imageWidth) / imageHeight;
    const double boxRatio = static_cast<double>(boxWidth) / boxHeight;
    if (imageRatio > boxRatio) {
        const double height = static_cast<double>(boxWidth) / imageWidth * imageHeight;
        return {boxWidth, static_cast<int>(std::nearbyint(height))};
    }
    const double width = static_cast<double>(boxHeight) / imageHeight * imageWidth;
    return {static_cast<int>(std::nearbyint(width)), boxHeight};
}

bool meansDamage(const QString& remark)
{
    // libjpeg goes on past these, filling in grey or garbage: the copy would
    // look broken. Other remarks (extra bytes between markers, an odd JFIF
    // version) leave the picture whole.
    static const char* const kDamage[] = {"premature end", "bad huffman code", "bad arithmetic code",
                                          "instead of rst", "invalid sos parameters",
                                          "inconsistent progression", "found marker"};
    return std::any_of(std::begin(kDamage), std::end(kDamage),
                       [&](const char* words) { return remark.contains(QLatin1String(words), Qt::CaseInsensitive); });
}

FitResult fitJpeg(const FitRequest& request)
{
    platform::InputFile file;
    if (const FsError error = file.open(request.source)) {
        if (error.kind() == FsError::Kind::NotRegular)
            return failed({}, Outcome::NotRegularFile, QStringLiteral("not a regular file"));
        return failed({}, Outcome::Unreadable, QStringLiteral("could not be read (%1)").arg(error.reason()));
    }
    return fitJpeg(FileSource(file), request);
}

FitResult fitJpeg(const ByteSource& source, const FitRequest& request)
{
    FitResult result;
    if (request.boxWidth <= 0 || request.boxHeight <= 0)
        return failed(result, Outcome::Unfittable, QStringLiteral("the width and height must be at least 1 pixel"));
    if (source.size() > kMaxJpegFileBytes)
        return failed(result, Outcome::TooLarge, QStringLiteral("too large a file (over %1 MB)").arg(kMaxJpegFileBytes / (1024 * 1024)));

    // The markers tell what decoding will cost before any of it is done.
    const JpegFrame frame = readJpegMarkers(source);
    if (!frame.problem.isEmpty())
        return failed(result, Outcome::Damaged, frame.problem);

    // No library call before the limits are checked: even a header-only
    // load of a progressive file reads every scan into memory.
    result.width = frame.width;
    result.height = frame.height;
    // A picture shown turned a quarter is fitted as it is shown.
    const int orientation = frame.orientation;
    const bool quarterTurn = orientation >= 5 && orientation <= 8;
    const int boxWidth = quarterTurn ? request.boxHeight : request.boxWidth;
    const int boxHeight = quarterTurn ? request.boxWidth : request.boxHeight;
    result.fitted = fitIntoBox(result.width, result.height, boxWidth, boxHeight);
    if (result.fitted.width < 1 || result.fitted.height < 1)
        return failed(result, Outcome::Unfittable, QStringLiteral("too thin to fit the box"));

    const int hint = shrinkHint(request.boxWidth, request.boxHeight);
    const int denominator = shrinkDenominator(result.width, result.height, hint);
    const double decodedWidth = std::ceil(static_cast<double>(result.width) / denominator);
    const double decodedHeight = std::ceil(static_cast<double>(result.height) / denominator);
    const double fittedPixels = static_cast<double>(result.fitted.width) * result.fitted.height;
    // Decoding, the rescale's intermediate and result, and the encoded copy.
    const double needed = frame.decodeBytes(denominator)
        + std::max(result.fitted.width * decodedHeight, decodedWidth * result.fitted.height) * kWorstBytesPerPixel
        + 2 * fittedPixels * kWorstBytesPerPixel;
    const double allowed = request.budget ? std::min(request.budget->limit(), kImageMemoryLimit) : kImageMemoryLimit;
    if (needed > allowed)
        return failed(result, Outcome::TooLarge, QStringLiteral("too large to resize (needs %1 MB of memory, %2 MB allowed)")
                                  .arg(std::ceil(needed / kMegabyte), 0, 'f', 0)
                                  .arg(allowed / kMegabyte, 0, 'f', 0));
    if (frame.blockPasses() > kMaxBlockPasses)
        return failed(result, Outcome::TooLarge, QStringLiteral("damaged or hostile: %1 scans over %2 × %3 pixels would take too long to decode")
                                  .arg(frame.scans)
                                  .arg(frame.width)
                                  .arg(frame.height));
    // The decoder tells only its first remark, so a file cut short is
    // caught here, whatever came before.
    if (!frame.complete)
        return failed(result, Outcome::Damaged, QStringLiteral("damaged: the picture data ends early"));
    const Reservation reservation(request.budget, needed);

    // The library's own Exif reader walks directories past the end of the
    // segment and crashes on damaged ones: it never sees Exif. The copy gets
    // the block from the marker reader, which checks it first.
    std::vector<QString> messages;
    Bitmap FreeImage1 = load(source, JPEG_ACCURATE | (hint << 16), frame.exifMarkers, &messages);
    if (!FreeImage1) {
        const QString said = messages.empty() ? QString() : QStringLiteral(" (%1)").arg(messages.back());
        return failed(result, Outcome::NotDecodable, QStringLiteral("not a readable JPEG") + said);
    }
    for (const QString& message : messages) {
        if (message.contains(QLatin1String("premature end"), Qt::CaseInsensitive))
            return failed(result, Outcome::Damaged, QStringLiteral("damaged: the picture data ends early"));
        if (meansDamage(message))
            return failed(result, Outcome::Damaged, QStringLiteral("damaged: ") + message);
    }
    for (const QString& message : messages)
        result.remarks << message;

    Bitmap FreeImage2(FreeImage_Rescale(FreeImage1.get(), result.fitted.width, result.fitted.height, FILTER_BICUBIC));
    if (!FreeImage2)
        return failed(result, Outcome::NotDecodable, QStringLiteral("could not be resized"));
    copyColourProfile(FreeImage1.get(), FreeImage2.get());
    attachExif(FreeImage2.get(), frame);
    FreeImage1.reset();

    Memory output(FreeImage_OpenMemory());
    if (!FreeImage_SaveToMemory(FIF_JPEG, FreeImage2.get(), output.get(), request.flags))
        return failed(result, Outcome::NotDecodable, QStringLiteral("could not be encoded as JPEG"));
    FreeImage2.reset();
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(output.get(), &data, &size);
    result.jpeg = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    return result;
}

}  // namespace brevora
