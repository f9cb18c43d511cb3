# Runs a generator of committed files into a fresh folder and compares every file it makes with
# the committed one, so that the committed files stay what the generator makes.
# -DGENERATOR=program -DEXPECTED=committed folder -DWORK=scratch folder -DHINT=how to regenerate
# -DEMULATOR=the command that runs the generator in a cross build, empty otherwise
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${emulator} ${GENERATOR} ${WORK} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the generator failed: ${status}")
endif()
file(GLOB_RECURSE made RELATIVE ${WORK} ${WORK}/*)
if(NOT made)
  message(FATAL_ERROR "the generator made no file")
endif()
foreach(name IN LISTS made)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${name} ${EXPECTED}/${name} RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${EXPECTED}/${name} differs from what the generator makes; ${HINT}")
  endif()
endforeach()
list(LENGTH made count)
message(STATUS "${count} files match")
