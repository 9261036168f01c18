# Registers the project's tests with CTest: GoogleTest programs through
# drumvex3_register_gtests, any other command through drumvex3_add_command_test.
#
# By default each test runs in a process of its own (gtest_discover_tests).
# With DRUMVEX3_TESTS_PER_SUITE a process runs a whole suite instead: under
# the sanitizers a test program's start-up (JUCE, fonts, the sanitizer
# runtime) costs far more than most tests, and there are some 1,500 of them.
# Every test's name and result stays in the report: each suite writes
# GoogleTest's XML report into `test-reports/` of the build folder, and a
# failing suite's output names its failing tests.
#
# Every test gets a time limit, so a hang fails with its name instead of
# running into CI's limit.
set(DRUMVEX3_TEST_TIMEOUT 300 CACHE STRING "Seconds a CTest test may run before it fails")
option(DRUMVEX3_TESTS_PER_SUITE "Run each GoogleTest suite in one process instead of each test" OFF)

# drumvex3_register_gtests(TARGET PREFIX [PROPERTIES ...])
function(drumvex3_register_gtests target prefix)
    if(NOT DRUMVEX3_TESTS_PER_SUITE)
        gtest_discover_tests(${target}
            TEST_PREFIX "${prefix}."
            DISCOVERY_TIMEOUT 120
            PROPERTIES TIMEOUT ${DRUMVEX3_TEST_TIMEOUT} ${ARGN})
        return()
    endif()

    set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    # A list would split into separate command arguments.
    string(REPLACE ";" "|" properties "${ARGN}")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}"
            -D "EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "PREFIX=${prefix}"
            -D "REPORT_DIR=${CMAKE_BINARY_DIR}/test-reports"
            -D "TIMEOUT=${DRUMVEX3_TEST_TIMEOUT}"
            -D "PROPERTIES=${properties}"
            -D "OUTPUT=${ctest_file}"
            -P "${PROJECT_SOURCE_DIR}/cmake/GTestSuitesAdd.cmake"
        BYPRODUCTS "${ctest_file}"
        VERBATIM)
    # CTest reads the list through a file that exists from configure time on,
    # so a test program a build left out (the sanitizer pass builds only the
    # unit tests) leaves no test instead of an error.
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
    file(WRITE "${include_file}" "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# drumvex3_add_command_test(NAME COMMAND command... [PROPERTIES ...]): a test
# that is a plain command (a shell check of a script, say), with the same time
# limit as every other test.
function(drumvex3_add_command_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "COMMAND;PROPERTIES")
    add_test(NAME ${name} COMMAND ${arg_COMMAND})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${DRUMVEX3_TEST_TIMEOUT} ${arg_PROPERTIES})
endfunction()
