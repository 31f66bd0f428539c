#pragma once
// The link editor's symbols for the header of the image being linked: a
// bundle's code takes the address of _mh_bundle_header to find itself.

#include <mach-o/loader.h>

#ifdef __cplusplus
extern "C" {
#endif

// 64-bit images carry the 64-bit header: compare its address with
// _dyld_get_image_header's through a cast to const struct mach_header*.
extern const struct mach_header_64 _mh_bundle_header;
extern const struct mach_header_64 _mh_dylib_header;
extern const struct mach_header_64 _mh_execute_header;

#ifdef __cplusplus
}
#endif
