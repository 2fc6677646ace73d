#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace brevora {

/// Horizontal windows are padded to a multiple of this many taps, so their
/// sums run in whole vector registers.
inline constexpr int kLanes = 8;

/// Weights are fixed point with this many fraction bits. Whole-number sums
/// come out the same whichever way a compiler orders or vectorises them, on
/// every platform; the weights of a window add up to exactly one.
inline constexpr int kWeightBits = 14;

/// How one axis of a picture is resampled: for every output position, a
/// window of `taps` neighbouring input positions starting at `start` and
/// their weights. Lanczos3, widened by the reduction factor when reducing,
/// with the picture's edge samples repeated beyond it. Every window starts
/// inside the input and holds at most `in` real taps, so the loops over it
/// need no bounds checks.
struct ResampleAxis {
    /// `padTo`: the tap count is rounded up to a multiple of it with zero
    /// weights. `scale`: input positions per output position, in/out unless
    /// the two ends sample the picture differently (a colour plane of one
    /// sampling resampled into a plane of another).
    ResampleAxis(int inSize, int outSize, int padTo, double scale = 0);

    int in = 0;
    int out = 0;
    int taps = 0;
    std::vector<int> start;
    std::vector<std::int16_t> weights;  ///< out × taps, in 1 / 2^kWeightBits
};

/// Input positions per output position as a ratio of whole numbers, so the
/// weights an axis needs can be looked up exactly.
struct AxisScale {
    std::int64_t numerator = 0;
    std::int64_t denominator = 0;  ///< 0: in/out
    friend bool operator==(const AxisScale&, const AxisScale&) = default;
};

/// The weights of an axis, made once for its sizes and scale and shared by
/// every image and worker that needs them afterwards: photographs of one
/// camera all need the same few.
std::shared_ptr<const ResampleAxis> sharedAxis(int inSize, int outSize, int padTo, AxisScale scale = {});

/// Resamples a picture of 8-bit samples (1, 3 or 4 interleaved channels) row
/// by row as the decoder hands the rows over, so only a window of input rows
/// is ever held, never the whole picture. Rows go in top to bottom; after
/// each, every output row that has become ready must be taken before the
/// next input row goes in.
class RowResampler {
public:
    RowResampler(int inWidth, int inHeight, int outWidth, int outHeight, int channels);
    /// The same with each axis's scale given (see ResampleAxis).
    RowResampler(int inWidth, int inHeight, int outWidth, int outHeight, int channels, AxisScale horizontal,
                 AxisScale vertical);

    /// Hands over the next input row: inWidth × channels samples.
    void pushRow(const std::uint8_t* row);
    /// Whether the next output row can be made from the rows pushed so far.
    bool ready() const;
    /// Input rows pushed so far.
    int rowsIn() const { return m_rowsIn; }
    /// Makes the next output row (outWidth × channels samples).
    void takeRow(std::uint8_t* row);
    /// Output rows made so far.
    int rowsOut() const { return m_rowsOut; }
    /// Memory this resampler holds, for the decoder's budget.
    static double bytesNeeded(int inWidth, int inHeight, int outWidth, int outHeight, int channels);

private:
    std::shared_ptr<const ResampleAxis> m_horizontalAxis;
    std::shared_ptr<const ResampleAxis> m_verticalAxis;
    const ResampleAxis& m_horizontal;
    const ResampleAxis& m_vertical;
    int m_channels;
    int m_rowsIn = 0;
    int m_rowsOut = 0;
    /// The last `m_vertical.taps` input rows, by row number modulo that.
    std::vector<std::uint8_t> m_window;
    /// One row's vertical sums, channels interleaved.
    std::vector<std::int32_t> m_sums;
    /// The same sums scaled to 1 / 2^kColumnBits of a sample, channel by
    /// channel, each plane padded with zeros for the taps.
    std::vector<std::int16_t> m_planes;
    std::size_t m_rowBytes;
    /// The rows of the window in the order of their weights, and those
    /// weights, an even number of each.
    std::vector<const std::uint8_t*> m_rows;
    std::vector<std::int16_t> m_weights;
    /// A row of zeros that evens out an odd count of rows.
    std::vector<std::uint8_t> m_zeros;
};

}  // namespace brevora
