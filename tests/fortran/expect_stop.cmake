# Runs PROGRAM [ARGUMENT] and fails unless it stops (exits non-zero or is
# aborted) with a line on its error output that matches the regular
# expression MESSAGE.
execute_process(COMMAND ${PROGRAM} ${ARGUMENT} RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${ARGUMENT} ran to its end:\n${out}${err}")
endif()
if(NOT err MATCHES "${MESSAGE}")
  message(FATAL_ERROR "${PROGRAM} ${ARGUMENT} stopped (${status}) without the message "
                      "'${MESSAGE}':\n${out}${err}")
endif()
