#include "platform/SignalKit.h"

#include <xmmintrin.h>
#include <pmmintrin.h>

namespace murl
{
void startSignalKit() noexcept
{
    // Both mode bits set in one write (the header's macro for the second
    // clears its bit with a signed mask first, a sign-changing conversion).
    _mm_setcsr (_mm_getcsr() | _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON);
}

bool denormalsAreFlushed() noexcept
{
    return _MM_GET_FLUSH_ZERO_MODE() == _MM_FLUSH_ZERO_ON
        && _MM_GET_DENORMALS_ZERO_MODE() == _MM_DENORMALS_ZERO_ON;
}
} // namespace murl
