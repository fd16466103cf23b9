# Runs one fuzz target for a fixed number of inputs, starting from its seeds.
# New inputs go into a fresh folder of the build, so the seeds in the source
# tree never change; the seed is random, and a failing input is kept.
#   cmake -D FUZZER=... -D SEEDS=... -D WORK=... -D ARTIFACTS=... -D RUNS=...
#         -D MAX_LEN=... -P run_fuzz_target.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK} ${ARTIFACTS})
execute_process(
  COMMAND ${FUZZER} -runs=${RUNS} -max_len=${MAX_LEN} -print_final_stats=1
          -artifact_prefix=${ARTIFACTS} ${WORK} ${SEEDS}
  RESULT_VARIABLE result)
file(REMOVE_RECURSE ${WORK})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${result}); the input is in ${ARTIFACTS}")
endif()
