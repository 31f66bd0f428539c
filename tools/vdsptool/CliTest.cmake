# Runs vdsptool as a process: conversions each way, the catalogue, a module's
# ports, renders through the effect-slot host, and the usage errors.
# Invoked as: cmake -DVDSPTOOL=<path> -DWORKDIR=<scratch folder> -P CliTest.cmake

function(expect_run expected_status expected_output)
  execute_process(COMMAND ${VDSPTOOL} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "vdsptool ${ARGN}: status ${status}, expected ${expected_status}\n${output}${errors}")
  endif()
  if(NOT "${expected_output}" STREQUAL "" AND NOT output STREQUAL "${expected_output}\n")
    message(FATAL_ERROR "vdsptool ${ARGN}: printed '${output}', expected '${expected_output}'")
  endif()
  set(last_output "${output}" PARENT_SCOPE)
  set(last_errors "${errors}" PARENT_SCOPE)
endfunction()

# Runs vdsptool expecting status 0 and every pattern to match its output.
function(expect_lines)
  cmake_parse_arguments(ARG "" "" "ARGS;PATTERNS" ${ARGN})
  execute_process(COMMAND ${VDSPTOOL} ${ARG_ARGS}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "vdsptool ${ARG_ARGS}: status ${status}\n${output}${errors}")
  endif()
  foreach(pattern IN LISTS ARG_PATTERNS)
    if(NOT output MATCHES "${pattern}")
      message(FATAL_ERROR "vdsptool ${ARG_ARGS}: no match for '${pattern}' in\n${output}")
    endif()
  endforeach()
  set(last_output "${output}" PARENT_SCOPE)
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
expect_run(2 "" sideways)

# The catalogue: 28 types, the built ones with their port counts.
expect_lines(ARGS effects
             PATTERNS "\n   1  Gain +Gain +VAmpM +1, 1, 1, 0\n"
                      "\n   2  Width +Stereo Width +VStereoMixer +2, 2, 2, 0\n"
                      "\n   4  DJ EQ +DJ EQ +VEQSSLESeriesS +[^\n]+\n"
                      "\n  28  Tin Can +Tin Can Verb +VReverbS +[^\n]+\n$")
string(REGEX MATCHALL "\n" lines "${last_output}")
list(LENGTH lines line_count)
if(NOT line_count EQUAL 29)
  message(FATAL_ERROR "vdsptool effects: ${line_count} lines, expected a heading and 28 types")
endif()

# A module's ports with values, ranges and texts.
expect_lines(ARGS ports --type 1
             PATTERNS "^1 Gain: VAmpM \"Orvandel/Mixer/A-Amp\"\n"
                      "control_in 0 \"Amp\" value [^\n]*\"0.0 dB\"[^\n]*\\(\"-oo dB\" .. \"36.0 dB\"\\) VConvertAmpLog\n"
                      "audio_in 0 \"In\"\n"
                      "audio_out 0 \"Out\"\n")
expect_lines(ARGS ports --type 2
             PATTERNS "control_in 1 \"Width\" value 1 "
                      "audio_out 1 \"Out2\"\n")
expect_run(2 "" ports --type 29)
expect_run(2 "" ports)

# One render through the effect-slot host: the gain module at -6 dB halves the signal.
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
expect_run(0 "" tone "${WORKDIR}/tone.wav" --rate 48000 --seconds 0.5 --level -12)
expect_lines(ARGS render --type 1 --block 64 --set "Amp=-6 dB" "${WORKDIR}/tone.wav" "${WORKDIR}/half.wav"
             PATTERNS "^Amp = -6.0 dB\n"
                      "VAmpM: 24000 frames at 48000 Hz in blocks of 64\n"
                      "level in: -15.0 dB -15.0 dB, out: -21.0 dB -21.0 dB\n"
                      "gain: -6.0 dB -6.0 dB\n")
if(NOT EXISTS "${WORKDIR}/half.wav")
  message(FATAL_ERROR "vdsptool render wrote no output file")
endif()
# The rendered file reads back as input.
expect_lines(ARGS render --type 2 --set Width=0 "${WORKDIR}/half.wav" "${WORKDIR}/mono.wav"
             PATTERNS "VStereoMixer: 24000 frames at 48000 Hz in blocks of 128\n")
expect_run(2 "" render --type 2 --set Nope=1 "${WORKDIR}/tone.wav" "${WORKDIR}/x.wav")
expect_run(2 "" render --type 1 "${WORKDIR}/tone.wav")
expect_run(1 "" render --type 1 "${WORKDIR}/missing.wav" "${WORKDIR}/x.wav")
# Every effect type renders through the effect-slot host with finite levels.
foreach(type RANGE 1 28)
  file(REMOVE "${WORKDIR}/type.wav")
  expect_lines(ARGS render --type ${type} --block 64 "${WORKDIR}/tone.wav" "${WORKDIR}/type.wav"
               PATTERNS ": 24000 frames at 48000 Hz in blocks of 64\n"
                        "level in: -15.0 dB -15.0 dB, out: [^\n]*dB\n")
  if(last_output MATCHES "nan|inf" OR NOT EXISTS "${WORKDIR}/type.wav")
    message(FATAL_ERROR "vdsptool render --type ${type}:\n${last_output}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORKDIR}")
