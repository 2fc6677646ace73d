#include "jpegs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "bitmap.h"
#include "jpegmarkers.h"

namespace brevora::testing {

bool writeJpeg(const QString& path, int width, int height, const JpegOptions& options)
{
    Bitmap bitmap(FreeImage_Allocate(width, height, 24));
    if (!bitmap)
        return false;
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), y);
        for (int x = 0; x < width; ++x) {
            line[3 * x + FI_RGBA_RED] = static_cast<BYTE>(255 * x / std::max(1, width - 1));
            line[3 * x + FI_RGBA_GREEN] = static_cast<BYTE>(255 * y / std::max(1, height - 1));
            line[3 * x + FI_RGBA_BLUE] = static_cast<BYTE>(128 + 100 * std::sin((x + y) / 9.0));
        }
    }
    if (!options.iccProfile.isEmpty()) {
        QByteArray profile = options.iccProfile;
        FreeImage_CreateICCProfile(bitmap.get(), profile.data(), static_cast<long>(profile.size()));
    }
    if (options.exifOrientation != 0) {
        QByteArray exif = exifWithOrientation(options.exifOrientation);
        FITAG* tag = FreeImage_CreateTag();
        FreeImage_SetTagKey(tag, "ExifRaw");
        FreeImage_SetTagType(tag, FIDT_BYTE);
        FreeImage_SetTagLength(tag, static_cast<DWORD>(exif.size()));
        FreeImage_SetTagCount(tag, static_cast<DWORD>(exif.size()));
        FreeImage_SetTagValue(tag, exif.constData());
        FreeImage_SetMetadata(FIMD_EXIF_RAW, bitmap.get(), "ExifRaw", tag);
        FreeImage_DeleteTag(tag);
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    return FreeImage_Save(FIF_JPEG, bitmap.get(), QFile::encodeName(path).constData(), options.quality) != FALSE;
}

QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    for (qsizetype at = 2; at + 9 < jpeg.size(); ++at) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (static_cast<unsigned char>(jpeg[at]) == 0xFF && (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)) {
            jpeg[at + 5] = static_cast<char>(height >> 8);
            jpeg[at + 6] = static_cast<char>(height & 0xFF);
            jpeg[at + 7] = static_cast<char>(width >> 8);
            jpeg[at + 8] = static_cast<char>(width & 0xFF);
            break;
        }
    }
    return jpeg;
}

QByteArray withRepeatedLastScan(const QByteArray& jpeg, int scans)
{
    const qsizetype last = jpeg.lastIndexOf("\xFF\xDA");
    const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
    const QByteArray scan = jpeg.mid(last, end - last);
    const int already = static_cast<int>(jpeg.count("\xFF\xDA"));
    return jpeg.left(end) + scan.repeated(std::max(0, scans - already)) + jpeg.mid(end);
}

std::pair<int, int> jpegSize(const QString& path)
{
    Bitmap header(FreeImage_Load(FIF_JPEG, QFile::encodeName(path).constData(), FIF_LOAD_NOPIXELS));
    if (!header)
        return {0, 0};
    return {static_cast<int>(FreeImage_GetWidth(header.get())), static_cast<int>(FreeImage_GetHeight(header.get()))};
}

QByteArray jpegIccProfile(const QString& path)
{
    Bitmap header(FreeImage_Load(FIF_JPEG, QFile::encodeName(path).constData(), FIF_LOAD_NOPIXELS));
    const FIICCPROFILE* profile = header ? FreeImage_GetICCProfile(header.get()) : nullptr;
    if (!profile || !profile->data)
        return {};
    return QByteArray(static_cast<const char*>(profile->data), static_cast<qsizetype>(profile->size));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace brevora::testing
