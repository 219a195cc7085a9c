# The output files read by the programs users load them into: bedtools
# (BED), samtools (flank FASTA and index offsets), sqlite3 (index with the
# shipped schema). Each check generates its own input in a work directory
# under the build tree and exits 77 (skipped) when a tool is missing.
foreach(check bed flank_index sql feature genome catalogs bgzip loci)
  add_test(NAME consumers.${check}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_${check}.sh
                   $<TARGET_FILE:tandoscan>
                   ${CMAKE_CURRENT_BINARY_DIR}/consumers/${check})
  set_tests_properties(consumers.${check} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endforeach()
