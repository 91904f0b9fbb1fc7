# cmake -DREADELF=<readelf> -DPROGRAM=<file> -DALLOWED=<regex> -P needed_libraries.cmake
# Fails when the program's dynamic section names a needed shared library
# whose name does not match ALLOWED (a regular expression on the whole
# name), or when readelf cannot read the program.
execute_process(COMMAND ${READELF} -d ${PROGRAM}
  OUTPUT_VARIABLE dynamic ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf cannot read ${PROGRAM}: ${errors}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" lines "${dynamic}")
set(unwanted "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE ".*\\[([^]]*)\\]$" "\\1" library "${line}")
  if(NOT library MATCHES "^(${ALLOWED})$")
    list(APPEND unwanted ${library})
  endif()
endforeach()
list(LENGTH lines count)
if(unwanted)
  message(FATAL_ERROR "${PROGRAM} needs shared libraries beyond the C library: ${unwanted}")
endif()
message(STATUS "${PROGRAM}: ${count} needed shared libraries, all allowed")
