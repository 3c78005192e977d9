# Installs the built project into a fresh prefix, checks what is there and
# how the library is linked, then builds and runs the consumer program three
# ways: find_package of the installed package, pkg-config, and add_subdirectory
# of the source tree.
# In: BUILD_DIR SOURCE_DIR WORK_DIR LIBDIR GENERATOR C_COMPILER SANITIZE.
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(lib ${prefix}/${LIBDIR})
foreach(path
    ${lib}/libquorvane.so.2.15.0 ${lib}/libquorvane.so.2 ${lib}/libquorvane.so
    ${lib}/libquorvane_stubs.so.2.15.0 ${lib}/libquorvane_stubs.so.2 ${lib}/libquorvane_stubs.so
    ${prefix}/include/quorvane.h ${prefix}/include/quorvane_stubs.h
    ${prefix}/include/quorvane/mesh.h ${prefix}/include/quorvane/mesh_slot_functions.h
    ${prefix}/include/quorvane/version.h
    ${lib}/cmake/quorvane/quorvaneConfig.cmake ${lib}/cmake/quorvane/quorvaneConfigVersion.cmake
    ${lib}/pkgconfig/quorvane.pc)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(READ_SYMLINK ${lib}/libquorvane.so.2 target)
if(NOT target STREQUAL "libquorvane.so.2.15.0")
  message(FATAL_ERROR "libquorvane.so.2 links to ${target}")
endif()
file(GLOB_RECURSE stray ${prefix}/include/*test_hooks* ${prefix}/include/*.in)
if(stray)
  message(FATAL_ERROR "installed but internal: ${stray}")
endif()

# SONAME with the major version; no path of the build or the source tree.
run("readelf" readelf -d ${lib}/libquorvane.so.2.15.0)
set(dynamic "${run_output}")
if(NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[libquorvane\\.so\\.2\\]")
  message(FATAL_ERROR "SONAME is not libquorvane.so.2:\n${dynamic}")
endif()
if(dynamic MATCHES "\\((RUNPATH|RPATH)\\)[^\n]*\\[([^]\n]*)\\]")
  set(runpath "${CMAKE_MATCH_2}")
  if(NOT runpath STREQUAL "$ORIGIN")
    message(FATAL_ERROR "installed library searches ${runpath}")
  endif()
endif()
foreach(tree ${BUILD_DIR} ${SOURCE_DIR})
  string(FIND "${dynamic}" "${tree}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "installed library names ${tree}:\n${dynamic}")
  endif()
endforeach()
run("readelf" readelf -d ${lib}/libquorvane_stubs.so.2.15.0)
if(NOT run_output MATCHES "\\(SONAME\\)[^\n]*\\[libquorvane_stubs\\.so\\.2\\]")
  message(FATAL_ERROR "stubs SONAME:\n${run_output}")
endif()

set(flags "")
set(configure_flags "")
if(SANITIZE)
  set(flags -fsanitize=address,undefined)
  set(configure_flags "-DCMAKE_C_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
endif()

# 1. find_package of the installed package.
set(build ${WORK_DIR}/package)
run("configure with find_package" ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/consumer -B ${build}
  -G ${GENERATOR} -DCMAKE_C_COMPILER=${C_COMPILER} -DQUORVANE_FROM=package
  -DCMAKE_PREFIX_PATH=${prefix} ${configure_flags})
run("build with find_package" ${CMAKE_COMMAND} --build ${build})
# Another major version is not offered as this one.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/consumer
  -B ${WORK_DIR}/wrong_major -G ${GENERATOR} -DCMAKE_C_COMPILER=${C_COMPILER}
  -DQUORVANE_FROM=package -DQUORVANE_WANTED=3.0 -DCMAKE_PREFIX_PATH=${prefix}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "2\\.15\\.0")
  message(FATAL_ERROR "find_package(quorvane 3.0) was not refused:\n${out}\n${err}")
endif()
run("run with find_package" ${build}/consumer ${WORK_DIR}/package.mesh)
message(STATUS "find_package: ${run_output}")

# 2. pkg-config.
run("pkg-config" ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${lib}/pkgconfig
  pkg-config --modversion quorvane)
if(NOT run_output MATCHES "^2\\.15\\.0")
  message(FATAL_ERROR "pkg-config version: ${run_output}")
endif()
run("pkg-config" ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${lib}/pkgconfig
  pkg-config --cflags --libs quorvane)
separate_arguments(pc_flags UNIX_COMMAND "${run_output}")
run("compile with pkg-config" ${C_COMPILER} -std=c99 ${flags}
  ${CMAKE_CURRENT_LIST_DIR}/consumer/consumer.c ${pc_flags} -o ${WORK_DIR}/pc_consumer)
run("run with pkg-config" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${lib}
  ${WORK_DIR}/pc_consumer ${WORK_DIR}/pc.mesh)
message(STATUS "pkg-config: ${run_output}")

# 3. add_subdirectory of the source tree: only the library is built.
set(build ${WORK_DIR}/subdirectory)
set(sub_flags "")
if(SANITIZE)
  set(sub_flags -DQUORVANE_SANITIZE=ON)
endif()
run("configure with add_subdirectory" ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/consumer
  -B ${build} -G ${GENERATOR} -DCMAKE_C_COMPILER=${C_COMPILER} -DQUORVANE_FROM=source
  -DQUORVANE_SOURCE_DIR=${SOURCE_DIR} ${sub_flags} ${configure_flags})
if(EXISTS ${build}/quorvane/tests OR EXISTS ${build}/quorvane/bench OR EXISTS ${build}/quorvane/examples)
  message(FATAL_ERROR "add_subdirectory configured tests, benchmarks or the example")
endif()
run("build with add_subdirectory" ${CMAKE_COMMAND} --build ${build} -j 4)
run("run with add_subdirectory" ${build}/consumer ${WORK_DIR}/subdirectory.mesh)
message(STATUS "add_subdirectory: ${run_output}")
file(REMOVE_RECURSE ${WORK_DIR})
