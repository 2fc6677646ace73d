// The floor of decoding: every photograph read into memory and decoded at the
// DCT scale Brevora decodes it at for a box, in one process, the pixels
// thrown away. What is left of a copy's time above this is Brevora's own.
//
//   brevora-decodefloor --box N [--planes] FILE...
// Decodes to RGB as a viewer would, or with --planes to the Y'CbCr planes
// alone. Prints "images=N seconds=S ms_per_image=M".

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <csetjmp>
#include <cstdio>
#include <vector>

// libjpeg's headers expect <cstdio> first.
#include <jpeglib.h>

#include "image/imagefit.h"
#include "image/jpegmarkers.h"

using namespace brevora;

namespace {

struct Errors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->jump, 1);
}

struct Decoding {
    jpeg_decompress_struct cinfo;
    Errors errors;
};

/// Decodes the whole picture at 1/denominator; false when libjpeg gave up.
bool decode(Decoding* d, const unsigned char* data, unsigned long size, int denominator, bool planes)
{
    d->cinfo.err = jpeg_std_error(&d->errors.pub);
    d->errors.pub.error_exit = onError;
    if (setjmp(d->errors.jump))
        return false;
    jpeg_create_decompress(&d->cinfo);
    jpeg_mem_src(&d->cinfo, data, size);
    jpeg_read_header(&d->cinfo, TRUE);
    d->cinfo.scale_num = 1;
    d->cinfo.scale_denom = static_cast<unsigned>(denominator);
    d->cinfo.dct_method = JDCT_ISLOW;
    d->cinfo.raw_data_out = planes ? TRUE : FALSE;
    jpeg_start_decompress(&d->cinfo);
    if (planes) {
        JSAMPARRAY bands[MAX_COMPONENTS];
        for (int c = 0; c < d->cinfo.num_components; ++c) {
            const jpeg_component_info& component = d->cinfo.comp_info[c];
            bands[c] = (*d->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d->cinfo), JPOOL_IMAGE,
                                                     component.width_in_blocks * static_cast<JDIMENSION>(component.DCT_scaled_size),
                                                     static_cast<JDIMENSION>(component.v_samp_factor * component.DCT_scaled_size));
        }
        const auto band = static_cast<JDIMENSION>(d->cinfo.max_v_samp_factor * d->cinfo.min_DCT_scaled_size);
        while (d->cinfo.output_scanline < d->cinfo.output_height)
            jpeg_read_raw_data(&d->cinfo, bands, band);
    } else {
        JSAMPARRAY rows = (*d->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d->cinfo), JPOOL_IMAGE,
                                                        d->cinfo.output_width * static_cast<JDIMENSION>(d->cinfo.output_components),
                                                        static_cast<JDIMENSION>(d->cinfo.rec_outbuf_height));
        while (d->cinfo.output_scanline < d->cinfo.output_height)
            jpeg_read_scanlines(&d->cinfo, rows, static_cast<JDIMENSION>(d->cinfo.rec_outbuf_height));
    }
    jpeg_finish_decompress(&d->cinfo);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int box = 0;
    bool planes = false;
    std::vector<QString> files;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--box" && i + 1 < argc)
            box = QByteArray(argv[++i]).toInt();
        else if (arg == "--planes")
            planes = true;
        else
            files.push_back(QFile::decodeName(argv[i]));
    }
    if (box <= 0 || files.empty()) {
        std::fprintf(stderr, "usage: brevora-decodefloor --box N [--planes] FILE...\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    int failed = 0;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ++failed;
            continue;
        }
        const QByteArray bytes = file.readAll();
        // The scale Brevora picks for the copy of this photograph.
        const JpegFrame frame = readJpegMarkers(MemorySource(bytes), MarkerDepth::Headers);
        const FitSize fitted = fittedCopySize(frame, box, box);
        const bool quarterTurn = frame.orientation >= 5 && frame.orientation <= 8;
        const FitSize stored = quarterTurn ? FitSize{fitted.height, fitted.width} : fitted;
        const int denominator = decodeDenominator(frame.width, frame.height, stored);
        Decoding d{};
        if (!decode(&d, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()),
                    denominator, planes))
            ++failed;
        jpeg_destroy_decompress(&d.cinfo);
    }
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    std::printf("images=%zu failed=%d seconds=%.3f ms_per_image=%.1f\n", files.size(), failed, seconds,
                1000 * seconds / static_cast<double>(files.size()));
    return failed ? 1 : 0;
}
