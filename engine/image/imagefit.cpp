#include "image/imagefit.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

// libjpeg's headers expect <cstdio> first.
#include <jpeglib.h>
#include <jerror.h>

#include "image/jpegmarkers.h"
#include "image/metadata.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "image/reduce.h"
#include "image/rules.h"

namespace brevora {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
/// Harmless decoder remarks kept for the report; a file with more is odd
/// enough that the first few tell the story.
constexpr int kMaxRemarks = 4;

// ---------------------------------------------------------------------------
// The C side. libjpeg reports errors by longjmp, so everything it can jump
// over is plain data: no C++ object lives in a frame between a setjmp below
// and the libjpeg call that may jump back to it.

enum class Stop { None, Error, Damage, TooManyScans, Sink };

/// libjpeg's error manager with where to jump back to and what was said.
struct CodecErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    Stop stop;
    int code;
    char text[JMSG_LENGTH_MAX];
    int remarkCount;
    char remarks[kMaxRemarks][JMSG_LENGTH_MAX];
};

}  // namespace

// Other warnings (stray bytes between markers, an odd JFIF version) leave
// the picture whole.
bool meansDamage(int code)
{
    switch (code) {
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_HIT_MARKER:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        return true;
    default:
        return false;
    }
}

namespace {

bool isEarlyEnd(int code)
{
    return code == JWRN_HIT_MARKER || code == JWRN_JPEG_EOF;
}

[[noreturn]] void jumpBack(j_common_ptr cinfo, Stop stop)
{
    auto* errors = reinterpret_cast<CodecErrors*>(cinfo->err);
    errors->stop = stop;
    errors->code = errors->pub.msg_code;
    (*errors->pub.format_message)(cinfo, errors->text);
    std::longjmp(errors->jump, 1);
}

[[noreturn]] void onError(j_common_ptr cinfo)
{
    jumpBack(cinfo, Stop::Error);
}

void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;  // trace output
    auto* errors = reinterpret_cast<CodecErrors*>(cinfo->err);
    // Damage ends the decode at once: nothing after it would be shown.
    if (meansDamage(errors->pub.msg_code))
        jumpBack(cinfo, Stop::Damage);
    if (errors->remarkCount < kMaxRemarks)
        (*errors->pub.format_message)(cinfo, errors->remarks[errors->remarkCount++]);
}

void initErrors(CodecErrors* errors)
{
    jpeg_std_error(&errors->pub);
    errors->pub.error_exit = onError;
    errors->pub.emit_message = onMessage;
    errors->stop = Stop::None;
    errors->code = 0;
    errors->text[0] = '\0';
    errors->remarkCount = 0;
}

/// Reads the file for libjpeg in chunks from wherever the bytes are, and
/// hands them over a little at a time: libjpeg-turbo's fast Huffman path,
/// taken while much input is buffered, turns a bad code into a zero without
/// a word, so damaged pictures would be copied garbled.
///
/// Why not take the fast path and look for the damage afterwards: a bad code
/// costs both paths the same 17 bits and gives the same zero, so they decode
/// alike from there on and only the warning is lost. What else would show
/// the damage does not show it reliably. After the bad code the decoder
/// often falls back in step with the blocks, and the scan then ends exactly
/// at its marker: no marker is run into, no bytes are left over. Codes
/// planted at random in camera photographs went unnoticed that way in about
/// half the cases (47 of 98). Restart markers and progressive scans keep
/// libjpeg-turbo on the careful path anyway; this hand-over keeps baseline
/// scans without them there too, at about a tenth more work in the decoder.
struct SourceReader {
    jpeg_source_mgr pub;
    const ByteSource* source;
    qint64 position;
    std::size_t handed;
    std::size_t filled;
    JOCTET buffer[kReadChunk];
};

/// Less than the fast path asks for even with one block per MCU.
constexpr std::size_t kHandOver = 256;

void initSource(j_decompress_ptr) {}

boolean fillSource(j_decompress_ptr cinfo)
{
    auto* reader = reinterpret_cast<SourceReader*>(cinfo->src);
    if (reader->handed == reader->filled) {
        const qint64 got = reader->source->readAt(reader->position, reinterpret_cast<char*>(reader->buffer),
                                                  static_cast<qint64>(kReadChunk));
        if (got <= 0) {
            // The data ends early: libjpeg's own answer is an end marker and
            // a warning, which counts as damage.
            WARNMS(cinfo, JWRN_JPEG_EOF);
            reader->buffer[0] = 0xFF;
            reader->buffer[1] = JPEG_EOI;
            reader->pub.next_input_byte = reader->buffer;
            reader->pub.bytes_in_buffer = 2;
            reader->handed = reader->filled = 0;
            return TRUE;
        }
        reader->position += got;
        reader->handed = 0;
        reader->filled = static_cast<std::size_t>(got);
    }
    const std::size_t count = std::min(kHandOver, reader->filled - reader->handed);
    reader->pub.next_input_byte = reader->buffer + reader->handed;
    reader->pub.bytes_in_buffer = count;
    reader->handed += count;
    return TRUE;
}

void skipSource(j_decompress_ptr cinfo, long count)
{
    auto* reader = reinterpret_cast<SourceReader*>(cinfo->src);
    if (count <= 0)
        return;
    std::size_t skip = static_cast<std::size_t>(count);
    if (skip <= reader->pub.bytes_in_buffer) {
        reader->pub.next_input_byte += skip;
        reader->pub.bytes_in_buffer -= skip;
        return;
    }
    skip -= reader->pub.bytes_in_buffer;
    reader->pub.bytes_in_buffer = 0;
    const std::size_t buffered = reader->filled - reader->handed;
    if (skip <= buffered) {
        reader->handed += skip;
        return;
    }
    reader->position += static_cast<qint64>(skip - buffered);
    reader->handed = reader->filled = 0;
}

void termSource(j_decompress_ptr) {}

/// Counts scans as the decoder meets them, so it refuses by itself what the
/// marker reader might have missed.
struct ScanWatch {
    jpeg_progress_mgr pub;
    int limit;
};

void onProgress(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        const auto* watch = reinterpret_cast<const ScanWatch*>(cinfo->progress);
        if (d->input_scan_number > watch->limit)
            jumpBack(cinfo, Stop::TooManyScans);
    }
}

/// Where decoded rows go; returns false to stop the decode.
using RowSink = bool (*)(void* context, JSAMPARRAY rows, int count);
/// Where decoded planes go, one band of rows of every component at a time;
/// returns false to stop the decode.
using PlaneSink = bool (*)(void* context, j_decompress_ptr cinfo, JSAMPIMAGE planes);
/// Told the decoded size before the first row; returns false to stop.
using SizeCheck = bool (*)(void* context, j_decompress_ptr cinfo);

/// Everything one decode needs, in plain data.
struct Decoder {
    jpeg_decompress_struct cinfo;
    CodecErrors errors;
    SourceReader reader;
    ScanWatch scans;
    bool created;
    int denominator;
    long memoryLimit;
    void* context;
    SizeCheck checkSize;
    RowSink sink;
    PlaneSink planeSink;
    JOCTET* icc;
    unsigned iccLength;
};

/// Decodes to the sink; false when it stopped, with the reason in errors.
/// The caller destroys the decompressor and frees `icc`.
bool runDecode(Decoder* d)
{
    d->cinfo.err = &d->errors.pub;
    if (setjmp(d->errors.jump))
        return false;
    jpeg_create_decompress(&d->cinfo);
    d->created = true;
    d->cinfo.mem->max_memory_to_use = d->memoryLimit;
    d->reader.pub.init_source = initSource;
    d->reader.pub.fill_input_buffer = fillSource;
    d->reader.pub.skip_input_data = skipSource;
    d->reader.pub.resync_to_restart = jpeg_resync_to_restart;
    d->reader.pub.term_source = termSource;
    d->reader.pub.bytes_in_buffer = 0;
    d->reader.pub.next_input_byte = nullptr;
    d->cinfo.src = &d->reader.pub;
    d->scans.pub.progress_monitor = onProgress;
    d->cinfo.progress = &d->scans.pub;
    // The markers the copy takes over: XMP (APP1), the colour profile
    // (APP2), IPTC (APP13) and comments.
    jpeg_save_markers(&d->cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&d->cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_save_markers(&d->cinfo, JPEG_APP0 + 13, 0xFFFF);
    jpeg_save_markers(&d->cinfo, JPEG_COM, 0xFFFF);
    jpeg_read_header(&d->cinfo, TRUE);
    if (!jpeg_read_icc_profile(&d->cinfo, &d->icc, &d->iccLength)) {
        d->icc = nullptr;
        d->iccLength = 0;
    }
    d->cinfo.scale_num = 1;
    d->cinfo.scale_denom = static_cast<unsigned>(d->denominator);
    d->cinfo.dct_method = JDCT_ISLOW;
    switch (d->cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        d->cinfo.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        d->cinfo.out_color_space = JCS_CMYK;
        break;
    default:
        d->cinfo.out_color_space = JCS_RGB;
        break;
    }
    if (!d->checkSize(d->context, &d->cinfo)) {
        d->errors.stop = Stop::Sink;
        return false;
    }
    jpeg_start_decompress(&d->cinfo);
    if (d->cinfo.raw_data_out) {
        // Each component's band: its sampling factor times its scaled block
        // size in rows, whole blocks across.
        JSAMPARRAY planes[MAX_COMPONENTS];
        for (int c = 0; c < d->cinfo.num_components; ++c) {
            const jpeg_component_info& component = d->cinfo.comp_info[c];
            const auto block = static_cast<JDIMENSION>(component.DCT_scaled_size);
            planes[c] = (*d->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d->cinfo), JPOOL_IMAGE,
                                                      component.width_in_blocks * block,
                                                      static_cast<JDIMENSION>(component.v_samp_factor) * block);
        }
        const auto band = static_cast<JDIMENSION>(d->cinfo.max_v_samp_factor * d->cinfo.min_DCT_scaled_size);
        while (d->cinfo.output_scanline < d->cinfo.output_height) {
            jpeg_read_raw_data(&d->cinfo, planes, band);
            if (!d->planeSink(d->context, &d->cinfo, planes)) {
                d->errors.stop = Stop::Sink;
                return false;
            }
        }
        jpeg_finish_decompress(&d->cinfo);
        return true;
    }
    const auto stride = static_cast<JDIMENSION>(d->cinfo.output_width * static_cast<JDIMENSION>(d->cinfo.output_components));
    const int batch = std::max(1, d->cinfo.rec_outbuf_height);
    JSAMPARRAY rows = (*d->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d->cinfo), JPOOL_IMAGE, stride,
                                                     static_cast<JDIMENSION>(batch));
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        const JDIMENSION got = jpeg_read_scanlines(&d->cinfo, rows, static_cast<JDIMENSION>(batch));
        if (!d->sink(d->context, rows, static_cast<int>(got))) {
            d->errors.stop = Stop::Sink;
            return false;
        }
    }
    jpeg_finish_decompress(&d->cinfo);
    return true;
}

/// Collects the encoder's output in a growing malloc'd buffer that outlives
/// an error, so nothing is lost or leaked whichever way the encode ends.
struct SinkWriter {
    jpeg_destination_mgr pub;
    JOCTET* data;
    std::size_t capacity;
    bool full;
};

void initSink(j_compress_ptr cinfo)
{
    auto* w = reinterpret_cast<SinkWriter*>(cinfo->dest);
    w->pub.next_output_byte = w->data;
    w->pub.free_in_buffer = w->capacity;
}

boolean growSink(j_compress_ptr cinfo)
{
    auto* w = reinterpret_cast<SinkWriter*>(cinfo->dest);
    const std::size_t used = w->capacity;
    auto* grown = static_cast<JOCTET*>(std::realloc(w->data, 2 * w->capacity));
    if (!grown) {
        w->full = true;
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    }
    w->data = grown;
    w->capacity *= 2;
    w->pub.next_output_byte = w->data + used;
    w->pub.free_in_buffer = w->capacity - used;
    return TRUE;
}

void termSink(j_compress_ptr) {}

/// Everything one encode needs, in plain data.
struct Encoder {
    jpeg_compress_struct cinfo;
    CodecErrors errors;
    SinkWriter writer;
    bool created;
    const unsigned char* pixels;
    int width;
    int height;
    int channels;
    /// When not null, the picture as Y'CbCr planes (or one grey plane) at
    /// the encoder's own sampling, written as they are; `pixels` is unused.
    const unsigned char* const* planes;
    const int* planeWidths;
    const int* planeHeights;
    int quality;
    bool fullChroma;
    const unsigned char* icc;
    unsigned iccLength;
    /// Marker segments to write after the frame's header: marker, data, length.
    const int* markers;
    const unsigned char* const* markerData;
    const unsigned* markerLengths;
    int markerCount;
};

/// Hands the planes to the encoder a band at a time. It reads whole blocks,
/// and whole bands at the bottom, so the edge samples are repeated into the
/// blocks the picture only partly covers.
void writePlanes(Encoder* e)
{
    jpeg_compress_struct* cinfo = &e->cinfo;
    JSAMPARRAY bands[MAX_COMPONENTS];
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& component = cinfo->comp_info[c];
        bands[c] = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                               component.width_in_blocks * DCTSIZE,
                                               static_cast<JDIMENSION>(component.v_samp_factor * DCTSIZE));
    }
    const auto band = static_cast<JDIMENSION>(cinfo->max_v_samp_factor * DCTSIZE);
    for (JDIMENSION bandIndex = 0; cinfo->next_scanline < cinfo->image_height; ++bandIndex) {
        for (int c = 0; c < cinfo->num_components; ++c) {
            const jpeg_component_info& component = cinfo->comp_info[c];
            const int rows = component.v_samp_factor * DCTSIZE;
            const int width = e->planeWidths[c];
            const int padded = static_cast<int>(component.width_in_blocks) * DCTSIZE;
            const int used = std::min(width, padded);
            for (int r = 0; r < rows; ++r) {
                const int y = std::min(static_cast<int>(bandIndex) * rows + r, e->planeHeights[c] - 1);
                const unsigned char* from = e->planes[c] + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
                JSAMPROW to = bands[c][r];
                std::memcpy(to, from, static_cast<std::size_t>(used));
                std::memset(to + used, from[used - 1], static_cast<std::size_t>(padded - used));
            }
        }
        jpeg_write_raw_data(cinfo, bands, band);
    }
}

/// Encodes the picture; false on an error, with the reason in errors. The
/// caller destroys the compressor and frees the writer's data.
bool runEncode(Encoder* e)
{
    e->cinfo.err = &e->errors.pub;
    if (setjmp(e->errors.jump))
        return false;
    jpeg_create_compress(&e->cinfo);
    e->created = true;
    e->writer.pub.init_destination = initSink;
    e->writer.pub.empty_output_buffer = growSink;
    e->writer.pub.term_destination = termSink;
    e->cinfo.dest = &e->writer.pub;
    e->cinfo.image_width = static_cast<JDIMENSION>(e->width);
    e->cinfo.image_height = static_cast<JDIMENSION>(e->height);
    e->cinfo.input_components = e->channels;
    e->cinfo.in_color_space = e->channels == 1 ? JCS_GRAYSCALE : e->planes ? JCS_YCbCr : JCS_RGB;
    jpeg_set_defaults(&e->cinfo);
    jpeg_set_quality(&e->cinfo, e->quality, TRUE);
    e->cinfo.optimize_coding = TRUE;
    e->cinfo.dct_method = JDCT_ISLOW;
    // The defaults halve the colour resolution; a preset keeping it whole
    // gives every component one sample per pixel.
    if (e->fullChroma) {
        for (int c = 0; c < e->cinfo.num_components; ++c) {
            e->cinfo.comp_info[c].h_samp_factor = 1;
            e->cinfo.comp_info[c].v_samp_factor = 1;
        }
    }
    e->cinfo.raw_data_in = e->planes ? TRUE : FALSE;
    jpeg_start_compress(&e->cinfo, TRUE);
    for (int i = 0; i < e->markerCount; ++i)
        jpeg_write_marker(&e->cinfo, e->markers[i], e->markerData[i], e->markerLengths[i]);
    if (e->icc)
        jpeg_write_icc_profile(&e->cinfo, e->icc, e->iccLength);
    if (e->planes) {
        writePlanes(e);
        jpeg_finish_compress(&e->cinfo);
        return true;
    }
    const std::size_t stride = static_cast<std::size_t>(e->width) * static_cast<std::size_t>(e->channels);
    while (e->cinfo.next_scanline < e->cinfo.image_height) {
        auto* row = const_cast<JSAMPROW>(e->pixels + e->cinfo.next_scanline * stride);
        jpeg_write_scanlines(&e->cinfo, &row, 1);
    }
    jpeg_finish_compress(&e->cinfo);
    return true;
}

// ---------------------------------------------------------------------------
// The C++ side.

/// An image that reserved this much gives the memory freed back to the
/// system when it is done.
constexpr double kGiveBackAfterBytes = 64.0 * 1024 * 1024;

/// Holds part of a shared budget for as long as it lives.
class Reservation {
public:
    Reservation(MemoryBudget* budget, double bytes)
        : m_budget(budget)
        , m_bytes(bytes)
        , m_held(!budget || budget->acquire(bytes))
    {
    }
    ~Reservation()
    {
        if (!m_budget || !m_held)
            return;
        // What a large image freed leaves the process before the budget
        // lets the next one in on it.
        if (m_bytes >= kGiveBackAfterBytes)
            platform::returnFreedMemory();
        m_budget->release(m_bytes);
    }
    /// False when the budget refused it (the run is stopping).
    bool held() const { return m_held; }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;

private:
    MemoryBudget* m_budget;
    double m_bytes;
    bool m_held;
};

/// A picture of 8-bit samples, rows top to bottom, channels interleaved.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<unsigned char> samples;
};


/// Turns and mirrors a picture as its Exif orientation says it is shown.
Picture upright(Picture in, int orientation)
{
    if (orientation < 2 || orientation > 8)
        return in;
    const bool quarter = orientation >= 5;
    Picture out;
    out.width = quarter ? in.height : in.width;
    out.height = quarter ? in.width : in.height;
    out.channels = in.channels;
    out.samples.resize(in.samples.size());
    const int w = in.width;
    const int h = in.height;
    const auto c = static_cast<std::size_t>(in.channels);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            int sx = x;
            int sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = h - 1 - x; break;
            case 7: sx = w - 1 - y; sy = h - 1 - x; break;
            case 8: sx = w - 1 - y; sy = x; break;
            default: break;
            }
            const std::size_t from = (static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(sx)) * c;
            const std::size_t to = (static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) + static_cast<std::size_t>(x)) * c;
            std::memcpy(&out.samples[to], &in.samples[from], c);
        }
    }
    return out;
}

/// A marker segment saved by the decoder, as bytes.
QByteArrayView segmentBytes(const jpeg_saved_marker_ptr marker)
{
    return QByteArrayView(reinterpret_cast<const char*>(marker->data), static_cast<qsizetype>(marker->data_length));
}

/// A segment of the original that the copy carries too.
using Segment = MetadataSegment;

/// The XMP, Photoshop/IPTC and comment segments the copy takes over, edited
/// for the copy (see segmentsForCopy). They are read where the decoder holds
/// them, without a copy: the edited ones are new bytes.
std::vector<Segment> keptSegments(j_decompress_ptr cinfo, bool withLocation)
{
    std::vector<MetadataSegment> original;
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        const QByteArrayView bytes = segmentBytes(m);
        // A copy of a copy carries the new record alone.
        if (m->marker == JPEG_COM && bytes.startsWith(kProvenanceHeader))
            continue;
        original.push_back({m->marker, QByteArray::fromRawData(bytes.data(), bytes.size())});
    }
    return segmentsForCopy(original, withLocation ? MetadataKeeps::All : MetadataKeeps::AllButLocation);
}

/// Sums grey levels over the 9 × 8 cells of a picture, row by row as the
/// decoder hands them over, for its mark.
struct MarkGrid {
    static constexpr int kColumns = 9;
    static constexpr int kRows = 8;
    int width = 0;
    int height = 0;
    int row = 0;
    double sums[kRows][kColumns] = {};
    double counts[kRows][kColumns] = {};

    void begin(int pictureWidth, int pictureHeight)
    {
        width = pictureWidth;
        height = pictureHeight;
    }

    void add(const unsigned char* samples, int channels)
    {
        if (row >= height)
            return;
        const int cellRow = static_cast<int>(static_cast<qint64>(row) * kRows / height);
        // Cell by cell: pixel x is in cell x * kColumns / width.
        int x = 0;
        for (int cell = 0; cell < kColumns; ++cell) {
            const int end = static_cast<int>((static_cast<qint64>(cell + 1) * width + kColumns - 1) / kColumns);
            counts[cellRow][cell] += end - x;
            if (channels == 1) {
                // Whole numbers: summed apart, the sum is the same.
                qint64 sum = 0;
                for (; x < end; ++x)
                    sum += samples[x];
                sums[cellRow][cell] += static_cast<double>(sum);
                continue;
            }
            for (; x < end; ++x) {
                const unsigned char* p = samples + static_cast<std::ptrdiff_t>(x) * channels;
                sums[cellRow][cell] += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            }
        }
        ++row;
    }

    PictureMark mark(int originalWidth, int originalHeight) const
    {
        PictureMark result;
        result.size = {originalWidth, originalHeight};
        result.known = row == height && height > 0;
        const auto mean = [this](int r, int c) { return counts[r][c] > 0 ? sums[r][c] / counts[r][c] : 0.0; };
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c + 1 < kColumns; ++c) {
                result.hash <<= 1;
                if (mean(r, c) < mean(r, c + 1))
                    result.hash |= 1;
            }
        }
        return result;
    }
};

/// One plane of the copy: its size and its sampling factors.
struct PlaneShape {
    int width = 0;
    int height = 0;
    int horizontal = 1;
    int vertical = 1;
};

/// The planes the encoder takes for a copy of this size: one for grey;
/// Y', Cb and Cr for colour, the two colour planes halved both ways unless
/// the preset keeps full colour. The factors are the same both ways, so the
/// planes of a copy turned a quarter are these planes turned.
std::vector<PlaneShape> copyPlanes(FitSize size, int components, bool fullChroma)
{
    const int most = components == 3 && !fullChroma ? 2 : 1;
    std::vector<PlaneShape> planes;
    for (int c = 0; c < components; ++c) {
        const int factor = c == 0 ? most : 1;
        planes.push_back({(size.width * factor + most - 1) / most, (size.height * factor + most - 1) / most, factor, factor});
    }
    return planes;
}

/// Whether the decoder's own planes can go to the encoder: Y'CbCr and grey,
/// whatever their sampling. CMYK, YCCK and pictures coded as RGB are turned
/// into RGB pixels first.
bool decodesToPlanes(j_decompress_ptr cinfo)
{
    return (cinfo->jpeg_color_space == JCS_YCbCr && cinfo->num_components == 3)
        || (cinfo->jpeg_color_space == JCS_GRAYSCALE && cinfo->num_components == 1);
}

/// Receives decoded rows, turns CMYK into RGB and resamples them into the
/// fitted picture band by band; or receives the decoder's planes and
/// resamples each into the copy's plane of the same component.
struct Fitting {
    FitSize target;  ///< as stored, before the orientation is applied
    bool fullChroma = false;
    bool planar = false;
    Picture picture;
    std::unique_ptr<RowResampler> resampler;
    /// The copy's planes as stored, each with its resampler and the height
    /// of the decoder's plane that feeds it.
    std::vector<Picture> planes;
    std::vector<std::unique_ptr<RowResampler>> planeResamplers;
    std::vector<int> planeRowsIn;
    std::vector<unsigned char> converted;
    bool adobeInverted = false;
    bool cmyk = false;
    int decodedWidth = 0;
    int decodedHeight = 0;
    int expectedWidth = 0;
    int expectedHeight = 0;
    int expectedComponents = 0;
    bool disagrees = false;
    /// Taken while the decoder still holds them: it frees them at the end.
    std::vector<Segment> segments;
    bool withLocation = true;
    MarkGrid grid;

    bool start(j_decompress_ptr cinfo)
    {
        // The limits rest on the marker reader and the decoder reading the
        // same frame; a file that reads as two different pictures is refused.
        if (static_cast<int>(cinfo->image_width) != expectedWidth || static_cast<int>(cinfo->image_height) != expectedHeight
            || cinfo->num_components != expectedComponents) {
            disagrees = true;
            return false;
        }
        segments = keptSegments(cinfo, withLocation);
        planar = decodesToPlanes(cinfo);
        if (planar) {
            cinfo->raw_data_out = TRUE;
            cinfo->out_color_space = cinfo->jpeg_color_space;
        }
        jpeg_calc_output_dimensions(cinfo);
        decodedWidth = static_cast<int>(cinfo->output_width);
        decodedHeight = static_cast<int>(cinfo->output_height);
        if (planar)
            return startPlanes(cinfo);
        cmyk = cinfo->out_color_space == JCS_CMYK;
        adobeInverted = cinfo->saw_Adobe_marker;
        picture.channels = cinfo->out_color_space == JCS_GRAYSCALE ? 1 : 3;
        picture.width = target.width;
        picture.height = target.height;
        picture.samples.resize(static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height)
                               * static_cast<std::size_t>(picture.channels));
        resampler = std::make_unique<RowResampler>(decodedWidth, decodedHeight, target.width, target.height,
                                                   picture.channels);
        if (cmyk)
            converted.resize(static_cast<std::size_t>(decodedWidth) * 3);
        grid.begin(decodedWidth, decodedHeight);
        return true;
    }

    /// One resampler per component, from the decoder's plane straight to the
    /// copy's. The decoder may give a colour plane at its own sampling or
    /// (scaling down) at the luma's, so each axis's scale is worked out from
    /// both samplings: output plane samples to decoded grid to input plane.
    bool startPlanes(j_decompress_ptr cinfo)
    {
        const std::vector<PlaneShape> shapes = copyPlanes(target, cinfo->num_components, fullChroma);
        const std::int64_t mostOutH = shapes[0].horizontal;
        const std::int64_t mostOutV = shapes[0].vertical;
        for (int c = 0; c < cinfo->num_components; ++c) {
            const jpeg_component_info& in = cinfo->comp_info[c];
            const PlaneShape& out = shapes[static_cast<std::size_t>(c)];
            const std::int64_t block = in.DCT_scaled_size;
            const AxisScale horizontal{std::int64_t{decodedWidth} * in.h_samp_factor * block * mostOutH,
                                       std::int64_t{target.width} * cinfo->max_h_samp_factor * cinfo->min_DCT_scaled_size * out.horizontal};
            const AxisScale vertical{std::int64_t{decodedHeight} * in.v_samp_factor * block * mostOutV,
                                     std::int64_t{target.height} * cinfo->max_v_samp_factor * cinfo->min_DCT_scaled_size * out.vertical};
            const int inWidth = static_cast<int>(in.downsampled_width);
            const int inHeight = static_cast<int>(in.downsampled_height);
            planeResamplers.push_back(std::make_unique<RowResampler>(inWidth, inHeight, out.width, out.height, 1,
                                                                     horizontal, vertical));
            planeRowsIn.push_back(inHeight);
            // The luma plane is the picture's grey: its mark comes from it.
            if (c == 0)
                grid.begin(inWidth, inHeight);
            Picture plane;
            plane.width = out.width;
            plane.height = out.height;
            plane.channels = 1;
            plane.samples.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
            planes.push_back(std::move(plane));
        }
        return true;
    }

    void takePlanes(j_decompress_ptr cinfo, JSAMPIMAGE bands)
    {
        for (int c = 0; c < cinfo->num_components; ++c) {
            const jpeg_component_info& component = cinfo->comp_info[c];
            const int rows = component.v_samp_factor * component.DCT_scaled_size;
            RowResampler& sampler = *planeResamplers[static_cast<std::size_t>(c)];
            Picture& plane = planes[static_cast<std::size_t>(c)];
            const auto width = static_cast<std::size_t>(plane.width);
            // The last band runs past the plane's foot into the padding.
            for (int r = 0; r < rows && sampler.rowsIn() < planeRowsIn[static_cast<std::size_t>(c)]; ++r) {
                if (c == 0)
                    grid.add(bands[c][r], 1);
                sampler.pushRow(bands[c][r]);
                while (sampler.ready())
                    sampler.takeRow(&plane.samples[static_cast<std::size_t>(sampler.rowsOut()) * width]);
            }
        }
    }

    /// Whether every row of the copy was made.
    bool complete() const
    {
        if (!planar)
            return resampler->rowsOut() == target.height;
        for (std::size_t c = 0; c < planes.size(); ++c) {
            if (planeResamplers[c]->rowsOut() != planes[c].height)
                return false;
        }
        return true;
    }

    const unsigned char* toRgb(const unsigned char* row)
    {
        for (int x = 0; x < decodedWidth; ++x) {
            const unsigned char* p = row + 4 * x;
            const int k = adobeInverted ? p[3] : 255 - p[3];
            for (int i = 0; i < 3; ++i) {
                const int ink = adobeInverted ? p[i] : 255 - p[i];
                converted[static_cast<std::size_t>(3 * x + i)] = static_cast<unsigned char>((ink * k + 127) / 255);
            }
        }
        return converted.data();
    }

    void take(JSAMPARRAY rows, int count)
    {
        const std::size_t stride = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.channels);
        for (int i = 0; i < count; ++i) {
            const unsigned char* row = cmyk ? toRgb(rows[i]) : rows[i];
            grid.add(row, picture.channels);
            resampler->pushRow(row);
            while (resampler->ready())
                resampler->takeRow(&picture.samples[static_cast<std::size_t>(resampler->rowsOut()) * stride]);
        }
    }
};

bool fittingStart(void* context, j_decompress_ptr cinfo)
{
    try {
        return static_cast<Fitting*>(context)->start(cinfo);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool fittingPlanes(void* context, j_decompress_ptr cinfo, JSAMPIMAGE planes)
{
    try {
        static_cast<Fitting*>(context)->takePlanes(cinfo, planes);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool fittingRows(void* context, JSAMPARRAY rows, int count)
{
    try {
        static_cast<Fitting*>(context)->take(rows, count);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

FitResult failed(FitResult result, ImageFault fault)
{
    result.fault = std::move(fault);
    result.jpeg.clear();
    return result;
}

FitResult failed(FitResult result, Outcome kind, FaultDetail detail = {})
{
    return failed(std::move(result), ImageFault{kind, detail, {}});
}

/// Owns a decode's libjpeg state and frees it however the decode ended.
struct DecoderHolder {
    std::unique_ptr<Decoder> d = std::make_unique<Decoder>();
    ~DecoderHolder()
    {
        if (d->created)
            jpeg_destroy_decompress(&d->cinfo);
        std::free(d->icc);
    }
};

struct EncoderHolder {
    std::unique_ptr<Encoder> e = std::make_unique<Encoder>();
    ~EncoderHolder()
    {
        if (e->created)
            jpeg_destroy_compress(&e->cinfo);
        std::free(e->writer.data);
    }
};

/// Whether a libjpeg error (its message code) means a sound JPEG of a kind
/// the library is not built to decode.
bool meansUnsupported(int code)
{
    switch (code) {
    case JERR_BAD_PRECISION:
    case JERR_SOF_UNSUPPORTED:
    case JERR_NOT_COMPILED:
        return true;
    default:
        return false;
    }
}

/// Why the decoder stopped, judged by its message code; its words go along
/// as the library said them.
ImageFault decodeFailure(const Decoder& d, const Fitting& fitting)
{
    using Cause = FaultDetail::Cause;
    const QString said = QString::fromLocal8Bit(d.errors.text);
    switch (d.errors.stop) {
    case Stop::Damage:
        if (isEarlyEnd(d.errors.code))
            return {Outcome::Damaged, {Cause::EndsEarly}, {}};
        return {Outcome::Damaged, {}, said};
    case Stop::TooManyScans:
        return {Outcome::TooLarge, {Cause::ScanCount, d.scans.limit}, {}};
    case Stop::Sink:
        return fitting.disagrees ? ImageFault{Outcome::NotDecodable, {Cause::MarkersDisagree}, {}}
                                 : ImageFault{Outcome::TooLarge, {Cause::OutOfMemory}, {}};
    case Stop::Error:
    case Stop::None:
        break;
    }
    return {meansUnsupported(d.errors.code) ? Outcome::Unsupported : Outcome::NotDecodable, {}, said};
}

/// Encodes the fitted picture with the original's markers that the copy keeps.
/// No fault when the copy is in `out`.
ImageFault encode(const Picture& picture, const std::vector<Picture>& planes, Preset preset, const QByteArray& exif,
                  const Decoder& decoder, const std::vector<Segment>& segments, QByteArray& out)
{
    std::vector<int> markers;
    std::vector<const unsigned char*> data;
    std::vector<unsigned> lengths;
    const auto add = [&](int marker, const QByteArray& bytes) {
        markers.push_back(marker);
        data.push_back(reinterpret_cast<const unsigned char*>(bytes.constData()));
        lengths.push_back(static_cast<unsigned>(bytes.size()));
    };
    // Exif first, where readers look for it; the record goes in after it
    // once the picture data is there.
    if (!exif.isEmpty() && exif.size() <= 0xFFFF - 2)
        add(JPEG_APP0 + 1, exif);
    for (const Segment& segment : segments)
        add(segment.marker, segment.data);

    EncoderHolder holder;
    Encoder* e = holder.e.get();
    initErrors(&e->errors);
    std::vector<const unsigned char*> planeData;
    std::vector<int> planeWidths;
    std::vector<int> planeHeights;
    std::size_t samples = picture.samples.size();
    for (const Picture& plane : planes) {
        planeData.push_back(plane.samples.data());
        planeWidths.push_back(plane.width);
        planeHeights.push_back(plane.height);
        samples += plane.samples.size();
    }
    e->writer.capacity = std::max<std::size_t>(64 * 1024, samples / 4);
    e->writer.data = static_cast<JOCTET*>(std::malloc(e->writer.capacity));
    if (!e->writer.data)
        return {Outcome::EncodeFailed, {FaultDetail::Cause::OutOfMemory}, {}};
    const Picture& first = planes.empty() ? picture : planes.front();
    e->pixels = picture.samples.data();
    e->width = first.width;
    e->height = first.height;
    e->channels = planes.empty() ? picture.channels : static_cast<int>(planes.size());
    e->planes = planes.empty() ? nullptr : planeData.data();
    e->planeWidths = planeWidths.data();
    e->planeHeights = planeHeights.data();
    e->quality = presetQuality(preset);
    e->fullChroma = presetChroma(preset) == Chroma::Full;
    // A CMYK profile does not describe the RGB copy.
    const bool profileFits = decoder.cinfo.out_color_space != JCS_CMYK;
    e->icc = profileFits ? decoder.icc : nullptr;
    e->iccLength = profileFits ? decoder.iccLength : 0;
    e->markers = markers.data();
    e->markerData = data.data();
    e->markerLengths = lengths.data();
    e->markerCount = static_cast<int>(markers.size());
    if (!runEncode(e)) {
        if (e->writer.full)
            return {Outcome::EncodeFailed, {FaultDetail::Cause::OutOfMemory}, {}};
        return {Outcome::EncodeFailed, {}, QString::fromLocal8Bit(e->errors.text)};
    }
    const std::size_t size = e->writer.capacity - e->writer.pub.free_in_buffer;
    out = QByteArray(reinterpret_cast<const char*>(e->writer.data), static_cast<qsizetype>(size));
    return {};
}

}  // namespace

MemoryBudget::Admission MemoryBudget::admit(double limit, double alone, double used, double bytes, bool stopped)
{
    if (stopped)
        return Admission::Stopped;
    if (bytes > std::max(limit, alone))
        return Admission::Refuse;
    // Beyond the shared allowance only with nothing else held; what is held
    // then is over it, so everything after waits until it is given back.
    if (bytes > limit)
        return used == 0 ? Admission::Take : Admission::Wait;
    return used + bytes <= limit ? Admission::Take : Admission::Wait;
}

double memoryAlone(double shared, double physicalBytes)
{
    return std::max(shared, physicalBytes * kMachineShareAlone);
}

bool MemoryBudget::acquire(double bytes)
{
    std::unique_lock lock(m_mutex);
    const quint64 ticket = m_nextTicket++;
    ++m_waiting;
    Admission admission = Admission::Wait;
    m_changed.wait(lock, [&] {
        admission = admit(m_limit, m_alone, m_used, bytes, m_stopped);
        return admission == Admission::Stopped || (ticket == m_serving && admission != Admission::Wait);
    });
    --m_waiting;
    if (admission == Admission::Stopped)
        return false;
    ++m_serving;
    if (admission == Admission::Take)
        m_used += bytes;
    lock.unlock();
    // The next in line may fit beside this one.
    m_changed.notify_all();
    return admission == Admission::Take;
}

void MemoryBudget::release(double bytes)
{
    {
        const std::lock_guard lock(m_mutex);
        m_used -= bytes;
    }
    m_changed.notify_all();
}

void MemoryBudget::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
}

int MemoryBudget::waiting() const
{
    const std::lock_guard lock(m_mutex);
    return m_waiting;
}

FitSize fitIntoBox(int imageWidth, int imageHeight, int boxWidth, int boxHeight)
{
    const double imageRatio = static_cast<double>(imageWidth) / imageHeight;
    const double boxRatio = static_cast<double>(boxWidth) / boxHeight;
    if (imageRatio > boxRatio) {
        const double height = static_cast<double>(boxWidth) / imageWidth * imageHeight;
        return {boxWidth, static_cast<int>(std::nearbyint(height))};
    }
    const double width = static_cast<double>(boxHeight) / imageHeight * imageWidth;
    return {static_cast<int>(std::nearbyint(width)), boxHeight};
}

FitSize fittedCopySize(const JpegFrame& frame, int boxWidth, int boxHeight)
{
    const bool quarterTurn = frame.orientation >= 5 && frame.orientation <= 8;
    const FitSize stored = fitIntoBox(frame.width, frame.height, quarterTurn ? boxHeight : boxWidth,
                                      quarterTurn ? boxWidth : boxHeight);
    return quarterTurn ? FitSize{stored.height, stored.width} : stored;
}

FitResult fitJpeg(const FitRequest& request)
{
    platform::InputFile file;
    if (const FsError error = file.open(request.source)) {
        if (error.kind() == FsError::Kind::NotRegular)
            return failed({}, Outcome::NotRegularFile);
        return failed({}, ImageFault{Outcome::Unreadable, {}, error.reason()});
    }
    return fitJpeg(FileSource(file), request);
}

namespace {
FitResult fitSource(const ByteSource& source, const FitRequest& request);
}  // namespace

// The smallest of 1/8, 1/4 and 1/2 that still gives the resampler at least
// twice the fitted size on both sides, else the whole picture.
int decodeDenominator(int width, int height, FitSize fitted)
{
    for (const int denominator : {8, 4, 2}) {
        const int w = (width + denominator - 1) / denominator;
        const int h = (height + denominator - 1) / denominator;
        if (w >= 2 * fitted.width && h >= 2 * fitted.height)
            return denominator;
    }
    return 1;
}

double fittingBytes(int decodedWidth, int decodedHeight, FitSize stored, int components, bool fullChroma)
{
    // As RGB or grey pixels: the resampler's window of rows, the fitted
    // picture (twice while it is turned) and the encoded copy.
    const int channels = components == 1 ? 1 : 3;
    const double pixels = RowResampler::bytesNeeded(decodedWidth, decodedHeight, stored.width, stored.height, channels)
        + 3.0 * stored.width * stored.height * channels;
    if (components != 1 && components != 3)
        return pixels;
    // As planes: a window for each, none wider than the decoded picture, and
    // the copy's planes three times over. Whether a three-component picture
    // is Y'CbCr only the decoder tells, so it is given room for either.
    double planes = 0;
    for (const auto& plane : copyPlanes(stored, components, fullChroma)) {
        planes += RowResampler::bytesNeeded(decodedWidth, decodedHeight, plane.width, plane.height, 1)
            + 3.0 * plane.width * plane.height;
    }
    return std::max(pixels, planes);
}

FitResult fitJpeg(const ByteSource& source, const FitRequest& request)
{
    FitResult result = fitSource(source, request);
    // Bytes the system could not read say nothing of the picture: told as a
    // read error in the system's words, never as damage to the original.
    if (const FsError error = source.readError())
        return failed(std::move(result), ImageFault{Outcome::Unreadable, {}, error.reason()});
    return result;
}

namespace {

FitResult fitSource(const ByteSource& source, const FitRequest& request)
{
    using Cause = FaultDetail::Cause;
    FitResult result;
    if (request.copy.boxWidth <= 0 || request.copy.boxHeight <= 0)
        return failed(result, Outcome::Unfittable, {Cause::EmptyBox});
    if (source.size() > kMaxJpegFileBytes) {
        FaultDetail detail{Cause::FileSize};
        detail.allowedBytes = static_cast<double>(kMaxJpegFileBytes);
        return failed(result, Outcome::TooLarge, detail);
    }

    // The markers tell what decoding will cost before any of it is done.
    const JpegFrame frame = readJpegMarkers(source);
    if (frame.problem)
        return failed(result, frame.problem);

    result.width = frame.width;
    result.height = frame.height;
    // A picture shown turned a quarter is fitted as it is shown; it is
    // resampled as stored and turned upright afterwards.
    const int orientation = frame.orientation;
    const bool quarterTurn = orientation >= 5 && orientation <= 8;
    result.fitted = fittedCopySize(frame, request.copy.boxWidth, request.copy.boxHeight);
    const FitSize stored = quarterTurn ? FitSize{result.fitted.height, result.fitted.width} : result.fitted;
    if (stored.width < 1 || stored.height < 1)
        return failed(result, Outcome::Unfittable, {Cause::TooThin});

    const int denominator = decodeDenominator(result.width, result.height, stored);
    const int decodedWidth = (result.width + denominator - 1) / denominator;
    const int decodedHeight = (result.height + denominator - 1) / denominator;
    const bool fullChroma = presetChroma(request.copy.preset) == Chroma::Full;
    const double needed = frame.decodeBytes(denominator)
        + fittingBytes(decodedWidth, decodedHeight, stored, static_cast<int>(frame.components.size()), fullChroma);
    // The run's budget is shared: one image may take all of it, and more up
    // to the machine's share, alone.
    const double allowed = request.budget ? request.budget->alone() : kImageMemoryLimit;
    if (needed > allowed) {
        FaultDetail detail{Cause::Memory};
        detail.neededBytes = needed;
        detail.allowedBytes = allowed;
        return failed(result, Outcome::TooLarge, detail);
    }
    if (frame.blockPasses() > kMaxBlockPasses)
        return failed(result, Outcome::TooLarge, {Cause::ScanPasses, frame.scans, frame.width, frame.height});
    if (!frame.complete)
        return failed(result, Outcome::Damaged, {Cause::EndsEarly});
    const Reservation reservation(request.budget, needed);
    if (!reservation.held())
        return failed(result, Outcome::NotHandled, {Cause::Stopped});

    Fitting fitting;
    fitting.target = stored;
    fitting.fullChroma = fullChroma;
    fitting.expectedWidth = frame.width;
    fitting.expectedHeight = frame.height;
    fitting.expectedComponents = static_cast<int>(frame.components.size());
    fitting.withLocation = request.copy.metadata == CopyMetadata::All;
    DecoderHolder holder;
    Decoder* d = holder.d.get();
    initErrors(&d->errors);
    d->reader.source = &source;
    d->scans.limit = request.decoderMaxScans;
    d->denominator = denominator;
    // A long is 32 bits on Windows; one image alone may be allowed more.
    d->memoryLimit = static_cast<long>(std::min(allowed, static_cast<double>(std::numeric_limits<long>::max())));
    d->context = &fitting;
    d->checkSize = fittingStart;
    d->sink = fittingRows;
    d->planeSink = fittingPlanes;
    if (!runDecode(d))
        return failed(result, decodeFailure(*d, fitting));
    if (!fitting.complete())
        return failed(result, Outcome::NotDecodable, {Cause::NotResized});
    result.fromPlanes = fitting.planar;
    for (int i = 0; i < d->errors.remarkCount; ++i)
        result.remarks << QString::fromLocal8Bit(d->errors.remarks[i]);

    const Picture picture = upright(std::move(fitting.picture), orientation);
    std::vector<Picture> planes;
    for (Picture& plane : fitting.planes)
        planes.push_back(upright(std::move(plane), orientation));
    const FitSize copySize = planes.empty() ? FitSize{picture.width, picture.height}
                                            : FitSize{planes.front().width, planes.front().height};
    const bool withExif = !frame.exif.isEmpty() && request.copy.metadata != CopyMetadata::PictureOnly;
    const QByteArray exif = withExif ? exifForCopy(frame.exif, copySize.width, copySize.height,
                                                   request.copy.metadata == CopyMetadata::NoLocation ? MetadataKeeps::AllButLocation
                                                                                                : MetadataKeeps::All)
                                     : QByteArray();
    if (request.copy.metadata == CopyMetadata::PictureOnly)
        fitting.segments.clear();
    if (ImageFault fault = encode(picture, planes, request.copy.preset, exif, *d, fitting.segments, result.jpeg))
        return failed(result, std::move(fault));
    if (!request.record.isEmpty())
        result.jpeg = withComment(result.jpeg, request.record);
    result.originalHead = hashBytes(source, 0, frame.firstScanAt);
    result.marks = photoMarks(frame.exif);
    result.mark = fitting.grid.mark(frame.width, frame.height);
    return result;
}

/// Receives the rows of a picture decoded for its mark alone.
struct Marking {
    MarkGrid grid;
    std::vector<unsigned char> converted;
    int channels = 3;
    bool cmyk = false;
    bool adobeInverted = false;
};

bool markingStart(void* context, j_decompress_ptr cinfo)
{
    auto* marking = static_cast<Marking*>(context);
    try {
        jpeg_calc_output_dimensions(cinfo);
        marking->cmyk = cinfo->out_color_space == JCS_CMYK;
        marking->adobeInverted = cinfo->saw_Adobe_marker;
        marking->channels = marking->cmyk ? 3 : cinfo->output_components;
        if (marking->cmyk)
            marking->converted.resize(static_cast<std::size_t>(cinfo->output_width) * 3);
    } catch (const std::bad_alloc&) {
        return false;
    }
    marking->grid.begin(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height));
    return true;
}

bool markingRows(void* context, JSAMPARRAY rows, int count)
{
    auto* marking = static_cast<Marking*>(context);
    for (int i = 0; i < count; ++i) {
        const unsigned char* row = rows[i];
        if (marking->cmyk) {
            // As the copy's own decode turns CMYK into RGB.
            for (int x = 0; x < marking->grid.width; ++x) {
                const unsigned char* p = rows[i] + 4 * x;
                const int k = marking->adobeInverted ? p[3] : 255 - p[3];
                for (int c = 0; c < 3; ++c) {
                    const int ink = marking->adobeInverted ? p[c] : 255 - p[c];
                    marking->converted[static_cast<std::size_t>(3 * x + c)] = static_cast<unsigned char>((ink * k + 127) / 255);
                }
            }
            row = marking->converted.data();
        }
        marking->grid.add(row, marking->channels);
    }
    return true;
}

}  // namespace

PictureMark pictureMark(const ByteSource& source, MemoryBudget* budget)
{
    const JpegFrame frame = readJpegMarkers(source);
    if (frame.problem || !frame.complete || frame.blockPasses() > kMaxBlockPasses)
        return {};
    // Small pictures keep enough pixels for the grid.
    const int denominator = frame.width >= 8 * 36 && frame.height >= 8 * 32 ? 8 : 1;
    const double needed = frame.decodeBytes(denominator);
    const double allowed = budget ? budget->limit() : kImageMemoryLimit;
    if (needed > allowed)
        return {};
    const Reservation reservation(budget, needed);
    if (!reservation.held())
        return {};
    Marking marking;
    DecoderHolder holder;
    Decoder* d = holder.d.get();
    initErrors(&d->errors);
    d->reader.source = &source;
    d->scans.limit = kMaxScans;
    d->denominator = denominator;
    d->memoryLimit = static_cast<long>(allowed);
    d->context = &marking;
    d->checkSize = markingStart;
    d->sink = markingRows;
    if (!runDecode(d) || source.readError())
        return {};
    return marking.grid.mark(frame.width, frame.height);
}

std::vector<JpegSegment> encoderSegments(Preset preset, int channels)
{
    const auto make = [](Preset made, int withChannels) {
        std::vector<JpegSegment> kept;
        const std::vector<unsigned char> pixels(static_cast<std::size_t>(8 * 8 * withChannels), 128);
        EncoderHolder holder;
        Encoder* e = holder.e.get();
        initErrors(&e->errors);
        e->writer.capacity = 64 * 1024;
        e->writer.data = static_cast<JOCTET*>(std::malloc(e->writer.capacity));
        if (!e->writer.data)
            return kept;
        e->pixels = pixels.data();
        e->width = e->height = 8;
        e->channels = withChannels;
        e->quality = presetQuality(made);
        e->fullChroma = presetChroma(made) == Chroma::Full;
        e->icc = nullptr;
        e->iccLength = 0;
        e->markers = nullptr;
        e->markerData = nullptr;
        e->markerLengths = nullptr;
        e->markerCount = 0;
        if (!runEncode(e))
            return kept;
        const QByteArray bytes(reinterpret_cast<const char*>(e->writer.data),
                               static_cast<qsizetype>(e->writer.capacity - e->writer.pub.free_in_buffer));
        for (JpegSegment& segment : headerSegments(MemorySource(bytes))) {
            if (segment.marker == 0xE0 || segment.marker == 0xDB)
                kept.push_back(std::move(segment));
        }
        return kept;
    };
    // Made once: the tables depend on nothing but the preset.
    static const auto made = [&make] {
        std::array<std::array<std::vector<JpegSegment>, 2>, kPresets.size()> all;
        for (std::size_t i = 0; i < kPresets.size(); ++i) {
            all[i][0] = make(kPresets[i], 1);
            all[i][1] = make(kPresets[i], 3);
        }
        return all;
    }();
    for (std::size_t i = 0; i < kPresets.size(); ++i) {
        if (kPresets[i] == preset)
            return made[i][channels == 1 ? 0 : 1];
    }
    return {};
}

int markDistance(const PictureMark& a, const PictureMark& b)
{
    return std::popcount(a.hash ^ b.hash);
}

bool otherPicture(const PictureMark& recorded, const PictureMark& now)
{
    if (!recorded.known || !now.known || recorded.size.height <= 0 || now.size.height <= 0)
        return false;
    // A crop of up to a tenth of either side changes the shape by as much;
    // a turn by the orientation flag leaves the stored picture as it was.
    const double shape = static_cast<double>(now.size.width) / now.size.height
        / (static_cast<double>(recorded.size.width) / recorded.size.height);
    if (shape < 0.89 || shape > 1 / 0.89)
        return true;
    return markDistance(recorded, now) > kOtherPictureDistance;
}

}  // namespace brevora
