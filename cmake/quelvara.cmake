# Helpers shared by every library: one static library per folder of libs/,
# its modules globbed from the folder, its GoogleTest tests from tests/.

find_package(PkgConfig REQUIRED)

# The standard and formatting headers nearly every file of ours includes,
# parsed once per library instead of once per file.
set(QUELVARA_COMMON_HEADERS <algorithm> <cstdint> <expected> <filesystem> <functional> <map> <memory> <optional> <span> <string>
  <string_view> <vector> <fmt/format.h>)

# quelvara_common_headers(<target>)
function(quelvara_common_headers target)
  target_precompile_headers(${target} PRIVATE ${QUELVARA_COMMON_HEADERS})
endfunction()

# quelvara_test_program(<target>)
# What every test program shares to keep the test build fast: its own code
# is optimised lightly (-O1 instead of the build's -O3: the checks are the
# same, the libraries under test keep the build's level and the arithmetic
# flags stay those of the whole build) and GoogleTest's headers are compiled
# once per program.
function(quelvara_test_program target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1>)
  target_precompile_headers(${target} PRIVATE ${QUELVARA_COMMON_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# quelvara_library(<name> [DEPS <targets...>])
# Builds libs/<name>/*.cpp and the modules of its sub-folders (a library
# holding several subsystems keeps each in a folder of its own) into the
# static library <name>; headers are included as "<name>/<module>.h" or
# "<name>/<folder>/<module>.h". Tests in libs/<name>/tests/ (and its
# sub-folders) become the executable <name>_tests, linked with the library
# and GoogleTest.
function(quelvara_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/tests/")
  if(sources)
    add_library(${name} STATIC ${sources})
    quelvara_common_headers(${name})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/libs)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/libs)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  if(QUELVARA_TESTS)
    file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(test_sources)
      add_executable(${name}_tests ${test_sources})
      quelvara_test_program(${name}_tests)
      target_link_libraries(${name}_tests PRIVATE ${name} quelvara_testing ${ARG_TEST_DEPS} GTest::gtest_main GTest::gmock)
      target_compile_definitions(${name}_tests PRIVATE
        QUELVARA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        QUELVARA_BINARY_DIR="${CMAKE_BINARY_DIR}")
      gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}."
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES ENVIRONMENT "QUELVARA_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    endif()
  endif()
endfunction()
