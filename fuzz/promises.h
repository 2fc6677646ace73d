#pragma once

// What the image step and the marker reader promise about their results,
// checked by the fuzz targets on every input and by the regression tests on
// the inputs the fuzzers found.


#include <QByteArray>
#include <QByteArrayView>

#include <cmath>
#include <cstdint>

#include "image/imagefit.h"
#include "jpegs.h"
#include "image/jpegmarkers.h"
#include "image/rules.h"

namespace brevora::fuzz {

/// Box sides stay small enough that one input runs in well under a second.
inline constexpr int kMaxFuzzBoxSide = 2048;
/// A fit input starts with the box width (2 bytes), height (2 bytes) and the
/// preset (1 byte); the JPEG follows.
inline constexpr qsizetype kFitHeaderBytes = 5;

/// The request a fit input's first bytes choose; false when it is too short.
inline bool fitRequest(QByteArrayView input, FitRequest& request)
{
    if (input.size() < kFitHeaderBytes)
        return false;
    const auto* b = reinterpret_cast<const std::uint8_t*>(input.data());
    request.copy.boxWidth = 1 + ((b[0] << 8) | b[1]) % kMaxFuzzBoxSide;
    request.copy.boxHeight = 1 + ((b[2] << 8) | b[3]) % kMaxFuzzBoxSide;
    request.copy.preset = kPresets[b[4] % kPresets.size()];
    return true;
}

/// The JPEG of a fit input.
inline QByteArrayView fitJpegBytes(QByteArrayView input)
{
    return input.size() < kFitHeaderBytes ? QByteArrayView() : input.sliced(kFitHeaderBytes);
}

inline bool isStartOfFrame(int marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

/// The first promise a marker reading of `bytes` breaks, or nullptr.
inline const char* brokenFramePromise(const JpegFrame& frame, QByteArrayView bytes)
{
    // Whoever looks an Exif segment up by these offsets must find its marker there.
    for (const qint64 at : frame.exifMarkers) {
        if (at < 1 || at >= bytes.size() || static_cast<unsigned char>(bytes[at]) != 0xE1
            || static_cast<unsigned char>(bytes[at - 1]) != 0xFF)
            return "Exif segments are found where their marker is";
    }
    if (!frame.exif.isEmpty() && (frame.exifMarkers.empty() || !frame.exif.startsWith(QByteArrayView("Exif\0\0", 6))))
        return "a kept Exif block comes from an Exif segment";
    if (frame.scans < 0 || frame.scans > kMaxScans + 1)
        return "scans are counted up to one past the limit";
    if (frame.orientation < 1 || frame.orientation > 8)
        return "the orientation is 1 to 8";
    if (frame.problem)
        return nullptr;
    if (!isStartOfFrame(frame.marker))
        return "a readable frame has a start-of-frame marker";
    if (frame.width < 1 || frame.height < 1)
        return "a readable frame is at least 1 x 1";
    if (frame.scans > kMaxScans)
        return "a readable frame has at most the limit of scans";
    if (frame.components.size() != 1 && frame.components.size() != 3 && frame.components.size() != 4)
        return "a readable frame has 1, 3 or 4 components";
    for (const JpegComponent& component : frame.components) {
        if (component.horizontal < 1 || component.horizontal > 4 || component.vertical < 1 || component.vertical > 4)
            return "sampling factors are 1 to 4";
    }
    const double blocks = frame.blocks();
    if (!std::isfinite(blocks) || blocks < 1)
        return "a readable frame has at least one block";
    if (!std::isfinite(frame.blockPasses()) || frame.blockPasses() < blocks)
        return "every block is passed over at least once";
    // Memory falls, or stays, as the decoder shrinks the picture more.
    double previous = INFINITY;
    for (const int denominator : {1, 2, 4, 8}) {
        const double memory = frame.decodeBytes(denominator);
        if (!std::isfinite(memory) || memory <= 0 || memory > previous)
            return "decoding memory is positive, finite and falls with the scale";
        previous = memory;
    }
    return nullptr;
}

/// The size of a JPEG as libjpeg decodes it whole; 0 x 0 when it cannot.
inline FitSize decodedSize(const QByteArray& jpeg)
{
    const testing::Image image = testing::decodeJpeg(jpeg);
    return image.channels == 0 ? FitSize{} : FitSize{image.width, image.height};
}

/// The first promise a fit result breaks, or nullptr: a failure has a reason
/// and no copy; a copy fills the box (as the picture is shown) on one side,
/// and is a JPEG of exactly the fitted size.
inline const char* brokenFitPromise(const FitRequest& request, const FitResult& result)
{
    if (!result.ok())
        return result.jpeg.isEmpty() ? nullptr : "a failure carries no copy";
    if (result.jpeg.isEmpty())
        return "a success carries a copy";
    if (result.width < 1 || result.height < 1 || result.fitted.width < 1 || result.fitted.height < 1)
        return "sizes are at least 1 pixel";
    for (const QString& remark : result.remarks) {
        if (remark.isEmpty())
            return "a remark says something";
    }
    // The copy is upright, so it fits the box as it stands.
    const int boxWidth = request.copy.boxWidth;
    const int boxHeight = request.copy.boxHeight;
    if (result.fitted.width > boxWidth || result.fitted.height > boxHeight
        || (result.fitted.width != boxWidth && result.fitted.height != boxHeight))
        return "the copy fills the box on one side and stays inside it";
    if (decodedSize(result.jpeg) != result.fitted)
        return "the copy decodes again at the fitted size";
    const JpegFrame copy = readJpegMarkers(MemorySource(result.jpeg));
    if (copy.problem || copy.width != result.fitted.width || copy.height != result.fitted.height)
        return "the marker reader reads the copy at the fitted size";
    if (copy.orientation != 1)
        return "the copy is upright";
    return nullptr;
}

}  // namespace brevora::fuzz
