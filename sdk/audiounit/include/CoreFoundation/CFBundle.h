#pragma once
// Bundles: a bundle object for a folder URL.

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFURL.h>

CF_EXTERN_C_BEGIN

typedef struct __CFBundle* CFBundleRef;

CFTypeID CFBundleGetTypeID(void);
// A bundle for the folder the URL names; NULL for a NULL URL. The stand-in
// does not look at the file system.
CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);
// A new reference to the bundle's folder URL.
CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);

CF_EXTERN_C_END
