# Writes MODEL's solver arrays with the program (--order hilbert
# --solver-arrays --start START) into the fresh folder OUT, then runs
# TEST MODEL OUT START, the C or Fortran test that compares the C
# preparation's arrays with them.
#   -DKESTROM=program -DTEST=test program -DMODEL=file -DOUT=folder -DSTART=n
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${KESTROM} ${MODEL} -o ${OUT} --order hilbert --solver-arrays --start ${START} --quiet
                RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the program failed on ${MODEL} (${status}):\n${errors}")
endif()
execute_process(COMMAND ${TEST} ${MODEL} ${OUT} ${START} RESULT_VARIABLE status)
file(REMOVE_RECURSE ${OUT})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST} failed on ${MODEL} (${status})")
endif()
