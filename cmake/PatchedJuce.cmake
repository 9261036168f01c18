# JUCE from the system package, with the modules the patches of
# cmake/juce-patches touch taken from patched copies in the build folder.
#
# The package's config file adds every module from the system's module folder.
# Here that folder is mirrored in the build tree: each module is a link to the
# system's, except the patched modules (those a patch names in its "+++ b/"
# lines), which are copies with the patches applied. The package's config is then loaded with its
# module folder pointed at the mirror, so every target (the plug-in, its
# wrappers, the tests) compiles against the one patched version and the
# system's module folder is never on an include path.
#
# The copy is only rebuilt when the system's module folder or a patch changes,
# so reconfiguring does not touch its timestamps.

set(DRUMVEX3_JUCE_VERSION 7.0.5)

find_file(DRUMVEX3_JUCE_PACKAGE_CONFIG JUCEConfig.cmake
    PATHS ${CMAKE_SYSTEM_PREFIX_PATH}
    PATH_SUFFIXES lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-${DRUMVEX3_JUCE_VERSION}
                  lib/cmake/JUCE-${DRUMVEX3_JUCE_VERSION}
    NO_DEFAULT_PATH
    REQUIRED)
get_filename_component(juce_package_dir "${DRUMVEX3_JUCE_PACKAGE_CONFIG}" DIRECTORY)

file(READ "${DRUMVEX3_JUCE_PACKAGE_CONFIG}" juce_config)
if(NOT juce_config MATCHES "set\\(JUCE_MODULES_DIR \"([^\"]+)\"")
    message(FATAL_ERROR "${DRUMVEX3_JUCE_PACKAGE_CONFIG} names no module folder")
endif()
set(juce_system_modules "${CMAKE_MATCH_1}")

set(juce_mirror "${CMAKE_BINARY_DIR}/juce-modules")
file(GLOB juce_patches "${CMAKE_CURRENT_LIST_DIR}/juce-patches/*.patch")
list(SORT juce_patches)

# The modules the patches change, read from the patches themselves.
set(DRUMVEX3_PATCHED_JUCE_MODULES "")
foreach(file IN LISTS juce_patches)
    file(STRINGS "${file}" targets REGEX "^\\+\\+\\+ b/[^/]+/")
    foreach(target IN LISTS targets)
        string(REGEX REPLACE "^\\+\\+\\+ b/([^/]+)/.*" "\\1" module "${target}")
        list(APPEND DRUMVEX3_PATCHED_JUCE_MODULES "${module}")
    endforeach()
endforeach()
list(REMOVE_DUPLICATES DRUMVEX3_PATCHED_JUCE_MODULES)
list(SORT DRUMVEX3_PATCHED_JUCE_MODULES)

# What the copies are made from: the system modules' files and the patches.
set(juce_mirror_key "${juce_system_modules}")
foreach(file IN LISTS juce_patches)
    file(SHA256 "${file}" hash)
    string(APPEND juce_mirror_key "\n${file} ${hash}")
endforeach()
foreach(module IN LISTS DRUMVEX3_PATCHED_JUCE_MODULES)
    file(GLOB_RECURSE module_files "${juce_system_modules}/${module}/*")
    list(LENGTH module_files count)
    file(TIMESTAMP "${juce_system_modules}/${module}/${module}.h" stamp)
    string(APPEND juce_mirror_key "\n${module}: ${count} files, header of ${stamp}")
endforeach()

set(juce_mirror_stamp "${juce_mirror}/.made-from")
set(juce_mirror_made_from "")
if(EXISTS "${juce_mirror_stamp}")
    file(READ "${juce_mirror_stamp}" juce_mirror_made_from)
endif()

if(NOT juce_mirror_made_from STREQUAL juce_mirror_key)
    list(JOIN DRUMVEX3_PATCHED_JUCE_MODULES ", " patched)
    message(STATUS "Mirroring JUCE modules with patched ${patched} in ${juce_mirror}")
    file(REMOVE_RECURSE "${juce_mirror}")
    file(MAKE_DIRECTORY "${juce_mirror}")

    file(GLOB juce_modules RELATIVE "${juce_system_modules}" "${juce_system_modules}/*")
    foreach(module IN LISTS juce_modules)
        if(module IN_LIST DRUMVEX3_PATCHED_JUCE_MODULES)
            file(COPY "${juce_system_modules}/${module}" DESTINATION "${juce_mirror}")
        else()
            file(CREATE_LINK "${juce_system_modules}/${module}" "${juce_mirror}/${module}" SYMBOLIC)
        endif()
    endforeach()

    find_program(PATCH_PROGRAM patch REQUIRED)
    foreach(file IN LISTS juce_patches)
        execute_process(COMMAND "${PATCH_PROGRAM}" -p1 --forward --batch -d "${juce_mirror}" -i "${file}"
                        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            file(REMOVE_RECURSE "${juce_mirror}")
            message(FATAL_ERROR "JUCE patch ${file} does not apply:\n${output}")
        endif()
    endforeach()

    file(WRITE "${juce_mirror_stamp}" "${juce_mirror_key}")
endif()

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${juce_patches})

# The package's own config, reading the mirror; its helper files stay where the
# package put them.
string(REPLACE "${juce_system_modules}" "${juce_mirror}" juce_config "${juce_config}")
string(REPLACE "\${CMAKE_CURRENT_LIST_DIR}" "${juce_package_dir}" juce_config "${juce_config}")
set(juce_redirected_package "${CMAKE_BINARY_DIR}/juce-package")
file(WRITE "${juce_redirected_package}/JUCEConfig.cmake" "${juce_config}")
configure_file("${juce_package_dir}/JUCEConfigVersion.cmake" "${juce_redirected_package}/JUCEConfigVersion.cmake" COPYONLY)

# A cache left by a configure without the mirror must not keep the system's
# package or module folder.
unset(JUCE_MODULES_DIR CACHE)
set(JUCE_DIR "${juce_redirected_package}" CACHE PATH "JUCE's package config, reading the module mirror" FORCE)
find_package(JUCE ${DRUMVEX3_JUCE_VERSION} CONFIG REQUIRED)
