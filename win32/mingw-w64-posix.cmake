# Cross-compiles for 64-bit Windows with mingw-w64 (cmake --toolchain or
# -DCMAKE_TOOLCHAIN_FILE=win32/mingw-w64-posix.cmake).
#
# The -posix compilers, since the win32-threads ones have no std::thread,
# std::mutex or std::condition_variable. The runtime libraries are linked
# statically so that the modules and test programs run with no mingw DLLs
# beside them (Wine's prefix has none).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRONTEL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRONTEL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRONTEL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${BRONTEL_MINGW_PREFIX}-windres)
set(CMAKE_AR ${BRONTEL_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${BRONTEL_MINGW_PREFIX}-ranlib CACHE FILEPATH "")

# Headers and libraries come from the mingw sysroot only; programs (code
# generators, pkg-config) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${BRONTEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config would answer with the build machine's Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${BRONTEL_MINGW_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# M_PI and the other constants of <cmath> are extensions that mingw's headers
# declare only on request.
add_compile_definitions(_USE_MATH_DEFINES)

# winpthread (behind std::thread) is linked whole and static, ahead of the
# default libraries that would otherwise pull in its DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static-libgcc -static-libstdc++ -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")
