/*
 * Builds the benchmark's test images and measures them. A seeded, noisy gradient picture is
 * written as a JPEG. A reference fit decodes a whole image, resamples it row by row and encodes it
 * again. A PSNR score compares two decoded JPEGs. All three use the testing JPEG helpers, so a
 * file from writeSyntheticPhoto can be fitted by fitWithFullDecoding and the result scored against
 * another fit by psnr.
 */
#include "samples.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "jpegs.h"
#include "image/reduce.h"

namespace brevora::bench {

using testing::Image;

bool fitWithFullDecoding(const QString& from, const QString& to, int width, int height, int quality)
{
    const Image decoded = testing::decodeJpeg(testing::readFile(from));
    // Zero channels marks a file that could not be decoded, so nothing is written.
    if (decoded.channels == 0)
        return false;
    Image scaled{width, height, decoded.channels, {}};
    scaled.samples.resize(static_cast<std::size_t>(width * height * decoded.channels));
    RowResampler resampler(decoded.width, decoded.height, width, height, decoded.channels);
    // Source rows go in one at a time; whenever ready() holds, the next output row is taken
    // straight into the scaled image at the index rowsOut() gives.
    for (int y = 0; y < decoded.height; ++y) {
        resampler.pushRow(decoded.pixel(0, y));
        while (resampler.ready())
            resampler.takeRow(scaled.pixel(0, resampler.rowsOut()));
    }
    testing::JpegOptions options;
    options.quality = quality;
    // Only quality 90 and above asks for full chroma; at 85, for example, fullChroma keeps
    // whatever JpegOptions sets by default.
    options.fullChroma = quality >= 90;
    return testing::writeJpeg(to, scaled, options);
}

bool writeSyntheticPhoto(const QString& path, int width, int height, unsigned seed, int quality)
{
    Image image{width, height, 3, {}};
    image.samples.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // The same seed gives the same noise and, through the sine's phase, the same wave, so every
    // run of a benchmark sees identical pictures.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 6);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const double v = double(y) / height;
            const double wave = 40 * std::sin(u * 17 + seed) * std::cos(v * 11);
            const auto clamp = [](double c) { return static_cast<unsigned char>(std::clamp(c, 0.0, 255.0)); };
            unsigned char* p = image.pixel(x, y);
            p[0] = clamp(200 * u + wave + noise(random));
            p[1] = clamp(180 * v - wave / 2 + 40 + noise(random));
            p[2] = clamp(120 + 100 * std::sin((u + v) * 6) + noise(random));
        }
    }
    testing::JpegOptions options;
    options.quality = quality;
    return testing::writeJpeg(path, image, options);
}

double psnr(const QString& a, const QString& b)
{
    const Image first = testing::decodeJpeg(testing::readFile(a));
    const Image second = testing::decodeJpeg(testing::readFile(b));
    // A failed first decode or any difference in size or channels gives 0, the value the header
    // names for images that cannot be compared.
    if (first.channels == 0 || first.width != second.width || first.height != second.height
        || first.channels != second.channels)
        return 0;
    double sum = 0;
    for (std::size_t i = 0; i < first.samples.size(); ++i) {
        const double d = double(first.samples[i]) - double(second.samples[i]);
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(first.samples.size());
    // Identical images give an MSE of zero, whose logarithm would be infinite, so they are scored
    // 99 dB instead; an MSE of 1 gives 10 × log10(65025) ≈ 48.1 dB.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace brevora::bench
