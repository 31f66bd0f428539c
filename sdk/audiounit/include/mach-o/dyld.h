#pragma once
// The dynamic loader's list of loaded images. Index 0 is the main program.

#include <stdint.h>
#include <mach-o/loader.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t _dyld_image_count(void);
// NULL for an index out of range.
const struct mach_header* _dyld_get_image_header(uint32_t image_index);
// NULL for an index out of range or an image without a path.
const char* _dyld_get_image_name(uint32_t image_index);
intptr_t _dyld_get_image_vmaddr_slide(uint32_t image_index);

#ifdef __cplusplus
}
#endif
