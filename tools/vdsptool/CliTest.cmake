# Runs vdsptool as a process: one conversion each way and the usage error.
# Invoked as: cmake -DVDSPTOOL=<path> -P CliTest.cmake

function(expect_run expected_status expected_output)
  execute_process(COMMAND ${VDSPTOOL} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "vdsptool ${ARGN}: status ${status}, expected ${expected_status}\n${output}${errors}")
  endif()
  if(NOT "${expected_output}" STREQUAL "" AND NOT output STREQUAL "${expected_output}\n")
    message(FATAL_ERROR "vdsptool ${ARGN}: printed '${output}', expected '${expected_output}'")
  endif()
  set(last_errors "${errors}" PARENT_SCOPE)
endfunction()

expect_run(0 "440.00 Hz" convert VConvertFrequency 440)
expect_run(0 "1.00000005 kHz" convert VConvertFrequency 1000 --type exact)
expect_run(0 "1/4 note" convert VConvertTimeBeat 0 --mode 1)
expect_run(0 "9.550747" parse VConvertFrequencyLog "1.5 kHz")
expect_run(0 "-1" parse VConvertTimeBeat "250 ms" --mode 1)
expect_run(0 "0.48" parse VConvertDoubleScaled "-6" --range -30 20)

expect_run(2 "" convert VConvertNoSuchThing 1)
if(NOT last_errors MATCHES "usage: vdsptool")
  message(FATAL_ERROR "no usage line for an unknown class: ${last_errors}")
endif()
expect_run(2 "" convert VConvertFrequency not-a-number)
expect_run(2 "" parse VConvertFrequency 1 --type sideways)
expect_run(2 "" convert VConvertAmp 1 --range 0 1)
expect_run(2 "" convert)
