# Brontel_64.dll: the plug-in module on Windows, built beside the factory
# content (Orvandel/Brontel/) at the top of the build folder, as Brontel.so
# is on Linux. It exports the VST entry under both its names and the
# standalone application's three entries, which the launcher Brontel_64.exe
# calls (Brontel_64.def), and needs no DLL but the system's.
enable_language(RC)

# The VST entry and the guard around the instrument's audio entries, shared
# with the tests that fault inside them.
add_library(BrontelVstEntryWin32 STATIC win32/BrontelVstEntryWin32.cpp)
target_include_directories(BrontelVstEntryWin32 PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/win32)
target_link_libraries(BrontelVstEntryWin32 PUBLIC Tvk)

# The version resource: the product's version, language neutral (see the .rc).
configure_file(win32/Brontel_64.rc.in ${CMAKE_CURRENT_BINARY_DIR}/Brontel_64.rc @ONLY)

add_library(Brontel64 MODULE win32/BrontelModuleWin32.cpp win32/BrontelExportsWin32.cpp
            ${CMAKE_CURRENT_BINARY_DIR}/Brontel_64.rc)
# The standalone host's objects come first, so that what they need of the
# others follows them; PortAudio and PortMidi are mapped from the DLLs beside
# the module when the standalone host first calls them.
target_link_libraries(Brontel64 PRIVATE StandaloneDeviceLibraries Standalone BrontelVstEntryWin32 VstWrapper Tvk
                      VControls VApplication VDSP VMusic VAudio VFoundation BrontelVst2Effect)
set_target_properties(Brontel64 PROPERTIES
  PREFIX ""
  OUTPUT_NAME Brontel_64
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win32/Brontel_64.def)
# Only the entries the definition file names are exported.
target_link_options(Brontel64 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/win32/Brontel_64.def -Wl,--no-undefined)
add_dependencies(Brontel64 BrontelFactoryContent)

add_subdirectory(tests/win32)
