# Unity builds. Almost every product, test and benchmark file includes JUCE's
# module headers, which cost far more to parse and instantiate than the file
# itself; compiling a batch of files as one unit parses them once per batch.
# (Precompiled headers of JUCE's modules were measured slower: GCC spends
# seconds per file loading them, more than most files take on their own.)
#
# The batches are written here rather than by CMake's UNITY_BUILD, whose files
# include each source by its absolute path: the compiler cache would then miss
# in every other checkout. These include them relative to the batch file.
#
# Files of one target share a unit, so names at file scope (anonymous
# namespaces included) must not repeat within a target: give constants and
# helpers names that say what they are for, or share them through a header.
set(DRUMVEX3_UNITY_BATCH_SIZE 12 CACHE STRING "Source files compiled together in one unit (0: no unity build)")

function(drumvex3_unity_build target)
    if(DRUMVEX3_UNITY_BATCH_SIZE LESS_EQUAL 0)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(own_sources "")
    foreach(source IN LISTS sources)
        if(source MATCHES "\\.cpp$" AND NOT source MATCHES "/juce-modules/")
            get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${source_dir}")
            # A file with compile definitions of its own, or whose diagnostic
            # pragmas must reach the end of its unit, is compiled on its own.
            get_source_file_property(alone "${source}" SKIP_UNITY_BUILD_INCLUSION)
            if(NOT alone)
                list(APPEND own_sources "${source}")
            endif()
        endif()
    endforeach()
    list(SORT own_sources)

    set(unity_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}-unity")
    set(unity_files "")
    set(content "")
    set(count 0)
    list(LENGTH own_sources remaining)
    foreach(source IN LISTS own_sources)
        file(RELATIVE_PATH relative "${unity_dir}" "${source}")
        string(APPEND content "#include \"${relative}\"\n")
        math(EXPR count "${count} + 1")
        math(EXPR remaining "${remaining} - 1")
        if(count EQUAL DRUMVEX3_UNITY_BATCH_SIZE OR remaining EQUAL 0)
            list(LENGTH unity_files index)
            set(unity_file "${unity_dir}/unity_${index}.cpp")
            file(GENERATE OUTPUT "${unity_file}" CONTENT "${content}")
            list(APPEND unity_files "${unity_file}")
            set(content "")
            set(count 0)
        endif()
    endforeach()

    set_source_files_properties(${own_sources} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${unity_files})
    # An included file is not the main file, so GCC would warn about every
    # test fixture deriving from a type of its anonymous namespace.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()
