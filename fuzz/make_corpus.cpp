// Writes the seed corpus of the fuzz targets: small JPEGs of every kind the
// program meets in real folders, and a few it should refuse.
//   make_corpus MARKERS_DIR FIT_DIR
// MARKERS_DIR gets the plain files; FIT_DIR the same files behind the five
// bytes that choose the box and the preset (see fit_fuzzer.cpp).
//
// The image library writes baseline, progressive, grey, the subsamplings,
// Exif and colour profiles; what it cannot write (CMYK and YCCK, restart
// intervals, arithmetic coding, scans of one component, odd sampling) is
// written with libjpeg directly, and a few frame types no encoder here
// writes (extended, lossless) are patched into a baseline file.

#include <FreeImage.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using Bytes = std::vector<unsigned char>;

struct Seed {
    std::string name;
    Bytes bytes;
};

unsigned char pattern(int x, int y, int channel, int width, int height)
{
    switch (channel % 3) {
    case 0: return static_cast<unsigned char>(255 * x / std::max(1, width - 1));
    case 1: return static_cast<unsigned char>(255 * y / std::max(1, height - 1));
    default: return static_cast<unsigned char>(128 + 100 * std::sin((x + y + 7 * channel) / 9.0));
    }
}

FIBITMAP* picture(int width, int height)
{
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < width; ++x) {
            line[3 * x + FI_RGBA_RED] = pattern(x, y, 0, width, height);
            line[3 * x + FI_RGBA_GREEN] = pattern(x, y, 1, width, height);
            line[3 * x + FI_RGBA_BLUE] = pattern(x, y, 2, width, height);
        }
    }
    return bitmap;
}

Bytes save(FIBITMAP* bitmap, int flags)
{
    FIMEMORY* memory = FreeImage_OpenMemory();
    Bytes bytes;
    if (FreeImage_SaveToMemory(FIF_JPEG, bitmap, memory, flags)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(memory, &data, &size);
        bytes.assign(data, data + size);
    }
    FreeImage_CloseMemory(memory);
    return bytes;
}

Bytes freeImageJpeg(int width, int height, int flags)
{
    FIBITMAP* bitmap = picture(width, height);
    Bytes bytes = save(bitmap, flags);
    FreeImage_Unload(bitmap);
    return bytes;
}

void put16(std::string& s, unsigned v, bool little)
{
    const char a = static_cast<char>(v & 0xFF), b = static_cast<char>(v >> 8);
    s += little ? a : b;
    s += little ? b : a;
}

/// An Exif block holding the Orientation tag alone, in either byte order.
std::string exifWithOrientation(int orientation, bool little)
{
    std::string b("Exif\0\0", 6);
    b += little ? "II" : "MM";
    put16(b, 42, little);
    put16(b, little ? 8 : 0, little);  // IFD0 at 8, as a 32-bit offset
    put16(b, little ? 0 : 8, little);
    put16(b, 1, little);
    put16(b, 0x0112, little);
    put16(b, 3, little);
    put16(b, little ? 1 : 0, little);
    put16(b, little ? 0 : 1, little);
    put16(b, static_cast<unsigned>(orientation), little);  // a SHORT sits first in its 4 bytes
    put16(b, 0, little);
    b.append(4, '\0');  // no next IFD
    return b;
}

void put32(std::string& s, unsigned v)
{
    put16(s, v & 0xFFFF, true);
    put16(s, v >> 16, true);
}

/// A little-endian Exif block as cameras write it: IFD0 with the make (a
/// value stored apart), the orientation and the Exif directory's offset, the
/// Exif directory with the time taken, and IFD1 after IFD0.
std::string cameraExif(int orientation)
{
    std::string b("Exif\0\0II", 8);
    put16(b, 42, true);
    put32(b, 8);
    // IFD0 at 8: 3 entries, ends at 8 + 2 + 36 + 4 = 50.
    put16(b, 3, true);
    put16(b, 0x010F, true), put16(b, 2, true), put32(b, 8), put32(b, 92);  // Make
    put16(b, 0x0112, true), put16(b, 3, true), put32(b, 1), put16(b, static_cast<unsigned>(orientation), true), put16(b, 0, true);
    put16(b, 0x8769, true), put16(b, 4, true), put32(b, 1), put32(b, 50);  // Exif IFD
    put32(b, 68);  // IFD1
    // Exif IFD at 50: 1 entry, ends at 68.
    put16(b, 1, true);
    put16(b, 0x9003, true), put16(b, 2, true), put32(b, 20), put32(b, 100);  // DateTimeOriginal
    put32(b, 0);
    // IFD1 at 68: 2 entries (x resolution as a stored RATIONAL), ends at 98... values follow.
    put16(b, 1, true);
    put16(b, 0x0103, true), put16(b, 3, true), put32(b, 1), put32(b, 6);  // Compression
    put32(b, 0);
    b.resize(6 + 92, '\0');
    b += std::string("Brevora", 8);
    b += std::string("2026:12:13 01:20:00", 20);
    return b;
}

void setExif(FIBITMAP* bitmap, const std::string& exif)
{
    FITAG* tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, "ExifRaw");
    FreeImage_SetTagType(tag, FIDT_BYTE);
    FreeImage_SetTagLength(tag, static_cast<DWORD>(exif.size()));
    FreeImage_SetTagCount(tag, static_cast<DWORD>(exif.size()));
    FreeImage_SetTagValue(tag, exif.data());
    FreeImage_SetMetadata(FIMD_EXIF_RAW, bitmap, "ExifRaw", tag);
    FreeImage_DeleteTag(tag);
}

void setComment(FIBITMAP* bitmap, const char* text)
{
    FITAG* tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, "Comment");
    FreeImage_SetTagType(tag, FIDT_ASCII);
    FreeImage_SetTagLength(tag, static_cast<DWORD>(std::strlen(text) + 1));
    FreeImage_SetTagCount(tag, static_cast<DWORD>(std::strlen(text) + 1));
    FreeImage_SetTagValue(tag, text);
    FreeImage_SetMetadata(FIMD_COMMENTS, bitmap, "Comment", tag);
    FreeImage_DeleteTag(tag);
}

void setText(FIBITMAP* bitmap, FREE_IMAGE_MDMODEL model, const char* key, const char* text)
{
    FITAG* tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, key);
    FreeImage_SetTagType(tag, FIDT_ASCII);
    FreeImage_SetTagLength(tag, static_cast<DWORD>(std::strlen(text) + 1));
    FreeImage_SetTagCount(tag, static_cast<DWORD>(std::strlen(text) + 1));
    FreeImage_SetTagValue(tag, text);
    FreeImage_SetMetadata(model, bitmap, key, tag);
    FreeImage_DeleteTag(tag);
}

void setProfile(FIBITMAP* bitmap, std::size_t size)
{
    std::vector<char> profile(size);
    for (std::size_t i = 0; i < size; ++i)
        profile[i] = static_cast<char>(i * 7);
    FreeImage_CreateICCProfile(bitmap, profile.data(), static_cast<long>(size));
}

// libjpeg, for what the image library cannot write.

struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jumpOut(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

struct LibjpegOptions {
    int components = 3;
    J_COLOR_SPACE input = JCS_RGB;
    J_COLOR_SPACE stored = JCS_YCbCr;
    bool arithmetic = false;
    bool progressive = false;
    bool separateScans = false;  ///< one sequential scan per component
    unsigned restartRows = 0;
    unsigned restartBlocks = 0;
    int lumaH = 0, lumaV = 0;  ///< sampling of the first component when not 0
};

Bytes libjpegJpeg(int width, int height, const LibjpegOptions& o)
{
    jpeg_compress_struct info;
    ErrorJump error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jumpOut;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    Bytes bytes;
    std::vector<jpeg_scan_info> scans;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = o.components;
    info.in_color_space = o.input;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, o.stored);
    jpeg_set_quality(&info, 80, TRUE);
    info.arith_code = o.arithmetic ? TRUE : FALSE;
    info.restart_in_rows = static_cast<int>(o.restartRows);
    info.restart_interval = o.restartBlocks;
    if (o.lumaH) {
        info.comp_info[0].h_samp_factor = o.lumaH;
        info.comp_info[0].v_samp_factor = o.lumaV;
    }
    if (o.progressive)
        jpeg_simple_progression(&info);
    if (o.separateScans) {
        for (int c = 0; c < info.num_components; ++c) {
            jpeg_scan_info scan{};
            scan.comps_in_scan = 1;
            scan.component_index[0] = c;
            scan.Ss = 0;
            scan.Se = 63;
            scans.push_back(scan);
        }
        info.scan_info = scans.data();
        info.num_scans = static_cast<int>(scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width * o.components));
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < o.components; ++c)
                row[static_cast<std::size_t>(x * o.components + c)] = pattern(x, y, c, width, height);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    bytes.assign(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

/// The same file with its start-of-frame marker changed.
Bytes withFrameMarker(Bytes jpeg, unsigned char marker)
{
    for (std::size_t at = 2; at + 1 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
            jpeg[at + 1] = marker;
            break;
        }
    }
    return jpeg;
}

/// The same file with its last scan repeated until it has `scans` in all.
Bytes withRepeatedLastScan(const Bytes& jpeg, int scans)
{
    std::size_t last = 0, count = 0;
    for (std::size_t at = 0; at + 1 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA) {
            last = at;
            ++count;
        }
    }
    const std::size_t end = jpeg.size() - 2;  // the end-of-image marker
    Bytes out(jpeg.begin(), jpeg.begin() + static_cast<long>(end));
    for (int i = static_cast<int>(count); i < scans; ++i)
        out.insert(out.end(), jpeg.begin() + static_cast<long>(last), jpeg.begin() + static_cast<long>(end));
    out.insert(out.end(), jpeg.end() - 2, jpeg.end());
    return out;
}

bool write(const std::string& path, const Bytes& prefix, const Bytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(prefix.data(), 1, prefix.size(), file) == prefix.size()
        && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_corpus MARKERS_DIR FIT_DIR\n");
        return 2;
    }
    FreeImage_Initialise(FALSE);
    std::vector<Seed> seeds;
    const int good = JPEG_QUALITYGOOD;

    for (const auto& [w, h] : {std::pair{1, 1}, {8, 8}, {17, 9}, {64, 48}, {240, 320}, {400, 300}})
        seeds.push_back({"baseline-" + std::to_string(w) + "x" + std::to_string(h), freeImageJpeg(w, h, good)});
    seeds.push_back({"sub411", freeImageJpeg(64, 48, good | JPEG_SUBSAMPLING_411)});
    seeds.push_back({"sub420", freeImageJpeg(64, 48, good | JPEG_SUBSAMPLING_420)});
    seeds.push_back({"sub422", freeImageJpeg(64, 48, good | JPEG_SUBSAMPLING_422)});
    seeds.push_back({"sub444", freeImageJpeg(64, 48, good | JPEG_SUBSAMPLING_444)});
    seeds.push_back({"optimized", freeImageJpeg(64, 48, good | JPEG_OPTIMIZE)});
    seeds.push_back({"superb", freeImageJpeg(64, 48, JPEG_QUALITYSUPERB)});
    seeds.push_back({"bad", freeImageJpeg(64, 48, JPEG_QUALITYBAD)});
    seeds.push_back({"progressive-64x48", freeImageJpeg(64, 48, good | JPEG_PROGRESSIVE)});
    seeds.push_back({"progressive-300x200", freeImageJpeg(300, 200, good | JPEG_PROGRESSIVE | JPEG_SUBSAMPLING_444)});
    {
        FIBITMAP* colour = picture(48, 32);
        FIBITMAP* grey = FreeImage_ConvertToGreyscale(colour);
        seeds.push_back({"grey", save(grey, good)});
        seeds.push_back({"grey-progressive", save(grey, good | JPEG_PROGRESSIVE)});
        FreeImage_Unload(grey);
        FreeImage_Unload(colour);
    }
    for (int orientation = 1; orientation <= 8; ++orientation) {
        FIBITMAP* bitmap = picture(48, 32);
        setExif(bitmap, exifWithOrientation(orientation, orientation % 2 == 0));
        seeds.push_back({"exif-orientation-" + std::to_string(orientation), save(bitmap, good)});
        FreeImage_Unload(bitmap);
    }
    {
        FIBITMAP* bitmap = picture(48, 32);
        setExif(bitmap, cameraExif(6));
        seeds.push_back({"exif-camera", save(bitmap, good)});
        FreeImage_Unload(bitmap);
    }
    {
        FIBITMAP* bitmap = picture(40, 30);
        setProfile(bitmap, 600);
        seeds.push_back({"icc", save(bitmap, good)});
        setComment(bitmap, "a comment");
        setExif(bitmap, exifWithOrientation(6, false));
        seeds.push_back({"icc-exif-comment-progressive", save(bitmap, good | JPEG_PROGRESSIVE)});
        FreeImage_Unload(bitmap);
        bitmap = picture(24, 16);
        setText(bitmap, FIMD_IPTC, "Caption-Abstract", "a caption");
        setText(bitmap, FIMD_IPTC, "Keywords", "one;two");
        setText(bitmap, FIMD_XMP, "XMLPacket", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>");
        seeds.push_back({"iptc-xmp", save(bitmap, good)});
        FreeImage_Unload(bitmap);
        bitmap = picture(16, 16);
        setProfile(bitmap, 70000);  // split over two segments
        seeds.push_back({"icc-two-segments", save(bitmap, good)});
        FreeImage_Unload(bitmap);
    }

    LibjpegOptions cmyk;
    cmyk.components = 4;
    cmyk.input = JCS_CMYK;
    cmyk.stored = JCS_CMYK;
    seeds.push_back({"cmyk", libjpegJpeg(40, 30, cmyk)});
    LibjpegOptions ycck = cmyk;
    ycck.stored = JCS_YCCK;
    seeds.push_back({"ycck", libjpegJpeg(40, 30, ycck)});
    LibjpegOptions rgb;
    rgb.stored = JCS_RGB;
    seeds.push_back({"rgb-untransformed", libjpegJpeg(40, 30, rgb)});
    LibjpegOptions two;
    two.components = 2;
    two.input = JCS_UNKNOWN;
    two.stored = JCS_UNKNOWN;
    seeds.push_back({"two-components", libjpegJpeg(24, 16, two)});
    LibjpegOptions restartRows;
    restartRows.restartRows = 1;
    seeds.push_back({"restart-every-row", libjpegJpeg(64, 48, restartRows)});
    LibjpegOptions restartBlocks;
    restartBlocks.restartBlocks = 3;
    seeds.push_back({"restart-every-3", libjpegJpeg(64, 48, restartBlocks)});
    LibjpegOptions arithmetic;
    arithmetic.arithmetic = true;
    seeds.push_back({"arithmetic", libjpegJpeg(64, 48, arithmetic)});
    arithmetic.progressive = true;
    seeds.push_back({"arithmetic-progressive", libjpegJpeg(64, 48, arithmetic)});
    LibjpegOptions separate;
    separate.separateScans = true;
    seeds.push_back({"scan-per-component", libjpegJpeg(64, 48, separate)});
    LibjpegOptions odd;
    odd.lumaH = 4;
    odd.lumaV = 2;
    seeds.push_back({"sampling-4x2", libjpegJpeg(70, 30, odd)});
    LibjpegOptions progressiveRestart;
    progressiveRestart.progressive = true;
    progressiveRestart.restartBlocks = 2;
    seeds.push_back({"progressive-restart", libjpegJpeg(64, 48, progressiveRestart)});

    const Bytes small = freeImageJpeg(32, 24, good);
    seeds.push_back({"extended-sequential", withFrameMarker(small, 0xC1)});
    seeds.push_back({"lossless", withFrameMarker(small, 0xC3)});
    seeds.push_back({"truncated", Bytes(small.begin(), small.begin() + static_cast<long>(small.size() / 2))});
    seeds.push_back({"many-scans", withRepeatedLastScan(freeImageJpeg(16, 16, good | JPEG_PROGRESSIVE), 40)});
    FreeImage_DeInitialise();

    // Boxes and presets the fit target's copies start from.
    const std::vector<Bytes> prefixes{
        {0x01, 0x3F, 0x01, 0x3F, 1},  // 320 x 320, Normal Web
        {0x00, 0x00, 0x00, 0x00, 0},  // 1 x 1
        {0x00, 0x63, 0x00, 0x31, 2},  // 100 x 50
        {0x00, 0x10, 0x01, 0x2B, 3},  // 17 x 300
        {0x07, 0xFF, 0x07, 0xFF, 0},  // 2048 x 2048
    };
    int written = 0;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const Seed& seed = seeds[i];
        if (seed.bytes.empty()) {
            std::fprintf(stderr, "make_corpus: could not write %s\n", seed.name.c_str());
            return 1;
        }
        if (!write(std::string(argv[1]) + "/" + seed.name + ".jpg", {}, seed.bytes)
            || !write(std::string(argv[2]) + "/" + seed.name, prefixes[i % prefixes.size()], seed.bytes)) {
            std::perror("make_corpus");
            return 1;
        }
        ++written;
    }
    std::printf("make_corpus: %d seeds\n", written);
    return 0;
}
