// Fuzzes the marker reader against libjpeg's own reading of the same header.
// The image step sets its limits from the marker reader before libjpeg sees
// a byte, so for any file the reader passes, libjpeg (when it reads the
// header at all) must see the same size and components, and must not need
// more buffering than the reader allowed for: a progressive file, or one
// whose first scan leaves components out, makes libjpeg keep every
// coefficient of the picture. A disagreement aborts, so libFuzzer keeps the
// input.

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// libjpeg's headers expect <cstdio> first; jpegint.h holds the input
// controller, where libjpeg keeps whether it will buffer the whole picture.
#include <jpeglib.h>
#include <jerror.h>
#include <jpegint.h>

#include "image/imagefit.h"
#include "image/jpegmarkers.h"

using namespace brevora;

namespace {

struct Errors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool damaged;
};

[[noreturn]] void onError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->jump, 1);
}

/// The image step stops decoding on these warnings (imagefit.cpp), so a
/// header read past one never reaches its checks.
void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    if (brevora::meansDamage(cinfo->err->msg_code))
        reinterpret_cast<Errors*>(cinfo->err)->damaged = true;
}

struct HeaderRead {
    jpeg_decompress_struct cinfo;
    Errors errors;
};

/// Reads the header up to the first scan as the image step does (the same
/// markers kept); false when libjpeg refuses it. libjpeg may jump out of
/// here, so nothing in this frame has a destructor to skip.
bool readHeader(HeaderRead* h, const std::uint8_t* data, std::size_t size)
{
    h->cinfo.err = jpeg_std_error(&h->errors.pub);
    h->errors.pub.error_exit = onError;
    h->errors.pub.emit_message = onMessage;
    h->errors.damaged = false;
    if (setjmp(h->errors.jump))
        return false;
    jpeg_create_decompress(&h->cinfo);
    jpeg_mem_src(&h->cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&h->cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&h->cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_save_markers(&h->cinfo, JPEG_APP0 + 13, 0xFFFF);
    jpeg_save_markers(&h->cinfo, JPEG_COM, 0xFFFF);
    return jpeg_read_header(&h->cinfo, TRUE) == JPEG_HEADER_OK && !h->errors.damaged;
}

/// What libjpeg read; `read` false when it refused the header.
struct LibjpegHeader {
    bool read = false;
    long long width = 0;
    long long height = 0;
    int components = 0;
    bool progressive = false;
    bool multipleScans = false;
};

LibjpegHeader libjpegHeader(const std::uint8_t* data, std::size_t size)
{
    HeaderRead h{};
    LibjpegHeader header;
    header.read = size > 0 && readHeader(&h, data, size);
    if (header.read) {
        header.width = h.cinfo.image_width;
        header.height = h.cinfo.image_height;
        header.components = h.cinfo.num_components;
        header.progressive = h.cinfo.progressive_mode;
        header.multipleScans = h.cinfo.inputctl->has_multiple_scans;
    }
    jpeg_destroy_decompress(&h.cinfo);
    return header;
}

[[noreturn]] void disagree(const char* what, const JpegFrame& frame, const LibjpegHeader& header)
{
    std::fprintf(stderr,
                 "broken promise: %s\n"
                 "  marker reader: marker 0x%02X, %d x %d, %zu components, %d scans, %d in the first, buffered %d\n"
                 "  libjpeg:       %lld x %lld, %d components, progressive %d, multiple scans %d\n",
                 what, frame.marker, frame.width, frame.height, frame.components.size(), frame.scans,
                 frame.firstScanComponents, frame.buffered(), header.width, header.height, header.components,
                 header.progressive, header.multipleScans);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const JpegFrame frame = readJpegMarkers(MemorySource(QByteArrayView(data, static_cast<qsizetype>(size))));
    if (frame.problem)
        return 0;
    const LibjpegHeader header = libjpegHeader(data, size);
    if (!header.read)
        return 0;
    if (header.width != frame.width || header.height != frame.height
        || header.components != static_cast<long long>(frame.components.size()))
        disagree("libjpeg reads the size and components the marker reader read", frame, header);
    if ((header.progressive || header.multipleScans) && !frame.buffered())
        disagree("libjpeg buffers the whole picture only where the marker reader said it would", frame, header);
    return 0;
}
