#pragma once

#include <QString>

namespace brevora::bench {

/// Writes a photograph-like JPEG: smooth gradients with fine noise, so the
/// encoder and the resampler have real detail to work on.
bool writeSyntheticPhoto(const QString& path, int width, int height, unsigned seed, int quality);

/// The reference for decoding at a reduced scale: the whole image decoded,
/// resampled to width × height by the same filter and saved at `quality`.
bool fitWithFullDecoding(const QString& from, const QString& to, int width, int height, int quality);

/// Peak signal-to-noise ratio of two JPEG files of one size, in dB; 0 when
/// they cannot be compared.
double psnr(const QString& a, const QString& b);

}  // namespace brevora::bench
