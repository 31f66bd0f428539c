# Runs platformtool as a process: the host report, the same report in a
# decimal-comma environment, and the usage errors.
# Invoked as: cmake -DPLATFORMTOOL=<path> -P CliTest.cmake

function(expect_status expected_status)
  execute_process(COMMAND ${PLATFORMTOOL} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "platformtool ${ARGN}: status ${status}, expected ${expected_status}\n${output}${errors}")
  endif()
  set(last_output "${output}" PARENT_SCOPE)
  set(last_errors "${errors}" PARENT_SCOPE)
endfunction()

function(expect_report output)
  foreach(pattern "^\nDetecting host architecture:\n"
                  "\nHostName:           [^\n]+\n"
                  "\nUserName:           [^\n]+\n"
                  "\nByte order:         (Little|Big)-endian\n"
                  "\nPhysical Memory:    [0-9]+\\.[0-9][0-9][0-9] (TB|GB|MB|kB)\n"
                  "\nCPU speed:          [0-9]+\\.[0-9][0-9][0-9] MHz\n"
                  "\nNumber of CPUs:     [1-9][0-9]*\n"
                  "\nOperating system:   Linux\n"
                  "\nOS major version:   [1-9][0-9]*\n"
                  "\n   minor version:   [0-9]+\n\n$")
    if(NOT output MATCHES "${pattern}")
      message(FATAL_ERROR "platformtool hostinfo: no match for '${pattern}' in\n${output}")
    endif()
  endforeach()
endfunction()

expect_status(0 hostinfo)
expect_report("${last_output}")
set(plain_report "${last_output}")

# The environment's locale changes no number.
set(ENV{LC_ALL} de_DE.UTF-8)
expect_status(0 hostinfo)
unset(ENV{LC_ALL})
expect_report("${last_output}")
# The clock may be the current one, which changes from run to run.
string(REGEX REPLACE "CPU speed:[^\n]*" "" plain_report "${plain_report}")
string(REGEX REPLACE "CPU speed:[^\n]*" "" comma_report "${last_output}")
if(NOT comma_report STREQUAL plain_report)
  message(FATAL_ERROR "platformtool hostinfo differs under de_DE.UTF-8:\n${last_output}")
endif()

expect_status(2)
if(NOT last_errors MATCHES "usage: platformtool hostinfo")
  message(FATAL_ERROR "no usage without a subcommand: ${last_errors}")
endif()
expect_status(2 sideways)
if(NOT last_errors MATCHES "platformtool: unknown subcommand\nusage: ")
  message(FATAL_ERROR "no usage for an unknown subcommand: ${last_errors}")
endif()
expect_status(2 hostinfo --verbose)
