#pragma once

#include <cstdint>
#include <vector>

namespace brevora {

/// Weighted sums are taken in this many independent lanes, which the
/// compiler turns into vector registers.
inline constexpr int kLanes = 8;

/// How one axis of a picture is resampled: for every output position, a
/// window of `taps` neighbouring input positions starting at `start` and
/// their weights. Lanczos3, widened by the reduction factor when reducing,
/// with the picture's edge samples repeated beyond it. Every window starts
/// inside the input and holds at most `in` real taps, so the loops over it
/// need no bounds checks.
struct ResampleAxis {
    /// `padTo`: the tap count is rounded up to a multiple of it with zero
    /// weights.
    ResampleAxis(int inSize, int outSize, int padTo);

    int in = 0;
    int out = 0;
    int taps = 0;
    std::vector<int> start;
    std::vector<float> weights;  ///< out × taps
};

/// Resamples a picture of 8-bit samples (1, 3 or 4 interleaved channels) row
/// by row as the decoder hands the rows over, so only a window of input rows
/// is ever held, never the whole picture. Rows go in top to bottom; after
/// each, every output row that has become ready must be taken before the
/// next input row goes in.
class RowResampler {
public:
    RowResampler(int inWidth, int inHeight, int outWidth, int outHeight, int channels);

    /// Hands over the next input row: inWidth × channels samples.
    void pushRow(const std::uint8_t* row);
    /// Whether the next output row can be made from the rows pushed so far.
    bool ready() const;
    /// Makes the next output row (outWidth × channels samples).
    void takeRow(std::uint8_t* row);
    /// Output rows made so far.
    int rowsOut() const { return m_rowsOut; }
    /// Memory this resampler holds, for the decoder's budget.
    static double bytesNeeded(int inWidth, int inHeight, int outWidth, int outHeight, int channels);

private:
    ResampleAxis m_horizontal;
    ResampleAxis m_vertical;
    int m_channels;
    int m_rowsIn = 0;
    int m_rowsOut = 0;
    /// The last `m_vertical.taps` input rows, by row number modulo that.
    std::vector<std::uint8_t> m_window;
    /// One row resampled vertically, channel by channel, padded for the taps.
    std::vector<float> m_planes;
    std::vector<float> m_column;
};

}  // namespace brevora
