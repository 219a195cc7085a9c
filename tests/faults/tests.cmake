# Fault injection on the built binary: one test per row of faults.sh.
set(TANDOSCAN_FAULTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/faults.sh)
file(STRINGS ${TANDOSCAN_FAULTS_SCRIPT} _fault_rows REGEX "^row_[a-z0-9_]+\\(\\)")
foreach(_row ${_fault_rows})
  string(REGEX REPLACE "^row_([a-z0-9_]+)\\(\\).*" "\\1" _row "${_row}")
  add_test(NAME faults.${_row}
    COMMAND bash ${TANDOSCAN_FAULTS_SCRIPT} $<TARGET_FILE:tandoscan> ${_row})
  set_tests_properties(faults.${_row} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TANDOSCAN_FAULTS_SCRIPT})
# The rows that hold a run to a limit of the address space while it writes
# gigabytes: with the machine's disk and cores shared by the whole suite,
# output waits longer to be written; they run on their own.
set_tests_properties(faults.dense_output_in_bounded_memory PROPERTIES RUN_SERIAL TRUE)
