# How test programs join the build and the test stages.
#
# Every test program goes through brontel_add_test_program and every other
# test (a tool run by a script) through brontel_add_test, so that:
#  - `brontel-tests` builds everything ctest runs (test programs, the tools
#    the script tests call, the generated content they read), and nothing
#    else: the sanitizer stages build this target, not the tools, benchmarks
#    and generators of `all`;
#  - a test whose label is in BRONTEL_THREADED_LABELS also gets the label
#    `threaded`, and its program joins `brontel-threaded-tests`: the
#    ThreadSanitizer stage builds that target and runs that label;
#  - a test labelled `optimised` needs the optimised build without
#    sanitizers (real hosts, the launcher end to end, the reference renders,
#    full-length runs the sanitizer builds shorten); the default stage of
#    `make test` builds only those test programs, with everything outside the
#    test folders (target brontel-default-stage), and runs only that label:
#    the AddressSanitizer stage runs every test, allocation counts included,
#    but those also labelled `optimised-only` (checks of the optimised
#    build's results that the default stage runs in full), which the
#    sanitizer builds neither register nor build;
#  - test programs share one precompiled header, unoptimised test code and
#    a non-PIE link, and ctest runs each one a shard at a time
#    (cmake/gtest-shard) while still reporting every case as a test.
# Libraries and test programs build in unity batches (the presets set
# CMAKE_UNITY_BUILD); a file whose file-local names clash with another file's
# of its target goes in brontel_unity_exclude, or better gets a unique or
# shared name. A test file keeps its own code in a namespace named after it.

include(GoogleTest)

# Labels of the programs whose tests run several threads. A new two-thread
# program adds its own label here to join the ThreadSanitizer stage.
set(BRONTEL_THREADED_LABELS foundation handover platform bindings lifecycle undo presets liveread inproc-mt
    standalone-mt audiounit-mt)

add_custom_target(brontel-tests)
add_custom_target(brontel-threaded-tests)
add_custom_target(brontel-optimised-tests)

# The labels of a test, with `threaded` added where one is in the list above.
function(_brontel_test_labels out)
  set(labels ${ARGN})
  foreach(label IN LISTS ARGN)
    if(label IN_LIST BRONTEL_THREADED_LABELS)
      list(APPEND labels threaded)
      break()
    endif()
  endforeach()
  set(${out} ${labels} PARENT_SCOPE)
endfunction()

# Marks targets as needed by tests with these labels.
function(_brontel_test_needs labels)
  add_dependencies(brontel-tests ${ARGN})
  if(threaded IN_LIST labels)
    add_dependencies(brontel-threaded-tests ${ARGN})
  endif()
  if(optimised IN_LIST labels)
    add_dependencies(brontel-optimised-tests ${ARGN})
  endif()
endfunction()

# How many processes run each test program (cmake/gtest-shard). 0 runs one
# process per test case, as gtest_discover_tests does by itself. Each shard
# pays the program's start and exit again: a machine with fewer than four
# cores gains nothing from more than two.
cmake_host_system_information(RESULT brontel_cores QUERY NUMBER_OF_LOGICAL_CORES)
if(brontel_cores LESS 4)
  set(brontel_default_shards 2)
else()
  set(brontel_default_shards 4)
endif()
set(BRONTEL_TEST_SHARDS ${brontel_default_shards} CACHE STRING "Shards per GoogleTest program; 0 for one process per test case")

# brontel_add_test_program(<target> <label> [LABELS <label>...] [RESOURCE_LOCK <name>]
#                          [TEST_PREFIX <prefix>])
# Registers a GoogleTest program: each of its test cases becomes a ctest test
# with these labels. With shards, the program runs once per shard (ctest
# tests <target>:shard-<i>) and each case's test reports its recorded outcome.
# RESOURCE_LOCK keeps the runs of programs that share something apart;
# x11-pointer (a program that maps windows on X and sends synthetic input)
# gives each shard an X server of its own instead. TEST_PREFIX goes before
# the name of each case's test (for a program sharing cases with another).
function(brontel_add_test_program target label)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "RESOURCE_LOCK;TEST_PREFIX" "LABELS")
  _brontel_test_labels(labels ${label} ${arg_LABELS})
  # A program that takes the X pointer's lock maps windows and draws on them
  # through cairo.
  if(arg_RESOURCE_LOCK STREQUAL "x11-pointer")
    brontel_test_target_settings(${target} CAIRO_ON_X)
  else()
    brontel_test_target_settings(${target})
  endif()
  if(BRONTEL_SANITIZER AND optimised-only IN_LIST labels)
    return()
  endif()
  # With shards, a program that draws on X runs each shard on an X server of
  # its own (cmake/gtest-shard) instead of waiting for the shared one.
  set(lock "")
  if(arg_RESOURCE_LOCK STREQUAL "x11-pointer" AND BRONTEL_TEST_SHARDS GREATER 0)
    set(lock ENVIRONMENT BRONTEL_OWN_DISPLAY=1)
  elseif(arg_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${arg_RESOURCE_LOCK})
  endif()
  if(BRONTEL_TEST_SHARDS GREATER 0)
    set(shard_script ${PROJECT_SOURCE_DIR}/cmake/gtest-shard)
    # Discovery and each case's test go through the script.
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${shard_script})
    math(EXPR last "${BRONTEL_TEST_SHARDS} - 1")
    foreach(index RANGE ${last})
      add_test(NAME ${target}:shard-${index}
               COMMAND ${shard_script} --run ${index} ${BRONTEL_TEST_SHARDS} $<TARGET_FILE:${target}>)
      set_tests_properties(${target}:shard-${index} PROPERTIES
                           LABELS "${labels}" FIXTURES_SETUP ${target}-cases ${lock}
                           # Long runs first, so the short ones fill the gaps.
                           COST 1000)
    endforeach()
    set(case_properties "FIXTURES_REQUIRED ${target}-cases")
  else()
    set(case_properties "")
    if(arg_RESOURCE_LOCK)
      set(case_properties "RESOURCE_LOCK \"${arg_RESOURCE_LOCK}\"")
    endif()
  endif()
  # A Windows program lists its cases when ctest starts, inside the test
  # stage (win32/wine-stage), whose Wine prefix, server and services are
  # already up: listed after each link instead, every program would start
  # Wine's server and services again in the build stage. Run outside a
  # stage, a listing waits for one of the build folder to end (win32/wine-run).
  set(discovery_timeout 60)
  set(discovery_mode POST_BUILD)
  if(label STREQUAL "win32")
    set(discovery_timeout 1800)
    set(discovery_mode PRE_TEST)
  endif()
  set(prefix "")
  if(arg_TEST_PREFIX)
    set(prefix TEST_PREFIX ${arg_TEST_PREFIX})
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT ${discovery_timeout} DISCOVERY_MODE ${discovery_mode} ${prefix})
  # The discovered cases get their properties here: gtest_discover_tests's
  # own PROPERTIES flattens a list value such as two labels. ctest reads this
  # file after the discovered list (<target>_TESTS).
  set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_case_properties.cmake)
  file(WRITE ${properties_file}
       "foreach(test IN LISTS ${target}_TESTS)\n"
       "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels}\" ${case_properties})\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
  _brontel_test_needs("${labels}" ${target})
endfunction()

# brontel_add_full_length_program(<target> <program> <label> <source>...)
# Some of <program>'s test files again, built with BRONTEL_FULL_LENGTH_RUNS
# (Nimvar/testsupport/RunLength.h): their long runs in full, where <program>
# runs the short forms. Labelled optimised and optimised-only, so the default
# stage builds and runs it and the sanitizer builds leave it out. Call it
# after registering <program>, in the same folder: it takes <program>'s
# include folders, definitions, libraries and dependencies. Its cases' tests
# are named full-length:<case>.
function(brontel_add_full_length_program target program label)
  if(BRONTEL_SANITIZER)
    return()
  endif()
  add_executable(${target} ${ARGN})
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS)
    get_target_property(value ${program} ${property})
    if(value)
      set_property(TARGET ${target} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  target_compile_definitions(${target} PRIVATE BRONTEL_FULL_LENGTH_RUNS=1)
  # brontel_test_target_settings adds the leak suppressions again.
  get_target_property(libraries ${program} LINK_LIBRARIES)
  list(FILTER libraries EXCLUDE REGEX "^BrontelLeakSuppressions")
  target_link_libraries(${target} PRIVATE ${libraries})
  get_target_property(dependencies ${program} MANUALLY_ADDED_DEPENDENCIES)
  if(dependencies)
    add_dependencies(${target} ${dependencies})
  endif()
  brontel_add_test_program(${target} ${label} LABELS optimised optimised-only TEST_PREFIX "full-length:")
endfunction()

# brontel_add_win32_test_program(<target> <library> [RESOURCE_LOCK <name>])
# The Windows build's test program of a library: the tests/win32/*.cpp of
# the current folder, labelled win32 and run under Wine (cmake/gtest-shard).
# Programs that show windows or send real input take the lock "wine-desktop":
# the stage's Wine desktop has one foreground window and one keyboard.
function(brontel_add_win32_test_program target library)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "RESOURCE_LOCK" "")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win32/*.cpp)
  if(sources)
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${library} GTest::gtest GTest::gtest_main)
    if(arg_RESOURCE_LOCK)
      brontel_add_test_program(${target} win32 RESOURCE_LOCK ${arg_RESOURCE_LOCK})
    else()
      brontel_add_test_program(${target} win32)
    endif()
  endif()
endfunction()

# brontel_add_test(NAME <name> LABELS <label>... [NEEDS <target>...]
#                  COMMAND <command>... [PROPERTIES <name> <value>...])
# A test that is not a GoogleTest program (a tool run directly or by a
# script); NEEDS names the targets it runs.
function(brontel_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME" "LABELS;NEEDS;COMMAND;PROPERTIES")
  _brontel_test_labels(labels ${arg_LABELS})
  add_test(NAME ${arg_NAME} COMMAND ${arg_COMMAND})
  set_tests_properties(${arg_NAME} PROPERTIES LABELS "${labels}" ${arg_PROPERTIES})
  if(arg_NEEDS)
    _brontel_test_needs("${labels}" ${arg_NEEDS})
  endif()
endfunction()

# Test code itself needs no optimisation and only line tables (enough for
# sanitizer reports and stepping): the libraries it links keep their build's
# level, and most of a test file's compile time goes into optimising and
# describing expanded assertion macros. -DBRONTEL_TEST_CODE_OPTIONS="-O0 -g"
# brings full debug information back for debugging a test.
set(BRONTEL_TEST_CODE_OPTIONS -O0 -g1 CACHE STRING "Compile options for the test programs' own sources")

# Under AddressSanitizer the test code itself is checked for memory errors but
# not for undefined behaviour: the libraries and tools under test keep every
# check, and UBSan's instrumentation of expanded assertion macros costs a
# third of the sanitizer build. ON checks the test code for it too.
option(BRONTEL_UBSAN_TEST_CODE "Check the test programs' own sources for undefined behaviour too" OFF)
if(BRONTEL_SANITIZER STREQUAL "address" AND NOT BRONTEL_UBSAN_TEST_CODE)
  list(APPEND BRONTEL_TEST_CODE_OPTIONS -fno-sanitize=undefined)
endif()
# The test code's memory accesses are checked through AddressSanitizer's
# check calls rather than inline checks: the same checks and reports, an
# eighth less compile time for unoptimised test files, and test code is not
# where the tests spend their time. The libraries keep the inline checks.
if(BRONTEL_SANITIZER STREQUAL "address" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND BRONTEL_TEST_CODE_OPTIONS --param=asan-instrumentation-with-call-threshold=0)
elseif(BRONTEL_SANITIZER STREQUAL "address" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND BRONTEL_TEST_CODE_OPTIONS "SHELL:-mllvm -asan-instrumentation-with-call-threshold=0")
endif()

# One precompiled header for every test program: GoogleTest and the standard
# headers most tests include are a third of a test file's compile time.
add_library(BrontelTestPch OBJECT ${CMAKE_CURRENT_LIST_DIR}/BrontelTestPch.cpp)
target_link_libraries(BrontelTestPch PRIVATE GTest::gtest)
target_compile_options(BrontelTestPch PRIVATE ${BRONTEL_TEST_CODE_OPTIONS})
set_target_properties(BrontelTestPch PROPERTIES POSITION_INDEPENDENT_CODE OFF UNITY_BUILD OFF BRONTEL_TEST_ONLY ON)
target_precompile_headers(BrontelTestPch PRIVATE
  <gtest/gtest.h> <algorithm> <atomic> <cmath> <cstring> <functional> <memory> <string> <thread> <vector>)

# Test files per unity batch: a sanitizer build compiles some sixty test
# programs, enough to keep two cores busy with batches of 16 (which cost a
# sixth to a third less CPU than batches of 8). 0 compiles each test file on
# its own (to find which file a clash comes from).
set(BRONTEL_TEST_UNITY_BATCH_SIZE 16 CACHE STRING "Test sources per unity batch of a test program; 0 for none")

# brontel_unity_exclude(<source>...)
# Keeps sources of the current folder's targets out of unity batches
# (CMAKE_UNITY_BUILD): those whose file-local names clash with another file's.
function(brontel_unity_exclude)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Test programs link with lld where it is installed (tools/install-deps
# installs it): a third of the default linker's time for the same program,
# and some sixty programs link in each stage. The shipped programs keep the
# default linker, which the release build's link-time optimisation needs.
find_program(BRONTEL_LLD ld.lld)
if(BRONTEL_LLD AND NOT BRONTEL_LTO)
  set(BRONTEL_TEST_LINK_OPTIONS -fuse-ld=lld)
else()
  set(BRONTEL_TEST_LINK_OPTIONS "")
endif()

# brontel_test_target_settings(<target> [CAIRO_ON_X])
# Build settings every test program shares. Each takes the project's leak
# suppressions and sanitizer options (Nimvar/testsupport/LeakSuppressions.h),
# with cairo's entry points wrapped for CAIRO_ON_X (a program that draws on
# X windows through cairo, whose kept memory those suppressions cover).
function(brontel_test_target_settings target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CAIRO_ON_X" "" "")
  set_target_properties(${target} PROPERTIES BRONTEL_TEST_ONLY ON)
  if(arg_CAIRO_ON_X)
    target_link_libraries(${target} PRIVATE BrontelLeakSuppressionsCairo)
  else()
    target_link_libraries(${target} PRIVATE BrontelLeakSuppressions)
  endif()
  target_compile_options(${target} PRIVATE ${BRONTEL_TEST_CODE_OPTIONS})
  # Test files build in unity batches like the libraries (CMAKE_UNITY_BUILD),
  # in batches of their own size; each file keeps its own code in a namespace
  # named after it, so that the fixtures and helpers of files sharing a batch
  # do not meet.
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  if(BRONTEL_TEST_UNITY_BATCH_SIZE GREATER 0)
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${BRONTEL_TEST_UNITY_BATCH_SIZE})
  else()
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  endif()
  # A unity batch includes its test files, so GCC takes each for a header and
  # flags every test class that derives from its file's anonymous-namespace
  # fixture; a test file is included into one translation unit only, so the
  # one-definition fault that warning guards against cannot arise.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  target_precompile_headers(${target} REUSE_FROM BrontelTestPch)
  # Not position-independent: a PIE test program spends most of its start-up
  # (paid once per test case) relocating the sanitizers' metadata.
  target_link_options(${target} PRIVATE -no-pie ${BRONTEL_TEST_LINK_OPTIONS})
endfunction()

# brontel_add_writer_target(<name> <program> <test> <comment>)
# A developer target, not in `all`: runs one disabled test of a test
# program, which writes committed files into the source tree from their
# table. A failed write fails the target.
function(brontel_add_writer_target name program test comment)
  add_custom_target(${name}
                    COMMAND $<TARGET_FILE:${program}> --gtest_also_run_disabled_tests --gtest_filter=${test}
                    DEPENDS ${program}
                    COMMENT "${comment}"
                    VERBATIM)
endfunction()

# brontel_add_default_stage_target()
# Called once every folder is added: brontel-default-stage builds what `all`
# builds outside the test folders (the instrument, the application, tools,
# content, benchmarks) and the test programs labelled `optimised`, leaving
# the other test programs to the sanitizer stages.
function(brontel_add_default_stage_target)
  add_custom_target(brontel-default-stage)
  add_dependencies(brontel-default-stage brontel-optimised-tests)
  _brontel_targets_in_all(targets ${PROJECT_SOURCE_DIR})
  if(targets)
    add_dependencies(brontel-default-stage ${targets})
  endif()
endfunction()

# The targets of `all` defined in <dir> and below, test-only targets and
# test folders left out.
function(_brontel_targets_in_all out dir)
  set(found "")
  get_property(excluded DIRECTORY ${dir} PROPERTY EXCLUDE_FROM_ALL)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${dir})
  if(NOT excluded AND NOT relative MATCHES "(^|/)tests(/|$)")
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      get_target_property(not_in_all ${target} EXCLUDE_FROM_ALL)
      get_target_property(test_only ${target} BRONTEL_TEST_ONLY)
      if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT not_in_all AND NOT test_only)
        list(APPEND found ${target})
      endif()
    endforeach()
  endif()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _brontel_targets_in_all(below ${subdir})
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
