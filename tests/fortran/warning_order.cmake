# Runs PROGRAM with its standard output in a file, as a solver's log is, and
# checks that each warning lies between the lines written to unit 6 before
# and after the call. A terminal would hide the fault: unit 6 is then
# flushed at every line.
set(out ${WORK_DIR}/warning_order.out)
execute_process(COMMAND ${PROGRAM} OUTPUT_FILE ${out} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${status}")
endif()
file(READ ${out} got HEX)
# " 存在冗余交界面" in GBK, as the routines write it.
set(warning "20b4e6d4dac8dfd3e0bdbbbde7c3e60a")
set(want "")
foreach(pass "count" "fill" "count pass" "fill pass")
  string(HEX "${pass}: before\n" before)
  string(HEX "${pass}: after\n" after)
  string(APPEND want "${before}${warning}${after}")
endforeach()
if(NOT got STREQUAL want)
  file(READ ${out} text)
  message(FATAL_ERROR "the warnings are out of order in the file:\n${text}")
endif()
