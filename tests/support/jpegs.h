#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

namespace brevora::testing {

/// Options for a test JPEG.
struct JpegOptions {
    int quality = 0x80;          ///< save flags
    QByteArray iccProfile;       ///< embedded when not empty
    int exifOrientation = 0;     ///< written as an Exif Orientation tag when not 0
};

/// Writes a JPEG of the given size with a smooth pattern; returns false on failure.
bool writeJpeg(const QString& path, int width, int height, const JpegOptions& options = {});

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
