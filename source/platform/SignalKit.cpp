#include "platform/SignalKit.h"

#include <xmmintrin.h>
#include <pmmintrin.h>

namespace murl
{
void startSignalKit() noexcept
{
    _MM_SET_FLUSH_ZERO_MODE (_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE (_MM_DENORMALS_ZERO_ON);
}

bool denormalsAreFlushed() noexcept
{
    return _MM_GET_FLUSH_ZERO_MODE() == _MM_FLUSH_ZERO_ON
        && _MM_GET_DENORMALS_ZERO_MODE() == _MM_DENORMALS_ZERO_ON;
}
} // namespace murl
