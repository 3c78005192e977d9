# Builds every layering probe: a one-line source compiled with the include
# path of one subsystem, including a header of another. A probe of a lower or
# the same subsystem must compile; one of a subsystem above (or beside) must
# fail, and fail on its include.
# PROBES: list of target|expect|header, expect "compiles" or "refused".
set(failures "")
string(REPLACE "," ";" probes "${PROBES}")
foreach(probe IN LISTS probes)
  string(REPLACE "|" ";" fields "${probe}")
  list(GET fields 0 target)
  list(GET fields 1 expect)
  list(GET fields 2 header)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect STREQUAL "compiles" AND NOT rc EQUAL 0)
    list(APPEND failures "${target}: including ${header} should compile:\n${out}${err}")
  elseif(expect STREQUAL "refused")
    if(rc EQUAL 0)
      list(APPEND failures "${target}: including ${header} compiled, but it lies above")
    elseif(NOT "${out}${err}" MATCHES "${header}: No such file or directory")
      list(APPEND failures "${target}: failed for another reason than ${header}:\n${out}${err}")
    endif()
  endif()
endforeach()
if(failures)
  string(REPLACE ";" "\n" text "${failures}")
  message(FATAL_ERROR "${text}")
endif()
list(LENGTH probes n)
message(STATUS "${n} layering probes as expected")
