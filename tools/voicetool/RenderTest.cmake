# Renders a filter's impulse response and a mono source, reads both back and
# checks their layout; a bad argument must give the usage error (exit 2).
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run_expect expected_code)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL expected_code)
    message(FATAL_ERROR "'${ARGN}' exited with ${code}, expected ${expected_code}\n${out}\n${err}")
  endif()
endfunction()

# 0.25 s at 48 kHz: 12000 stereo frames.
run_expect(0 ${VOICETOOL} svf cutoff=0.6 resonance=0.5 mode=0 --signal impulse --rate 48000 --seconds 0.25
           ${WORK_DIR}/svf.wav)
run_expect(0 ${WAVCHECK} ${WORK_DIR}/svf.wav 2 48000 12000)

run_expect(0 ${VOICETOOL} sh101 cutoff=0.4 --signal impulse --seconds 0.1 ${WORK_DIR}/sh101.wav)
run_expect(0 ${WAVCHECK} ${WORK_DIR}/sh101.wav 2 44100 4410)

# A signal block reads a file: the filter's output goes through the drive.
run_expect(0 ${VOICETOOL} distortion drive=0.7 mode=0.5 --input ${WORK_DIR}/svf.wav ${WORK_DIR}/drive.wav)
run_expect(0 ${WAVCHECK} ${WORK_DIR}/drive.wav 2 48000 12000)

run_expect(0 ${VOICETOOL} envelope decay=0.3 --seconds 0.5 ${WORK_DIR}/env.wav)
run_expect(0 ${WAVCHECK} ${WORK_DIR}/env.wav 1 44100 22050)

run_expect(2 ${VOICETOOL} nosuchblock ${WORK_DIR}/bad.wav)
run_expect(2 ${VOICETOOL} svf nosuchparam=1 ${WORK_DIR}/bad.wav)
run_expect(2 ${VOICETOOL} svf cutoff=abc ${WORK_DIR}/bad.wav)
run_expect(2 ${VOICETOOL} svf --signal sine ${WORK_DIR}/bad.wav)
run_expect(2 ${VOICETOOL} lfo --signal noise ${WORK_DIR}/bad.wav)
run_expect(2 ${VOICETOOL} svf --rate 0 ${WORK_DIR}/bad.wav)
run_expect(2 ${VOICETOOL} svf)
run_expect(2 ${VOICETOOL})
if(EXISTS ${WORK_DIR}/bad.wav)
  message(FATAL_ERROR "a failed call wrote its output")
endif()
