# Saves each factory preset of factory-presets.txt into the source tree's
# factory root with kitrender, run from the build tree's laid-out System
# folder. cmake -DKITRENDER=... -DLIST=... -DBUILD_SYSTEM=... -DSOURCE_SYSTEM=... -DSCRATCH=... -P
file(STRINGS "${LIST}" lines)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  separate_arguments(arguments UNIX_COMMAND "${line}")
  list(POP_FRONT arguments target)
  get_filename_component(folder "${SOURCE_SYSTEM}/${target}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND "${KITRENDER}" ${arguments} --bars 1 --seed 1 --save-state "${SOURCE_SYSTEM}/${target}"
                          "${SCRATCH}"
                  WORKING_DIRECTORY "${BUILD_SYSTEM}"
                  RESULT_VARIABLE result
                  OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "kitrender failed (${result}) on ${target}")
  endif()
endforeach()
