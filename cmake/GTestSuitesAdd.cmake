# Run after a test program is built (see TestRegistration.cmake): lists its suites
# and writes one CTest test per suite into OUTPUT.
execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE result
    TIMEOUT 120)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
string(REPLACE "|" " " properties "${PROPERTIES}")
set(script "")
foreach(line IN LISTS lines)
    # Suite lines start at the margin and end in a dot (a typed suite adds a
    # comment after it); test lines are indented.
    if(line MATCHES "^([^ #][^ ]*)\\.")
        set(suite "${CMAKE_MATCH_1}")
        set(name "${PREFIX}.${suite}")
        string(APPEND script
            "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==]"
            " [==[--gtest_output=xml:${REPORT_DIR}/${name}.xml]==])\n"
            "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${TIMEOUT} ${properties})\n")
    endif()
endforeach()
file(WRITE "${OUTPUT}" "${script}")
