#pragma once

namespace murl
{
/** The idle detector's bookkeeping over a quiet stretch: from `start`, while
    the previous detector value is not above the threshold and `stop` is not
    reached, each sample folds into the valley (std::min (valley, value)) and
    becomes the previous value. Returns where that stopped: `stop`, or just
    after the first value above the threshold.

    Whole fours of values below the threshold go at once, their minimum taken
    across the lanes: for values other than not-a-number and -0 a minimum is
    the same bits in any order; a four holding one of those, and the rest,
    go one sample at a time, so the valley is always the per-sample one.
    Audio thread; never allocates. */
int followQuietStretch (const float* detector, int start, int stop, float threshold, float& previous,
                        float& valley) noexcept;
} // namespace murl
