include_guard(GLOBAL)

# brontel_generate_images(<target> <description> <folder>): a build target
# that draws the images of a description (see ImageDescription.h) into the
# folder with assetgen. The outputs are the "image" lines of the
# description that name their file outright without quotes, and a stamp
# that stands for the rest (foreach blocks, quoted names); editing the
# description reconfigures.
function(brontel_generate_images target description folder)
  file(STRINGS ${description} image_lines REGEX "^[ \t]*image[ \t]")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  set(outputs ${stamp})
  foreach(image_line IN LISTS image_lines)
    string(REGEX REPLACE "^[ \t]*image[ \t]+([^ \t]+).*$" "\\1" image_name "${image_line}")
    if(NOT image_name MATCHES "[\\$\"]")
      list(APPEND outputs ${folder}/${image_name})
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${description})
  # fontconfig's caches live as long as the process and look like leaks to
  # LeakSanitizer, and Pango's font-loading thread races inside the
  # uninstrumented fontconfig as ThreadSanitizer sees it: neither may fail a
  # sanitizer build here (the default build's tests check the images).
  add_custom_command(OUTPUT ${outputs}
                     COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=report_bugs=0 $<TARGET_FILE:assetgen>
                             ${description} ${folder}
                     COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
                     DEPENDS assetgen ${description}
                     COMMENT "Images of ${target}"
                     VERBATIM)
  add_custom_target(${target} DEPENDS ${outputs})
endfunction()
