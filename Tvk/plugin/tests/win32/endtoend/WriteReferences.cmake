# Runs on the build machine before the Windows end-to-end program: the native
# build's Brontel.so, through the same host, writes what the Windows module
# must render and answer.
#   cmake -DNATIVE=<native build folder> -DOUT=<folder> -P WriteReferences.cmake
set(tool ${NATIVE}/Tvk/plugin/tests/win32/endtoend/native/BrontelEndToEndReference)
foreach(needed ${tool} ${NATIVE}/Brontel.so ${NATIVE}/Orvandel/Brontel/System/Presets)
  if(NOT EXISTS ${needed})
    message(FATAL_ERROR "The Windows module is compared with the native one, and ${needed} is missing: build "
                        "the target BrontelEndToEndReference in ${NATIVE} "
                        "(cmake --build ${NATIVE} --target BrontelEndToEndReference), or point "
                        "BRONTEL_NATIVE_BUILD_DIR at a native build folder.")
  endif()
endforeach()
# The native module's own user folders, away from the machine's.
set(home ${OUT}/home)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${home})
execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${home} XDG_CONFIG_HOME=${home}/config
                        XDG_DATA_HOME=${home}/data XDG_DATA_DIRS=${home}/none NIMVAR_SYSTEM_APPLICATION_SUPPORT=
                        ${tool} ${NATIVE}/Brontel.so ${NATIVE}/Orvandel/Brontel/System ${OUT}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The native references were not written (${result}).")
endif()
