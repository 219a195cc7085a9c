# The many-genomes Snakemake workflow, on genomes the test makes.
add_test(NAME workflow.snakemake
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_workflow.sh $<TARGET_FILE:tandoscan>
                 ${CMAKE_CURRENT_BINARY_DIR}/workflow)
set_tests_properties(workflow.snakemake PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)

# The same workflow through a private single-node Slurm cluster (as root,
# with Debian's slurmctld, slurmd and munge; skipped elsewhere).
add_test(NAME workflow.slurm
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_slurm.sh $<TARGET_FILE:tandoscan>
                 ${CMAKE_CURRENT_BINARY_DIR}/slurm)
set_tests_properties(workflow.slurm PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 360)
