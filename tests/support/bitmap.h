#pragma once

#include <FreeImage.h>

#include <memory>

namespace brevora::testing {

struct BitmapRelease {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
/// Owns one library image of a test or a benchmark.
using Bitmap = std::unique_ptr<FIBITMAP, BitmapRelease>;

}  // namespace brevora::testing
