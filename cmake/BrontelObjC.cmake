# Objective-C++ sources (.mm): the Audio Unit view objects, written against
# Cocoa, compile on Linux against GNUstep's Foundation and AppKit with
# gobjc++. They build as C++ sources switched to Objective-C++, so that the
# project's C++ settings (standard, warnings, sanitizers) apply to them too;
# they stay out of unity batches and precompiled headers, which are C++.

find_program(BRONTEL_GNUSTEP_CONFIG gnustep-config REQUIRED)
execute_process(COMMAND ${BRONTEL_GNUSTEP_CONFIG} --objc-flags
                OUTPUT_VARIABLE brontel_gnustep_flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(brontel_gnustep_flags UNIX_COMMAND "${brontel_gnustep_flags}")
# gnustep-config's code-generation options and definitions; its headers as
# system headers (GCC would otherwise warn inside them), its dependency,
# warning and optimisation options left to the build.
set(BRONTEL_OBJCXX_OPTIONS -x objective-c++)
foreach(flag IN LISTS brontel_gnustep_flags)
  if(flag MATCHES "^-I(.+)$")
    if(IS_DIRECTORY "${CMAKE_MATCH_1}" AND NOT CMAKE_MATCH_1 STREQUAL ".")
      list(APPEND BRONTEL_OBJCXX_OPTIONS -isystem ${CMAKE_MATCH_1})
    endif()
  elseif(flag MATCHES "^-D" OR flag MATCHES "^-f")
    list(APPEND BRONTEL_OBJCXX_OPTIONS ${flag})
  endif()
endforeach()

# clang compiles them for the GNU runtime that Debian's GNUstep is built on,
# whose headers (objc/objc.h) come with GCC, not with clang: searched last,
# so that clang keeps its own builtin headers.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                  OUTPUT_VARIABLE brontel_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  get_filename_component(brontel_gcc_include "${brontel_libgcc}" DIRECTORY)
  set(brontel_gcc_include "${brontel_gcc_include}/include")
  if(NOT EXISTS "${brontel_gcc_include}/objc/objc.h")
    message(FATAL_ERROR "The GNU Objective-C runtime's headers are not in ${brontel_gcc_include} (gobjc++)")
  endif()
  list(APPEND BRONTEL_OBJCXX_OPTIONS -fobjc-runtime=gcc -idirafter ${brontel_gcc_include})
endif()

# brontel_objcxx_sources(<target> <source>...)
# Adds Objective-C++ sources to a target of the calling folder.
function(brontel_objcxx_sources target)
  target_sources(${target} PRIVATE ${ARGN})
  set_source_files_properties(${ARGN} PROPERTIES
                              LANGUAGE CXX
                              COMPILE_OPTIONS "${BRONTEL_OBJCXX_OPTIONS}"
                              SKIP_UNITY_BUILD_INCLUSION ON
                              SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# The Objective-C runtime alone (message sends), and AppKit with Foundation.
if(NOT TARGET BrontelObjCRuntime)
  add_library(BrontelObjCRuntime INTERFACE)
  target_link_libraries(BrontelObjCRuntime INTERFACE objc)
  add_library(BrontelGNUstepGui INTERFACE)
  target_link_libraries(BrontelGNUstepGui INTERFACE gnustep-gui gnustep-base objc)
endif()
