# Runs make_assets into a scratch directory and fails unless every file it writes is
# byte-identical to the committed one: the committed assets are what the tool makes, and the
# tool makes the same bytes every run.
#   cmake -DMAKE_ASSETS=<tool> -DCOMMITTED=<assets dir> -DSCRATCH=<dir> -P CheckCommittedAssets.cmake
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${MAKE_ASSETS} ${SCRATCH} RESULT_VARIABLE status OUTPUT_VARIABLE written)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_assets failed (${status})")
endif()
string(STRIP "${written}" written)
string(REPLACE "\n" ";" written "${written}")
if(NOT written)
  message(FATAL_ERROR "make_assets wrote nothing")
endif()
foreach(path ${written})
  get_filename_component(name ${path} NAME)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${path} ${COMMITTED}/${name} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${COMMITTED}/${name} differs from what make_assets writes now: run make_assets ${COMMITTED}")
  endif()
endforeach()
