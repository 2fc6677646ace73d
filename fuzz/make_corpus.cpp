// Writes the seed corpus of the fuzz targets: small JPEGs of every kind the
// program meets in real folders, and a few it should refuse.
//   make_corpus MARKERS_DIR FIT_DIR [REDUCE_DIR [METADATA_DIR]]
// MARKERS_DIR gets the plain files (the marker and agreement targets read
// them); FIT_DIR the same files behind the five bytes that choose the box
// and the preset (see promises.h); REDUCE_DIR sizes and pixels for the
// resampler alone (see reduce_fuzzer.cpp); METADATA_DIR the metadata of
// the same files, raw and as choices (see metadata_fuzzer.cpp).
//
// Every seed is written with libjpeg directly, metadata segments included,
// so nothing here depends on the program's own codec; a few frame types no
// encoder here writes (extended, lossless) are patched into a baseline file.

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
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

void put16(std::string& s, unsigned v, bool little)
{
    const char a = static_cast<char>(v & 0xFF), b = static_cast<char>((v >> 8) & 0xFF);
    s += little ? a : b;
    s += little ? b : a;
}

void put32(std::string& s, unsigned v, bool little = true)
{
    put16(s, little ? v & 0xFFFF : v >> 16, little);
    put16(s, little ? v >> 16 : v & 0xFFFF, little);
}

/// An Exif block holding the Orientation tag alone, in either byte order.
std::string exifWithOrientation(int orientation, bool little)
{
    std::string b("Exif\0\0", 6);
    b += little ? "II" : "MM";
    put16(b, 42, little);
    put32(b, 8, little);  // IFD0
    put16(b, 1, little);
    put16(b, 0x0112, little);
    put16(b, 3, little);
    put32(b, 1, little);
    put16(b, static_cast<unsigned>(orientation), little);  // a SHORT sits first in its 4 bytes
    put16(b, 0, little);
    put32(b, 0, little);  // no next IFD
    return b;
}

/// One directory entry of a little-endian TIFF block; a SHORT value sits
/// first in its 4 bytes.
void entry(std::string& b, unsigned tag, unsigned type, unsigned count, unsigned value)
{
    put16(b, tag, true);
    put16(b, type, true);
    put32(b, count);
    if (type == 3 && count == 1) {
        put16(b, value, true);
        put16(b, 0, true);
    } else {
        put32(b, value);
    }
}

/// A little-endian Exif block as cameras write it: IFD0 with the make and
/// resolutions (values stored apart), the orientation and the Exif
/// directory's offset; the Exif directory with the time taken and the pixel
/// size; IFD1 after IFD0, describing the JPEG thumbnail stored at the end.
std::string cameraExif(int orientation, int width, int height, const Bytes& thumbnail)
{
    enum : unsigned { kShort = 3, kLong = 4, kAscii = 2, kRational = 5 };
    // Offsets from the TIFF header: the three directories one after another,
    // then the values that do not fit an entry, then the thumbnail.
    constexpr unsigned ifd0 = 8, ifd0Entries = 6;
    constexpr unsigned exifIfd = ifd0 + 2 + 12 * ifd0Entries + 4, exifEntries = 3;
    constexpr unsigned ifd1 = exifIfd + 2 + 12 * exifEntries + 4, ifd1Entries = 6;
    constexpr unsigned make = ifd1 + 2 + 12 * ifd1Entries + 4;
    constexpr unsigned resolution = make + 8;
    constexpr unsigned taken = resolution + 8;
    constexpr unsigned preview = taken + 20;

    std::string b("Exif\0\0II", 8);
    put16(b, 42, true);
    put32(b, ifd0);
    put16(b, ifd0Entries, true);
    entry(b, 0x010F, kAscii, 8, make);
    entry(b, 0x0112, kShort, 1, static_cast<unsigned>(orientation));
    entry(b, 0x011A, kRational, 1, resolution);
    entry(b, 0x011B, kRational, 1, resolution);
    entry(b, 0x0128, kShort, 1, 2);  // inches
    entry(b, 0x8769, kLong, 1, exifIfd);
    put32(b, ifd1);
    put16(b, exifEntries, true);
    entry(b, 0x9003, kAscii, 20, taken);
    entry(b, 0xA002, kLong, 1, static_cast<unsigned>(width));
    entry(b, 0xA003, kLong, 1, static_cast<unsigned>(height));
    put32(b, 0);
    put16(b, ifd1Entries, true);
    entry(b, 0x0103, kShort, 1, 6);  // JPEG compressed
    entry(b, 0x011A, kRational, 1, resolution);
    entry(b, 0x011B, kRational, 1, resolution);
    entry(b, 0x0128, kShort, 1, 2);
    entry(b, 0x0201, kLong, 1, preview);
    entry(b, 0x0202, kLong, 1, static_cast<unsigned>(thumbnail.size()));
    put32(b, 0);
    b += std::string("Brevora", 8);
    put32(b, 72);
    put32(b, 1);
    b += std::string("2026:12:13 01:20:00", 20);
    b.append(thumbnail.begin(), thumbnail.end());
    return b;
}

/// A Photoshop APP13 block with an IPTC record: caption and two keywords.
std::string photoshopIptc()
{
    std::string iim;
    const auto dataset = [&iim](int number, const std::string& value) {
        iim += '\x1C';
        iim += '\x02';
        iim += static_cast<char>(number);
        put16(iim, static_cast<unsigned>(value.size()), false);
        iim += value;
    };
    dataset(0, std::string("\0\4", 2));  // record version
    dataset(120, "a caption");
    dataset(25, "one");
    dataset(25, "two");
    std::string b("Photoshop 3.0\0" "8BIM", 18);
    put16(b, 0x0404, false);
    b += std::string("\0\0", 2);  // no name, padded to an even length
    put32(b, static_cast<unsigned>(iim.size()), false);
    b += iim;
    if (iim.size() % 2)
        b += '\0';
    return b;
}

/// An XMP packet that also states the orientation, which the copy must reset.
std::string xmpPacket()
{
    return std::string("http://ns.adobe.com/xap/1.0/\0", 29)
        + "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
          "<rdf:Description xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" tiff:Orientation=\"6\"/>"
          "</rdf:RDF></x:xmpmeta>";
}

std::string iccProfile(std::size_t size)
{
    std::string profile(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        profile[i] = static_cast<char>(i * 7);
    return profile;
}

struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jumpOut(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

/// A segment written after the encoder's own (SOI, JFIF or Adobe).
struct Segment {
    int marker;
    std::string data;
};

struct LibjpegOptions {
    int components = 3;
    J_COLOR_SPACE input = JCS_RGB;
    J_COLOR_SPACE stored = JCS_YCbCr;
    int quality = 80;
    bool optimize = false;
    bool arithmetic = false;
    bool progressive = false;
    bool separateScans = false;  ///< one sequential scan per component
    unsigned restartRows = 0;
    unsigned restartBlocks = 0;
    int lumaH = 0, lumaV = 0;  ///< sampling of the first component when not 0
    std::vector<Segment> segments;
    std::string icc;  ///< split over as many APP2 segments as it needs
};

/// The common kinds, as a camera or an editor saves them.
LibjpegOptions photo(int quality = 75)
{
    LibjpegOptions o;
    o.quality = quality;
    return o;
}

LibjpegOptions grey()
{
    LibjpegOptions o = photo();
    o.components = 1;
    o.input = JCS_GRAYSCALE;
    o.stored = JCS_GRAYSCALE;
    return o;
}

LibjpegOptions sampled(int h, int v)
{
    LibjpegOptions o = photo();
    o.lumaH = h;
    o.lumaV = v;
    return o;
}

LibjpegOptions progressive(LibjpegOptions o)
{
    o.progressive = true;
    return o;
}

LibjpegOptions withSegment(LibjpegOptions o, int marker, std::string data)
{
    o.segments.push_back({marker, std::move(data)});
    return o;
}

struct Encoding {
    jpeg_compress_struct info;
    ErrorJump error;
    unsigned char* buffer;
    unsigned long size;
};

/// libjpeg may jump out of here on an error, so nothing in this frame has a
/// destructor to skip: the caller owns the scans and the row.
bool runEncode(Encoding* e, int width, int height, const LibjpegOptions* o, jpeg_scan_info* scans, int scanCount,
               JSAMPLE* row)
{
    e->info.err = jpeg_std_error(&e->error.manager);
    e->error.manager.error_exit = jumpOut;
    if (setjmp(e->error.jump))
        return false;
    jpeg_create_compress(&e->info);
    jpeg_mem_dest(&e->info, &e->buffer, &e->size);
    e->info.image_width = static_cast<JDIMENSION>(width);
    e->info.image_height = static_cast<JDIMENSION>(height);
    e->info.input_components = o->components;
    e->info.in_color_space = o->input;
    jpeg_set_defaults(&e->info);
    jpeg_set_colorspace(&e->info, o->stored);
    jpeg_set_quality(&e->info, o->quality, TRUE);
    e->info.optimize_coding = o->optimize ? TRUE : FALSE;
    e->info.arith_code = o->arithmetic ? TRUE : FALSE;
    e->info.restart_in_rows = static_cast<int>(o->restartRows);
    e->info.restart_interval = o->restartBlocks;
    if (o->lumaH) {
        e->info.comp_info[0].h_samp_factor = o->lumaH;
        e->info.comp_info[0].v_samp_factor = o->lumaV;
    }
    if (o->progressive)
        jpeg_simple_progression(&e->info);
    if (scanCount) {
        e->info.scan_info = scans;
        e->info.num_scans = scanCount;
    }
    jpeg_start_compress(&e->info, TRUE);
    for (const Segment& segment : o->segments)
        jpeg_write_marker(&e->info, segment.marker, reinterpret_cast<const JOCTET*>(segment.data.data()),
                          static_cast<unsigned>(segment.data.size()));
    if (!o->icc.empty())
        jpeg_write_icc_profile(&e->info, reinterpret_cast<const JOCTET*>(o->icc.data()),
                               static_cast<unsigned>(o->icc.size()));
    while (e->info.next_scanline < e->info.image_height) {
        const int y = static_cast<int>(e->info.next_scanline);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < o->components; ++c)
                row[x * o->components + c] = pattern(x, y, c, width, height);
        jpeg_write_scanlines(&e->info, &row, 1);
    }
    jpeg_finish_compress(&e->info);
    return true;
}

/// A JPEG of the pattern; empty when libjpeg refuses the options.
Bytes libjpegJpeg(int width, int height, const LibjpegOptions& o)
{
    std::vector<jpeg_scan_info> scans;
    if (o.separateScans) {
        for (int c = 0; c < o.components; ++c) {
            jpeg_scan_info scan{};
            scan.comps_in_scan = 1;
            scan.component_index[0] = c;
            scan.Ss = 0;
            scan.Se = 63;
            scans.push_back(scan);
        }
    }
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width * o.components));
    Encoding e{};
    const bool ok = runEncode(&e, width, height, &o, scans.data(), static_cast<int>(scans.size()), row.data());
    Bytes bytes;
    if (ok)
        bytes.assign(e.buffer, e.buffer + e.size);
    jpeg_destroy_compress(&e.info);
    std::free(e.buffer);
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

/// A resampler input (see reduce_fuzzer.cpp): the four sides, the channels,
/// then pixels that repeat to fill the picture.
Bytes reduceInput(int inWidth, int inHeight, int outWidth, int outHeight, int channels, int pixelBytes)
{
    Bytes b;
    for (const int side : {inWidth, inHeight, outWidth, outHeight}) {
        b.push_back(static_cast<unsigned char>(0xC0 | (side - 1) >> 8));  // all 12 bits count
        b.push_back(static_cast<unsigned char>((side - 1) & 0xFF));
    }
    b.push_back(channels == 3 ? 1 : 0);
    for (int i = 0; i < pixelBytes; ++i)
        b.push_back(pattern(i % 61, i / 61, i % channels, 61, 61));
    return b;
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
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: make_corpus MARKERS_DIR FIT_DIR [REDUCE_DIR [METADATA_DIR]]\n");
        return 2;
    }
    std::vector<Seed> seeds;

    for (const auto& [w, h] : {std::pair{1, 1}, {8, 8}, {17, 9}, {64, 48}, {240, 320}, {400, 300}})
        seeds.push_back({"baseline-" + std::to_string(w) + "x" + std::to_string(h), libjpegJpeg(w, h, photo())});
    seeds.push_back({"sub411", libjpegJpeg(64, 48, sampled(4, 1))});
    seeds.push_back({"sub420", libjpegJpeg(64, 48, sampled(2, 2))});
    seeds.push_back({"sub422", libjpegJpeg(64, 48, sampled(2, 1))});
    seeds.push_back({"sub444", libjpegJpeg(64, 48, sampled(1, 1))});
    LibjpegOptions optimized = photo();
    optimized.optimize = true;
    seeds.push_back({"optimized", libjpegJpeg(64, 48, optimized)});
    seeds.push_back({"superb", libjpegJpeg(64, 48, photo(100))});
    seeds.push_back({"bad", libjpegJpeg(64, 48, photo(10))});
    seeds.push_back({"progressive-64x48", libjpegJpeg(64, 48, progressive(photo()))});
    seeds.push_back({"progressive-300x200", libjpegJpeg(300, 200, progressive(sampled(1, 1)))});
    seeds.push_back({"grey", libjpegJpeg(48, 32, grey())});
    seeds.push_back({"grey-progressive", libjpegJpeg(48, 32, progressive(grey()))});
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string exif = exifWithOrientation(orientation, orientation % 2 == 0);
        seeds.push_back({"exif-orientation-" + std::to_string(orientation),
                         libjpegJpeg(48, 32, withSegment(photo(), JPEG_APP0 + 1, exif))});
    }
    const Bytes thumbnail = libjpegJpeg(16, 12, photo(50));
    seeds.push_back({"exif-camera",
                     libjpegJpeg(48, 32, withSegment(photo(), JPEG_APP0 + 1, cameraExif(6, 48, 32, thumbnail)))});
    LibjpegOptions icc = photo();
    icc.icc = iccProfile(600);
    seeds.push_back({"icc", libjpegJpeg(40, 30, icc)});
    LibjpegOptions everything = progressive(icc);
    everything.segments = {{JPEG_APP0 + 1, exifWithOrientation(6, false)}, {JPEG_COM, "a comment"}};
    seeds.push_back({"icc-exif-comment-progressive", libjpegJpeg(40, 30, everything)});
    LibjpegOptions iptcXmp = photo();
    iptcXmp.segments = {{JPEG_APP0 + 13, photoshopIptc()}, {JPEG_APP0 + 1, xmpPacket()}};
    seeds.push_back({"iptc-xmp", libjpegJpeg(24, 16, iptcXmp)});
    LibjpegOptions twoSegments = photo();
    twoSegments.icc = iccProfile(70000);  // more than one segment holds
    seeds.push_back({"icc-two-segments", libjpegJpeg(16, 16, twoSegments)});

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

    const Bytes small = libjpegJpeg(32, 24, photo());
    seeds.push_back({"extended-sequential", withFrameMarker(small, 0xC1)});
    seeds.push_back({"lossless", withFrameMarker(small, 0xC3)});
    seeds.push_back({"truncated", Bytes(small.begin(), small.begin() + static_cast<long>(small.size() / 2))});
    seeds.push_back({"many-scans", withRepeatedLastScan(libjpegJpeg(16, 16, progressive(photo())), 40)});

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

    if (argc == 5) {
        // Raw metadata: the Exif block, "####", the XMP packet, "####", the
        // Photoshop resources, "####", a comment; then choices of planted
        // metadata: a first byte that is odd, and bytes to choose from.
        const std::string split = "####";
        const std::string xmp = xmpPacket().substr(29);
        const std::string photoshop = photoshopIptc().substr(14);
        const std::vector<std::pair<std::string, std::string>> inputs{
            {"raw-camera", cameraExif(6, 48, 32, thumbnail) + split + xmp + split + photoshop + split + "a comment"},
            {"raw-orientation-motorola", exifWithOrientation(8, false) + split + xmp + split + split},
            {"raw-orientation-intel", exifWithOrientation(3, true) + split + split + photoshop + split + "note"},
            {"planted-small", std::string(16, '\x01')},
            {"planted-varied", std::string("\x07\x10\x88\x27\x05\x03\xA4\x34\x02\x09lens name\x01\x02\x03"
                                           "\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11")},
            {"planted-deep", std::string(64, '\x03')},
        };
        for (const auto& [name, text] : inputs) {
            const char mode = name.starts_with("raw") ? '\0' : '\x01';
            if (!write(std::string(argv[4]) + "/" + name, Bytes(1, static_cast<unsigned char>(mode)), Bytes(text.begin(), text.end()))) {
                std::perror("make_corpus");
                return 1;
            }
            ++written;
        }
    }
    if (argc >= 4) {
        // The sizes the image step hands the resampler: a photograph decoded
        // at a reduced scale, a tiny one enlarged into a large box, extreme
        // proportions both ways, no change at all; grey and colour.
        const std::vector<std::pair<std::string, Bytes>> inputs{
            {"photo-640x480-to-320x240", reduceInput(640, 480, 320, 240, 3, 1500)},
            {"grey-1000x750-to-3x2", reduceInput(1000, 750, 3, 2, 1, 700)},
            {"enlarge-1x1-to-64x64", reduceInput(1, 1, 64, 64, 3, 3)},
            {"enlarge-3x3-to-9x9", reduceInput(3, 3, 9, 9, 1, 9)},
            {"wide-4096x1-to-1x4096", reduceInput(4096, 1, 1, 4096, 1, 200)},
            {"tall-1x4096-to-1x1", reduceInput(1, 4096, 1, 1, 3, 200)},
            {"odd-17x9-to-3x2", reduceInput(17, 9, 3, 2, 3, 100)},
            {"slightly-7x5-to-8x6", reduceInput(7, 5, 8, 6, 3, 105)},
            {"same-100x100", reduceInput(100, 100, 100, 100, 1, 400)},
            {"flat-300x200-to-97x61", reduceInput(300, 200, 97, 61, 3, 3)},
        };
        for (const auto& [name, bytes] : inputs) {
            if (!write(std::string(argv[3]) + "/" + name, {}, bytes)) {
                std::perror("make_corpus");
                return 1;
            }
            ++written;
        }
    }
    std::printf("make_corpus: %d seeds\n", written);
    return 0;
}
