#pragma once

#include <QString>

namespace brevora::bench {

/// Writes a photograph-like JPEG: smooth gradients with fine noise, so the
/// encoder and the resampler have real detail to work on.
bool writeSyntheticPhoto(const QString& path, int width, int height, unsigned seed, int saveFlags);

/// The reference for shrink-on-load: the whole image decoded, rescaled to
/// width × height and saved with plain library calls.
bool fitWithFullDecoding(const QString& from, const QString& to, int width, int height, int saveFlags);

/// Peak signal-to-noise ratio of two JPEG files of one size, in dB; 0 when
/// they cannot be compared.
double psnr(const QString& a, const QString& b);

}  // namespace brevora::bench
