#!/usr/bin/env bash
# Builds what is out of date and runs every test. Installs the packages first
# when any are missing (a fresh machine). Exits non-zero on any failure.
#
#   DRUMVEX3_SANITIZE=1 scripts/test.sh   also runs the unit tests under
#                                         AddressSanitizer + UBSan, built
#                                         with clang.
#   DRUMVEX3_WARNINGS_AS_ERRORS=1 ...     fails the Release build on a warning
#                                         in the project's own files (CI).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
# Only the Release build: sanitizer instrumentation is known to raise
# warnings that are not faults, so the sanitizer pass below keeps them warnings.
if [ "${DRUMVEX3_WARNINGS_AS_ERRORS:-0}" = "1" ]; then
    configure_and_build -DDRUMVEX3_WARNINGS_AS_ERRORS=ON
else
    configure_and_build -DDRUMVEX3_WARNINGS_AS_ERRORS=OFF
fi

cd "$BUILD_DIR"
# GUI tests need an X server; xvfb-run gives them a virtual one. By default the
# server resets whenever its last client leaves, and a test connecting during
# that reset can lose its connection and die of SIGPIPE before it prints
# anything: -noreset keeps the server up.
XVFB_ARGS="-screen 0 1280x1024x24 -noreset"
xvfb-run -a -s "$XVFB_ARGS" ctest --output-on-failure -j "$JOBS"

if [ "${DRUMVEX3_SANITIZE:-0}" = "1" ]; then
    BUILD_DIR="$ROOT/build-asan"
    # Built with clang, the fuzz build's compiler, while the Release build
    # above uses GCC: code only one of them takes fails here, at no extra
    # build. A folder an earlier pass configured with GCC starts over, since
    # CMake cannot switch a folder's compiler.
    if [ -f "$BUILD_DIR/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++$' "$BUILD_DIR/CMakeCache.txt"; then
        rm -rf "$BUILD_DIR/CMakeCache.txt" "$BUILD_DIR/CMakeFiles"
    fi
    # -O1 with line tables only: the sanitizers and JUCE's assertions see the
    # same faults as at -O2 with full debug information, and their reports
    # keep file and line, in less build time. Each suite runs in
    # one process (its tests' results stay in build-asan/test-reports), with
    # a time limit for the suite.
    configure -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DDRUMVEX3_SANITIZE=ON -DDRUMVEX3_WARNINGS_AS_ERRORS=OFF -DDRUMVEX3_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
        -DDRUMVEX3_TESTS_PER_SUITE=ON -DDRUMVEX3_TEST_TIMEOUT=1200
    # Only what the unit tests need: no render tool, no hosting tests.
    build --target drumvex3_unit_tests
    cd "$BUILD_DIR"
    ASAN_OPTIONS=detect_leaks=1 xvfb-run -a -s "$XVFB_ARGS" ctest --output-on-failure -j "$JOBS" -L unit
fi
