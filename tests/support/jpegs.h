#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace brevora::testing {

/// A decoded picture: rows top to bottom, channels interleaved.
struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;  ///< 1 (grey), 3 (RGB) or 4 (CMYK, encoded only); 0 when nothing was decoded
    std::vector<unsigned char> samples;

    unsigned char* pixel(int x, int y) { return &samples[static_cast<std::size_t>((y * width + x) * channels)]; }
    const unsigned char* pixel(int x, int y) const
    {
        return &samples[static_cast<std::size_t>((y * width + x) * channels)];
    }
};

/// How a test JPEG is encoded.
struct JpegOptions {
    int quality = 100;
    bool progressive = false;
    /// Full colour resolution (4:4:4) instead of the encoder's 4:2:0.
    bool fullChroma = false;
    /// The luma's sampling factors, the colour planes' being 1 (2 and 1 make
    /// 4:2:2); 0 leaves the encoder's own.
    int lumaHorizontal = 0;
    int lumaVertical = 0;
    /// How the colour is coded: RGB as it is for three channels, YCCK for
    /// four, instead of Y'CbCr or CMYK.
    bool untransformed = false;
    bool ycck = false;
    /// A restart marker after every this many rows of blocks; 0 for none.
    int restartRows = 0;
    QByteArray iccProfile;    ///< embedded when not empty
    int exifOrientation = 0;  ///< written as an Exif Orientation tag when not 0
    QByteArray exif;          ///< a whole Exif segment ("Exif\0\0..."), written when not empty
};

/// A smooth pattern of the given size, RGB or grey.
Image patternImage(int width, int height, int channels = 3);

/// A photograph-like scene: a lit background, a few soft shapes of their
/// own colours, fine noise. Each seed is another scene.
Image sceneImage(unsigned seed, int width = 320, int height = 240);

/// Encodes a picture; empty on failure.
QByteArray encodeJpeg(const Image& image, const JpegOptions& options = {});
/// Decodes a JPEG whole, at full size (grey, RGB, or CMYK as stored for four
/// components); channels 0 when it cannot.
Image decodeJpeg(const QByteArray& jpeg);

/// Writes a JPEG of the given size with a smooth pattern; returns false on failure.
bool writeJpeg(const QString& path, int width, int height, const JpegOptions& options = {});
/// Writes a picture as a JPEG; returns false on failure.
bool writeJpeg(const QString& path, const Image& image, const JpegOptions& options = {});

/// The same JPEG with the size in its frame header changed (no pixels added).
QByteArray withFrameSize(QByteArray jpeg, int width, int height);

/// The same JPEG with its last scan repeated until it has `scans` in all.
QByteArray withRepeatedLastScan(const QByteArray& jpeg, int scans);

/// Pixel size of a JPEG file; {0, 0} when it cannot be read.
std::pair<int, int> jpegSize(const QString& path);

/// The ICC profile embedded in a JPEG file.
QByteArray jpegIccProfile(const QString& path);

/// A file's bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);

}  // namespace brevora::testing
