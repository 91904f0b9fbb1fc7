# Helpers shared by every library: one static library per folder of libs/,
# its modules globbed from the folder, its GoogleTest tests from tests/.

find_package(PkgConfig REQUIRED)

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
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/libs)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  if(QUELVARA_TESTS)
    file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(test_sources)
      add_executable(${name}_tests ${test_sources})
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
