// The off-screen rendering on a Cairo image surface. Cairo needs no colour
// space (its image surfaces are sRGB), and the finished image is a second
// surface over the same memory, which frees it when destroyed; the failure
// texts name the steps they stand for.

#include "VCtrl/OffscreenGraphicsContext.h"

#include "VCtrl/Ctrl.h"
#include "VCtrl/linux/CairoCanvas.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VImageIO.h"

#include <cairo.h>

#include <cstdint>
#include <cstdlib>

namespace VCtrl {

V_DEFINE_CLASS(OffscreenGraphicsContext, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(OffscreenGraphicsContext)

namespace {

cairo_user_data_key_t s_pixelMemoryKey;

} // namespace

OffscreenGraphicsContext::OffscreenGraphicsContext() : VObject(TheClass()) {}

OffscreenGraphicsContext::~OffscreenGraphicsContext()
{
    StopDrawing();
    if (m_pImage != nullptr)
        m_pImage->Release();
}

int OffscreenGraphicsContext::RowLengthForWidth(int width)
{
    return (width * 4 + 15) & ~15;
}

void OffscreenGraphicsContext::ReleaseBitmapContextImageData(void* data)
{
    std::free(data);
}

bool OffscreenGraphicsContext::Fail(const char* error)
{
    m_error = error;
    m_bFailed = true;
    return false;
}

void OffscreenGraphicsContext::ReleaseBitmap(bool freePixels)
{
    if (m_pDrawingContext != nullptr) {
        m_pDrawingContext->OffscreenUninitialize();
        m_pDrawingContext->Release();
        m_pDrawingContext = nullptr;
    }
    delete m_pCanvas;
    m_pCanvas = nullptr;
    if (m_pBitmap != nullptr)
        cairo_surface_destroy(m_pBitmap);
    m_pBitmap = nullptr;
    if (freePixels)
        ReleaseBitmapContextImageData(m_pPixels);
    m_pPixels = nullptr;
}

bool OffscreenGraphicsContext::StartDrawing(int width, int height, int x, int y)
{
    // One rendering at a time: the one in progress is left alone.
    if (m_bDrawing)
        return false;
    m_width = width;
    m_height = height;
    // Cairo cannot make bitmaps of these sides; nothing is allocated for them.
    if (width < 1 || height < 1 || width > VFoundation::kMaxImageSide || height > VFoundation::kMaxImageSide)
        return Fail("CGBitmapContextCreate failed");

    // Beyond the largest image the library takes, memory is not asked for.
    m_rowLength = RowLengthForWidth(width);
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > VFoundation::kMaxImagePixels)
        return Fail("calloc failed");
    m_pPixels = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(m_rowLength) * height, 1));
    if (m_pPixels == nullptr)
        return Fail("calloc failed");

    m_pBitmap = cairo_image_surface_create_for_data(m_pPixels, CAIRO_FORMAT_ARGB32, width, height, m_rowLength);
    if (cairo_surface_status(m_pBitmap) != CAIRO_STATUS_SUCCESS) {
        ReleaseBitmap(true);
        return Fail("CGBitmapContextCreate failed");
    }
    m_pCanvas = new CairoCanvas(m_pBitmap);
    cairo_t* context = m_pCanvas->Context();
    cairo_save(context);
    cairo_set_operator(context, CAIRO_OPERATOR_CLEAR);
    cairo_paint(context);
    cairo_restore(context);

    m_pDrawingContext = new GraphicsContext();
    m_pDrawingContext->SetContextSize(SSize(width, height));
    m_pDrawingContext->OffscreenInitialize(m_pCanvas);
    m_pDrawingContext->SetUpdateRectAbsolute(SRect(x, y, width, height));
    m_pDrawingContext->SetVisibleRect(SRect(0, 0, width, height));
    m_pDrawingContext->SetFont(Ctrl::GetDefaultFont());
    m_bDrawing = true;
    return true;
}

bool OffscreenGraphicsContext::StopDrawing()
{
    if (!m_bDrawing)
        return true;
    m_bDrawing = false;

    // Everything drawn lands in the memory before the image takes it over.
    m_pDrawingContext->OffscreenUninitialize();
    cairo_surface_flush(m_pBitmap);
    if (cairo_image_surface_get_data(m_pBitmap) == nullptr) {
        ReleaseBitmap(true);
        return Fail("CGBitmapContextGetData failed");
    }
    cairo_surface_t* image =
        cairo_image_surface_create_for_data(m_pPixels, CAIRO_FORMAT_ARGB32, m_width, m_height, m_rowLength);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        ReleaseBitmap(true);
        return Fail("CGImageCreate failed");
    }
    if (cairo_surface_set_user_data(image, &s_pixelMemoryKey, m_pPixels, &ReleaseBitmapContextImageData) !=
        CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        ReleaseBitmap(true);
        return Fail("CGDataProviderCreateWithData failed");
    }
    ReleaseBitmap(false);

    if (m_pImage != nullptr)
        m_pImage->Release();
    m_pImage = VImage::New();
    m_pImage->SetImageRef(image);
    m_pImage->SetTransparency(true);
    return true;
}

void OffscreenGraphicsContext::DrawImageUsingHighQualityResizing(VImage* image, const SPoint& position,
                                                                 const SSize& size)
{
    if (!m_bDrawing || image == nullptr)
        return;
    const ImageInterpolation remembered = m_pCanvas->GetImageInterpolation();
    m_pCanvas->SetImageInterpolation(ImageInterpolation::High);
    m_pDrawingContext->DrawImageWithAlpha(image, position.m_x, position.m_y, size.m_width, size.m_height, 0, 0,
                                          image->Width(), image->Height(), 1.0f);
    m_pCanvas->SetImageInterpolation(remembered);
}

} // namespace VCtrl
