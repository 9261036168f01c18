# Floating-point behaviour of all product code: bit-exact results need IEEE
# arithmetic without fused multiply-adds, and NaN checks must keep working.
set(DRUMVEX3_FP_FLAGS -ffp-contract=off -fno-fast-math -msse2 -mfpmath=sse)

set(DRUMVEX3_SANITIZER_FLAGS "")
if(DRUMVEX3_SANITIZE)
    set(DRUMVEX3_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(DRUMVEX3_TSAN)
    set(DRUMVEX3_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(DRUMVEX3_FUZZ)
    list(APPEND DRUMVEX3_SANITIZER_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
endif()
if(DRUMVEX3_SANITIZER_FLAGS)
    add_compile_options(${DRUMVEX3_SANITIZER_FLAGS})
    add_link_options(${DRUMVEX3_SANITIZER_FLAGS})
endif()
