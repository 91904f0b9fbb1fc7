# Helpers shared by every library: one static library per folder of libs/,
# its modules globbed from the folder, its GoogleTest tests from tests/.

find_package(PkgConfig REQUIRED)

# quelvara_test_program(<target>)
# What every test program shares to keep the test build fast:
# - its own code is optimised lightly (-O1 instead of the build's -O3: the
#   checks are the same, the libraries under test keep the build's level and
#   the arithmetic flags stay those of the whole build);
# - its files are compiled in batches of eight (CMake's unity build): a test
#   file is mostly the headers it includes, which a batch parses once. Each
#   test file keeps its code in a namespace named after it (its path below
#   tests/, the folders joined by '_'), so that the helpers of two files of
#   a batch never meet. QUELVARA_UNITY_TESTS=OFF compiles them one by one.
function(quelvara_test_program target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1>)
  if(QUELVARA_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # GCC takes the files of a batch for headers of it, and then reports
    # each fixture in an unnamed namespace that a test derives from.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# quelvara_unity_library(<target>)
# A library's files are compiled in batches of eight too: most of a file's
# time goes to the headers it shares with its neighbours. File-local names
# must then differ between the files of a library (the log targets are named
# after their file, k<File>Log). A file that cannot share a batch (macros or
# file-local names that the library's other files use differently) is named
# in the library's unity_alone.txt, one path below the library's folder a
# line, and is compiled on its own. QUELVARA_UNITY_LIBS=OFF compiles every
# file on its own.
function(quelvara_unity_library target)
  if(NOT QUELVARA_UNITY_LIBS)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  set(alone_list ${CMAKE_CURRENT_SOURCE_DIR}/unity_alone.txt)
  if(EXISTS ${alone_list})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${alone_list})
    file(STRINGS ${alone_list} alone REGEX "^[^#]")
    foreach(file IN LISTS alone)
      string(STRIP "${file}" file)
      if(file)
        set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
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
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/libs)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    quelvara_unity_library(${name})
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
