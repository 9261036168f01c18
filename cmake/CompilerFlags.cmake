# Floating-point behaviour of all product code: bit-exact results need IEEE
# arithmetic without fused multiply-adds, and NaN checks must keep working.
set(DRUMVEX3_FP_FLAGS -ffp-contract=off -fno-fast-math -msse2 -mfpmath=sse)

# The project's own files build without warnings; CI's Release build makes
# any warning an error, so none comes back. Off by default: another compiler
# version may warn where CI's does not, and that must not stop a user's
# build. JUCE's warnings never count: its headers are system headers to the
# project and its module units build with -w (plugin/CMakeLists.txt).
option(DRUMVEX3_WARNINGS_AS_ERRORS "Fail the build on a warning in the project's own files" OFF)
if(DRUMVEX3_WARNINGS_AS_ERRORS)
    add_compile_options(-Werror)
endif()

set(DRUMVEX3_SANITIZER_FLAGS "")
if(DRUMVEX3_SANITIZE)
    # GCC leaves out-of-range float-to-integer conversions out of "undefined";
    # decoding untrusted audio files is where they happen.
    set(DRUMVEX3_SANITIZER_FLAGS -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined,float-cast-overflow)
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
