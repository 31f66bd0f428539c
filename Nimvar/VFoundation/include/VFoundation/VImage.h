#pragma once
// A bitmap known by name (its file path). Images are shared through a named
// cache, so that every skin element naming the same file gets one image.
//
// The platform image (VImageRef) holds premultiplied ARGB32 pixels (one
// 0xAARRGGBB word per pixel in host byte order): on Linux a Cairo image
// surface, rows top to bottom; on Windows a GDI bitmap, a 32-bit DIB section
// with rows bottom to top for the images made here.

#include "VFoundation/VObject.h"

#include <atomic>
#include <cstdint>
#include <vector>

template <class T>
class VObjectArrayTmpl;

#ifdef _WIN32
struct HBITMAP__;
typedef HBITMAP__* VImageRef;
#else
typedef struct _cairo_surface cairo_surface_t;
typedef cairo_surface_t* VImageRef;
#endif

class VImage : public VObject
{
    V_DECLARE_CLASS(VImage)
public:
    VImage();
    ~VImage() override;
    VImage(const VImage&) = delete;
    VImage& operator=(const VImage&) = delete;

    static VImage* New();

    // A new reference to the image of that path: the cached one when the
    // cache holds it, else one decoded from the file by its extension ("tga",
    // "png", "jpg"/"jpeg", ignoring case); null when neither works.
    static VImage* ImageFromFile(const char* path);
    // ImageFromFile of the folder with the name appended; null when either is null.
    static VImage* ImageFromPath(const char* folder, const char* fileName);
    // A new image read from the module's image resources (see
    // LoadTargaResource); null, with a line on standard error, when that fails.
    static VImage* ImageFromTargaResource(const char* name);
    static VImage* ImageFromTargaResource(const VString& name);

    // Reads the Targa file of that name from the module's resource folder:
    // <machine application support>/<maker>/<module>/Resources for the bundle
    // identifier com.<maker>.<module>, else the default image-resource folder.
    bool LoadTargaResource(const char* name);

    // Takes ownership of the platform image and takes the size from it; the
    // previous one is released. Null drops the image: on Linux the size
    // becomes 0, on Windows it stays.
    void SetImageRef(VImageRef imageRef);
    // The platform image (no reference passes), or null.
    VImageRef GetImageRef() const { return m_pImageRef; }

    // The cache key; null sets the empty name.
    void SetName(const char* name);
    // The empty string when no name was set.
    const VString& GetName() const;
    bool HasTransparency() const { return m_bTransparency; }
    void SetTransparency(bool transparency) { m_bTransparency = transparency; }
    // True when every pixel has full alpha, whatever HasTransparency says
    // (decoded PNG and JPEG files always say they have it); false without
    // a platform image. Worked out once for each platform image.
    bool HasOnlyOpaquePixels() const;
    int32_t Width() const { return m_liWidth; }
    int32_t Height() const { return m_liHeight; }

    // On makes the cache (when missing); off releases it and its images.
    static void SetCacheEnabled(bool enabled);
    static bool IsCacheEnabled();
    // The cached image of exactly that name (no reference passed), or null
    // when it is not loaded or there is no cache.
    static VImage* FindImageInCacheWithName(const char* name);
    // False without a cache; keeps the first image cached under a name.
    static bool AddNamedImageToCache(const char* name, VImage* image);

    // The folder that image names which are not full paths are taken from.
    static const VString& DefaultImageResourcePath();
    static void SetDefaultImageResourcePath(const char* path);

    // The module's identifier, com.<maker>.<module>, which locates its
    // resource folder; null forgets it.
    static void SetBundleIdentifier(const char* identifier);
    // The folder LoadTargaResource reads from.
    static VString ResourceFolder();

    // The image drawn into a new ARGB32 bitmap of the platform image's size,
    // as host-order premultiplied words: rows top to bottom, or bottom to
    // top with bottomUp. False when there is no platform image or no bitmap.
    bool CopyARGBPixels(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height, bool bottomUp = false) const;

    // Frees a pixel buffer made by the Targa reader once its surface is gone.
    static void ReleaseImageData(void* data);
    // Hands a pixel buffer of width x height host-order ARGB32 words (rows top
    // to bottom) to a new platform image, which owns or copies it: the buffer
    // is freed through ReleaseImageData in every case. Null on failure (on
    // Windows also for an empty image, which no DIB section can hold).
    static VImageRef SurfaceFromPixelBuffer(uint32_t* pixels, int32_t width, int32_t height);
#ifdef _WIN32
    // The 32-bit value stored for a pixel of a 24- or 32-bit DIB section, rows
    // counted from the start of its memory (the bottom row of a bottom-up
    // bitmap first); the low 24 bits for a 24-bit one. 0 outside the image,
    // without a bitmap, or for any other kind of bitmap.
    uint32_t GetPixelValue(int column, int row) const;
#endif

protected:
    explicit VImage(VClass* pClass);

    VImageRef m_pImageRef = nullptr;
    VString* m_pName = nullptr;
    bool m_bTransparency = false;
    int32_t m_liWidth = 0;
    int32_t m_liHeight = 0;
    // -1 until HasOnlyOpaquePixels has looked, then 0 or 1.
    mutable std::atomic<int8_t> m_opaquePixels{-1};

    static bool ms_cacheEnabled;
    static VObjectArrayTmpl<VImage>* ms_imageCache;
    static VObjectArrayTmpl<VString>* ms_imageNames;
    static VString* ms_defaultImageResourcePath;
    static VString* ms_bundleIdentifier;
};
