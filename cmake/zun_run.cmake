# zun_run(CONTEXT COMMAND...) for cmake -P scripts: runs the command and
# stops the script with its output, under CONTEXT, when it fails.
function(zun_run context)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "${context}: ${cmd}\n${out}${err}")
  endif()
endfunction()
