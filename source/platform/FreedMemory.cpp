#include "platform/FreedMemory.h"

// Any C library header defines __GLIBC__; without one before the check the
// release would compile to nothing whenever this file opens a unity batch.
#include <cstdlib>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

namespace murl
{
void releaseFreedHeapMemory() noexcept
{
#if defined(__GLIBC__)
    ::malloc_trim (0);
#endif
}
} // namespace murl
