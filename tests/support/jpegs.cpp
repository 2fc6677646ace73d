/*
 * Makes, changes and reads test JPEGs with plain libjpeg calls. Pictures come from patternImage or
 * sceneImage, pass through encode and runEncode into bytes, and save writes them to disk. decode
 * and runDecode read the header, the pixels and the ICC profile back for decodeJpeg, jpegSize and
 * jpegIccProfile. Any libjpeg error jumps back through onError to the setjmp in runEncode or
 * runDecode, which then return false; their callers destroy the codec and free its buffers on both
 * paths. withFrameSize and withRepeatedLastScan edit encoded bytes directly to make JPEGs with a
 * changed frame size or extra scans.
 */
#include "jpegs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <jpeglib.h>

#include "image/jpegmarkers.h"

namespace brevora::testing {

namespace {

// Test pictures are made and read here with plain libjpeg calls, apart from
// the program's own codec, so a fault there cannot hide in its own checks.
struct Errors {
    // Must stay the first member: the library hands back only its pointer to pub, and onError
    // casts that pointer to the whole Errors.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Replaces the library's default error exit, which would end the program; the longjmp never
// returns, so no library call after the fault runs.
[[noreturn]] void onError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->jump, 1);
}

// Drops the library's warnings and traces, so damaged test files do not fill the test output.
void quiet(j_common_ptr, int) {}

// The first channel ramps from 0 at the left edge to 255 at the right; with width 160, x = 80
// gives 255 * 80 / 159 = 128. For RGB the second channel ramps from top to bottom and the third
// waves around 128 by up to 100. max(1, ...) keeps a picture one pixel wide or high from dividing
// by zero. With any channel count but 3, only the first channel is written.
void patternRow(int y, int width, int height, int channels, unsigned char* row)
{
    for (int x = 0; x < width; ++x) {
        unsigned char* p = row + x * channels;
        p[0] = static_cast<unsigned char>(255 * x / std::max(1, width - 1));
        if (channels == 3) {
            p[1] = static_cast<unsigned char>(255 * y / std::max(1, height - 1));
            p[2] = static_cast<unsigned char>(128 + 100 * std::sin((x + y) / 9.0));
        }
    }
}

// The encoder's state lives in the caller, reached through a pointer, so it is still valid after a
// jump back and encode can destroy and free it.
struct Encoding {
    jpeg_compress_struct cinfo;
    Errors errors;
    unsigned char* out;
    unsigned long size;
};

/// Encodes `image`, or the pattern row by row when there is none, so a
/// picture of any size is made without holding it.
bool runEncode(Encoding* e, const Image* image, int width, int height, const JpegOptions* options, unsigned char* row)
{
    e->cinfo.err = jpeg_std_error(&e->errors.pub);
    e->errors.pub.error_exit = onError;
    // Comes back here with a non-zero value when onError jumps; the half-built encoder is left for
    // encode to destroy.
    if (setjmp(e->errors.jump))
        return false;
    jpeg_create_compress(&e->cinfo);
    // out starts null, so the library allocates and grows the output buffer itself; encode frees
    // it.
    jpeg_mem_dest(&e->cinfo, &e->out, &e->size);
    const int channels = image ? image->channels : 3;
    e->cinfo.image_width = static_cast<JDIMENSION>(width);
    e->cinfo.image_height = static_cast<JDIMENSION>(height);
    e->cinfo.input_components = channels;
    e->cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : channels == 4 ? JCS_CMYK : JCS_RGB;
    // jpeg_set_defaults resets quality, colour space and sampling, so it comes before every
    // setting below.
    jpeg_set_defaults(&e->cinfo);
    jpeg_set_quality(&e->cinfo, options->quality, TRUE);
    if (options->progressive)
        jpeg_simple_progression(&e->cinfo);
    if (options->fullChroma)
        e->cinfo.comp_info[0].h_samp_factor = e->cinfo.comp_info[0].v_samp_factor = 1;
    // jpeg_set_colorspace sets every component's sampling again, so the explicit luma factors
    // below come after it.
    if (options->untransformed)
        jpeg_set_colorspace(&e->cinfo, JCS_RGB);
    if (options->ycck)
        jpeg_set_colorspace(&e->cinfo, JCS_YCCK);
    if (options->lumaHorizontal > 0) {
        e->cinfo.comp_info[0].h_samp_factor = options->lumaHorizontal;
        e->cinfo.comp_info[0].v_samp_factor = options->lumaVertical;
    }
    // Counted in rows of blocks; 0 leaves out restart markers.
    e->cinfo.restart_in_rows = options->restartRows;
    jpeg_start_compress(&e->cinfo, TRUE);
    // Markers may only be written after jpeg_start_compress and before the first scanline; the
    // Exif bytes go out unchanged as one APP1 segment.
    if (!options->exif.isEmpty())
        jpeg_write_marker(&e->cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(options->exif.constData()),
                          static_cast<unsigned>(options->exif.size()));
    if (!options->iccProfile.isEmpty())
        jpeg_write_icc_profile(&e->cinfo, reinterpret_cast<const JOCTET*>(options->iccProfile.constData()),
                               static_cast<unsigned>(options->iccProfile.size()));
    const auto stride = static_cast<std::size_t>(width * channels);
    while (e->cinfo.next_scanline < e->cinfo.image_height) {
        const int y = static_cast<int>(e->cinfo.next_scanline);
        JSAMPROW line = row;
        // A given image is passed row by row straight from its samples; the const_cast is needed
        // only because the row type is non-const.
        if (image)
            line = const_cast<JSAMPROW>(image->samples.data() + static_cast<std::size_t>(y) * stride);
        else
            patternRow(y, width, height, 3, row);
        jpeg_write_scanlines(&e->cinfo, &line, 1);
    }
    jpeg_finish_compress(&e->cinfo);
    return true;
}

// Kept in the caller for the same reason as Encoding; icc receives a buffer the library allocates,
// which decode frees.
struct Decoding {
    jpeg_decompress_struct cinfo;
    Errors errors;
    JOCTET* icc;
    unsigned iccLength;
};

/// Reads the header (and the pixels when `image` is given).
bool runDecode(Decoding* d, const QByteArray* jpeg, Image* image)
{
    d->cinfo.err = jpeg_std_error(&d->errors.pub);
    d->errors.pub.error_exit = onError;
    d->errors.pub.emit_message = quiet;
    if (setjmp(d->errors.jump))
        return false;
    jpeg_create_decompress(&d->cinfo);
    jpeg_mem_src(&d->cinfo, reinterpret_cast<const unsigned char*>(jpeg->constData()),
                 static_cast<unsigned long>(jpeg->size()));
    // Must precede the header read so the APP2 segments are kept in memory for
    // jpeg_read_icc_profile to join.
    jpeg_save_markers(&d->cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&d->cinfo, TRUE);
    if (!jpeg_read_icc_profile(&d->cinfo, &d->icc, &d->iccLength))
        d->icc = nullptr;
    // A header-only read, used by jpegSize and jpegIccProfile.
    if (!image)
        return true;
    // One component is read as grey and four as CMYK, with the library turning YCCK back into
    // CMYK; anything else is read as RGB.
    d->cinfo.out_color_space = d->cinfo.num_components == 1 ? JCS_GRAYSCALE : d->cinfo.num_components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&d->cinfo);
    image->width = static_cast<int>(d->cinfo.output_width);
    image->height = static_cast<int>(d->cinfo.output_height);
    image->channels = d->cinfo.output_components;
    image->samples.resize(static_cast<std::size_t>(image->width * image->height * image->channels));
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        JSAMPROW row = image->pixel(0, static_cast<int>(d->cinfo.output_scanline));
        jpeg_read_scanlines(&d->cinfo, &row, 1);
    }
    jpeg_finish_decompress(&d->cinfo);
    return true;
}

/// Header and pixels of a JPEG, with the decoder freed afterwards.
struct Decoded {
    bool ok = false;
    int width = 0;
    int height = 0;
    QByteArray icc;
};

// An empty array fails without starting the decoder. The size comes from the header fields. On
// failure the image is reset, so its channels are 0. The free and the destroy run on both paths.
Decoded decode(const QByteArray& jpeg, Image* image)
{
    Decoding d{};
    Decoded result;
    result.ok = !jpeg.isEmpty() && runDecode(&d, &jpeg, image);
    if (result.ok) {
        result.width = static_cast<int>(d.cinfo.image_width);
        result.height = static_cast<int>(d.cinfo.image_height);
        if (d.icc)
            result.icc = QByteArray(reinterpret_cast<const char*>(d.icc), static_cast<qsizetype>(d.iccLength));
    }
    if (!result.ok && image)
        *image = Image();
    std::free(d.icc);
    jpeg_destroy_decompress(&d.cinfo);
    return result;
}

}  // namespace

// Holds the whole pattern in memory; for three channels it has the same rows that writeJpeg
// streams.
Image patternImage(int width, int height, int channels)
{
    Image image{width, height, channels, {}};
    image.samples.resize(static_cast<std::size_t>(width * height * channels));
    for (int y = 0; y < height; ++y)
        patternRow(y, width, height, channels, image.pixel(0, y));
    return image;
}

/// A photograph-like scene: a lit background, a few soft shapes of their
/// own colours, fine noise. Each seed is another scene.
Image sceneImage(unsigned seed, int width, int height)
{
    // A single generator feeds the shapes, the light and then the noise pixel by pixel, so the
    // picture depends on the size as well as the seed.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> noise(0, 4);
    struct Blob {
        double x, y, radius, r, g, b;
    };
    std::vector<Blob> blobs;
    // Seven shapes, each centred anywhere in the unit square, with a radius of 0.08 to 0.33 of the
    // picture and a colour of 0 to 255 per channel.
    for (int i = 0; i < 7; ++i)
        blobs.push_back({unit(random), unit(random), 0.08 + 0.25 * unit(random), 255 * unit(random), 255 * unit(random),
                         255 * unit(random)});
    const double light = 6.283185307179586 * unit(random);
    Image image{width, height, 3, {}};
    image.samples.resize(static_cast<std::size_t>(width * height * 3));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const double v = double(y) / height;
            // The light angle tilts a brightness ramp; at angle 0, base is 70 at the left edge and
            // nearly 130 at the right.
            const double base = 70 + 60 * (std::cos(light) * u + std::sin(light) * v);
            double rgb[3] = {base, base, base};
            for (const Blob& blob : blobs) {
                const double d2 = ((u - blob.x) * (u - blob.x) + (v - blob.y) * (v - blob.y)) / (blob.radius * blob.radius);
                // At a shape's centre the weight is 1 and the pixel takes the shape's colour; one
                // radius out it is e^-2, about 0.14. Later shapes blend over earlier ones.
                const double weight = std::exp(-d2 * 2);
                rgb[0] += weight * (blob.r - rgb[0]);
                rgb[1] += weight * (blob.g - rgb[1]);
                rgb[2] += weight * (blob.b - rgb[2]);
            }
            for (int c = 0; c < 3; ++c)
                image.pixel(x, y)[c] = static_cast<unsigned char>(std::clamp(rgb[c] + noise(random), 0.0, 255.0));
        }
    }
    return image;
}

namespace {

QByteArray encode(const Image* image, int width, int height, const JpegOptions& options)
{
    // A whole Exif segment given in options takes precedence; exifOrientation is turned into a
    // segment only when there is none.
    JpegOptions effective = options;
    if (options.exifOrientation != 0 && options.exif.isEmpty())
        effective.exif = exifWithOrientation(options.exifOrientation);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    Encoding e{};
    const bool ok = runEncode(&e, image, width, height, &effective, row.data());
    // A failed encode gives an empty array; the destroy and the free run either way.
    QByteArray bytes = ok ? QByteArray(reinterpret_cast<const char*>(e.out), static_cast<qsizetype>(e.size)) : QByteArray();
    jpeg_destroy_compress(&e.cinfo);
    std::free(e.out);
    return bytes;
}

bool save(const QString& path, const QByteArray& bytes)
{
    // The parent folder is made first. Empty bytes from a failed encode return false without
    // opening the file, though the folder may already exist.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

QByteArray encodeJpeg(const Image& image, const JpegOptions& options)
{
    return encode(&image, image.width, image.height, options);
}

Image decodeJpeg(const QByteArray& jpeg)
{
    Image image;
    decode(jpeg, &image);
    return image;
}

bool writeJpeg(const QString& path, const Image& image, const JpegOptions& options)
{
    return save(path, encodeJpeg(image, options));
}

bool writeJpeg(const QString& path, int width, int height, const JpegOptions& options)
{
    return save(path, encode(nullptr, width, height, options));
}

// Searches from byte 2, past the start-of-image marker, for the first frame header (baseline,
// extended or progressive). It rewrites the two-byte big-endian height and width that follow the
// length and precision, so 160 becomes 0x00 0xA0. The bound at + 9 keeps every written byte inside
// the array.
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

// Takes the bytes from the last start-of-scan marker up to the end-of-image marker and inserts
// copies just before that end marker. A file with 10 scans that is asked for 12 gets 2 copies;
// asked for 10 or fewer, it comes back unchanged.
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
    // {0, 0} when the file cannot be decoded, because Decoded's fields default to 0.
    const Decoded header = decode(readFile(path), nullptr);
    return {header.width, header.height};
}

QByteArray jpegIccProfile(const QString& path)
{
    return decode(readFile(path), nullptr).icc;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace brevora::testing
