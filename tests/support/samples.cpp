#include "samples.h"

#include <QFile>

#include "bitmap.h"

#include <cmath>
#include <memory>
#include <random>

namespace brevora::bench {

namespace {

using testing::Bitmap;

QByteArray name(const QString& path)
{
    return QFile::encodeName(path);
}

}  // namespace

bool fitWithFullDecoding(const QString& from, const QString& to, int width, int height, int saveFlags)
{
    const Bitmap decoded(FreeImage_Load(FIF_JPEG, name(from).constData(), JPEG_ACCURATE));
    const Bitmap scaled(decoded ? FreeImage_Rescale(decoded.get(), width, height, FILTER_BICUBIC) : nullptr);
    return scaled && FreeImage_Save(FIF_JPEG, scaled.get(), name(to).constData(), saveFlags);
}

bool writeSyntheticPhoto(const QString& path, int width, int height, unsigned seed, int saveFlags)
{
    Bitmap bitmap(FreeImage_Allocate(width, height, 24));
    if (!bitmap)
        return false;
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 6);
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), y);
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const double v = double(y) / height;
            const double wave = 40 * std::sin(u * 17 + seed) * std::cos(v * 11);
            const auto clamp = [](double c) { return static_cast<BYTE>(std::clamp(c, 0.0, 255.0)); };
            line[3 * x + FI_RGBA_RED] = clamp(200 * u + wave + noise(random));
            line[3 * x + FI_RGBA_GREEN] = clamp(180 * v - wave / 2 + 40 + noise(random));
            line[3 * x + FI_RGBA_BLUE] = clamp(120 + 100 * std::sin((u + v) * 6) + noise(random));
        }
    }
    return FreeImage_Save(FIF_JPEG, bitmap.get(), name(path).constData(), saveFlags) != FALSE;
}

double psnr(const QString& a, const QString& b)
{
    const Bitmap first(FreeImage_Load(FIF_JPEG, name(a).constData(), JPEG_ACCURATE));
    const Bitmap second(FreeImage_Load(FIF_JPEG, name(b).constData(), JPEG_ACCURATE));
    if (!first || !second)
        return 0;
    const unsigned width = FreeImage_GetWidth(first.get());
    const unsigned height = FreeImage_GetHeight(first.get());
    if (width != FreeImage_GetWidth(second.get()) || height != FreeImage_GetHeight(second.get())
        || FreeImage_GetBPP(first.get()) != FreeImage_GetBPP(second.get()))
        return 0;
    const unsigned bytes = FreeImage_GetBPP(first.get()) / 8;
    double sum = 0;
    for (unsigned y = 0; y < height; ++y) {
        const BYTE* p = FreeImage_GetScanLine(first.get(), static_cast<int>(y));
        const BYTE* q = FreeImage_GetScanLine(second.get(), static_cast<int>(y));
        for (unsigned i = 0; i < width * bytes; ++i) {
            const double d = double(p[i]) - double(q[i]);
            sum += d * d;
        }
    }
    const double mse = sum / (double(width) * height * bytes);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace brevora::bench
