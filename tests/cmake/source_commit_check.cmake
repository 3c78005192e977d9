# The commit writer names no commit for a source tree that is not a git
# checkout of its own (here an empty folder in the build tree, inside the
# project's checkout when it is one), and names HEAD for the project's own
# checkout.
set(plain ${WORK_DIR}/not_a_checkout)
file(REMOVE_RECURSE ${plain})
file(MAKE_DIRECTORY ${plain})
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${plain} -DOUTPUT=${plain}/commit.h
  -P ${SCRIPT} RESULT_VARIABLE rc)
file(READ ${plain}/commit.h text)
if(NOT rc EQUAL 0 OR NOT text MATCHES "#define QUORVANE_SOURCE_COMMIT \"unversioned build\"")
  message(FATAL_ERROR "outside a checkout: ${text}")
endif()
find_program(GIT_COMMAND git)
if(GIT_COMMAND AND EXISTS ${PROJECT_DIR}/.git)
  execute_process(COMMAND ${GIT_COMMAND} -C ${PROJECT_DIR} rev-parse HEAD
    OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_DIR} -DOUTPUT=${plain}/head.h
    -P ${SCRIPT})
  file(READ ${plain}/head.h text)
  if(NOT text MATCHES "#define QUORVANE_SOURCE_COMMIT \"${head}\"")
    message(FATAL_ERROR "in the checkout at ${head}: ${text}")
  endif()
endif()
file(REMOVE_RECURSE ${plain})
message(STATUS "source commit written as expected")
