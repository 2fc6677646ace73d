#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace brevora::testing {

/// Names each row of a case table after its `name` field.
struct CaseName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const
    {
        return row.param.name;
    }
};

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

/// Writes bytes to a file, making its folder.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

/// Makes a folder and its parents.
void makePath(const QString& path);

/// A temporary folder for one test, with paths given relative to it.
class TempTree {
public:
    TempTree() { EXPECT_TRUE(m_dir.isValid()); }
    /// Absolute path without a trailing separator.
    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.path() + u'/' + relative; }

private:
    QTemporaryDir m_dir;
};

}  // namespace brevora::testing
