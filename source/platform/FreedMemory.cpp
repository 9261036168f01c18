#include "platform/FreedMemory.h"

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
