#pragma once

namespace murl
{
/** Start-up of the signal-processing layer, run once when the module loads:
    flush-to-zero and denormals-are-zero on the calling thread. The underflow
    exception stays masked. The audio thread gets the same modes per block
    from the block processing. */
void startSignalKit() noexcept;

/** True when flush-to-zero and denormals-are-zero are both on for the calling thread. */
bool denormalsAreFlushed() noexcept;
} // namespace murl
