#pragma once

// 1 when AddressSanitizer's or ThreadSanitizer's runtime brings its own
// allocator, which keeps no freed heap holes resident and aborts on a request
// far beyond the machine instead of throwing. GCC says so through
// __SANITIZE_ADDRESS__ / __SANITIZE_THREAD__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define DRUMVEX3_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define DRUMVEX3_SANITIZER_ALLOCATOR 1
 #endif
#endif

#ifndef DRUMVEX3_SANITIZER_ALLOCATOR
 #define DRUMVEX3_SANITIZER_ALLOCATOR 0
#endif

// 1 in a ThreadSanitizer build: tests that look for races run long enough
// there to meet the rare interleavings.
#if defined(__SANITIZE_THREAD__)
 #define DRUMVEX3_THREAD_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define DRUMVEX3_THREAD_SANITIZER 1
 #endif
#endif

#ifndef DRUMVEX3_THREAD_SANITIZER
 #define DRUMVEX3_THREAD_SANITIZER 0
#endif
