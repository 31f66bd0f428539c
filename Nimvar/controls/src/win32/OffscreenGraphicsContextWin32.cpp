// The off-screen rendering on a GDI+ bitmap. The drawing context draws
// through the device context GDI+ lends for the bitmap (GDI+ marks what GDI
// draws there opaque when it is given back); the finished bitmap becomes a
// GDI bitmap over transparent black. Each rendering starts GDI+ for itself.

#include "win32/GdiSupport.h"

#include "VCtrl/Ctrl.h"
#include "VCtrl/OffscreenGraphicsContext.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VImageIO.h"

#include <cstdint>
#include <vector>

namespace VCtrl {

using namespace Gdiplus::DllExports;

V_DEFINE_CLASS(OffscreenGraphicsContext, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(OffscreenGraphicsContext)

namespace {

// One value for the whole process, not one per context, and read without a lock. While it is None,
// no step is made to fail.
OffscreenGraphicsContext::Step s_failingStep = OffscreenGraphicsContext::Step::None;

// Stands to the left of || before the real GDI+ call, so a forced failure skips that call and
// leaves its output untouched, with nothing extra to release.
bool Fails(OffscreenGraphicsContext::Step step)
{
    return s_failingStep == step;
}

Gdiplus::GpBitmap* BitmapOf(void* bitmap)
{
    return static_cast<Gdiplus::GpBitmap*>(bitmap);
}

Gdiplus::GpGraphics* GraphicsOf(void* graphics)
{
    return static_cast<Gdiplus::GpGraphics*>(graphics);
}

} // namespace

// Hands back the earlier setting so that a test can restore it afterwards.
OffscreenGraphicsContext::Step OffscreenGraphicsContext::SetFailingStepForTesting(Step step)
{
    const Step previous = s_failingStep;
    s_failingStep = step;
    return previous;
}

OffscreenGraphicsContext::OffscreenGraphicsContext() : VObject(TheClass()) {}

OffscreenGraphicsContext::~OffscreenGraphicsContext()
{
    StopDrawing();
    // A failed StopDrawing leaves its GDI+ objects to this point.
    ReturnDeviceContext();
    ReleaseGdiplus();
    if (m_pImage != nullptr)
        m_pImage->Release();
}

// Returns false so that a step can record its error and leave in one statement. GDI+ objects
// already made stay in the members until the next StartDrawing or the destructor releases them.
bool OffscreenGraphicsContext::Fail(const char* error)
{
    m_error = error;
    m_bFailed = true;
    return false;
}

// Shows failure only by leaving m_pDrawingContext null, which StartDrawing checks. While the
// device context is lent, GDI+ refuses other work on the same graphics, so drawing through GDI+
// needs ReturnDeviceContext first.
void OffscreenGraphicsContext::BorrowDeviceContext()
{
    HDC dc = nullptr;
    if (GdipGetDC(GraphicsOf(m_pGraphics), &dc) != Gdiplus::Ok || dc == nullptr)
        return;
    m_hLentDC = dc;
    m_pDrawingContext = new GraphicsContext(nullptr, dc);
}

void OffscreenGraphicsContext::ReturnDeviceContext()
{
    // The drawing context goes first, while the device context it draws through is still valid.
    if (m_pDrawingContext != nullptr) {
        m_pDrawingContext->Uninitialize();
        m_pDrawingContext->Release();
        m_pDrawingContext = nullptr;
    }
    if (m_hLentDC != nullptr) {
        GdipReleaseDC(GraphicsOf(m_pGraphics), static_cast<HDC>(m_hLentDC));
        m_hLentDC = nullptr;
    }
}

// The graphics goes before the bitmap it draws on, and both before the shutdown, after which no
// GDI+ object may be used. The cleared members make a second call do nothing.
void OffscreenGraphicsContext::ReleaseGdiplus()
{
    if (m_pGraphics != nullptr)
        GdipDeleteGraphics(GraphicsOf(m_pGraphics));
    m_pGraphics = nullptr;
    if (m_pBitmap != nullptr)
        GdipDisposeImage(BitmapOf(m_pBitmap));
    m_pBitmap = nullptr;
    if (m_gdiplusToken != 0)
        Gdiplus::GdiplusShutdown(m_gdiplusToken);
    m_gdiplusToken = 0;
}

bool OffscreenGraphicsContext::StartDrawing(int width, int height, int x, int y)
{
    // One rendering at a time: the one in progress is left alone.
    if (m_bDrawing)
        return false;
    // What a failed rendering left behind goes first.
    ReturnDeviceContext();
    ReleaseGdiplus();
    m_width = width;
    m_height = height;

    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Fails(Step::GdiplusStartup) || Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        return Fail("GdiplusStartup failed");
    // Stored at once, so that a failure in a later step still has its startup matched by the
    // shutdown in ReleaseGdiplus.
    m_gdiplusToken = token;

    // Beyond the largest image the library takes, no bitmap is asked for.
    if (width < 1 || height < 1 || width > VFoundation::kMaxImageSide || height > VFoundation::kMaxImageSide ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > VFoundation::kMaxImagePixels)
        return Fail("Gdiplus::Bitmap failed");
    Gdiplus::GpBitmap* bitmap = nullptr;
    // Stride 0 with a null pixel pointer makes GDI+ allocate the pixels itself.
    if (Fails(Step::Bitmap) ||
        GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppARGB, nullptr, &bitmap) != Gdiplus::Ok ||
        bitmap == nullptr)
        return Fail("Gdiplus::Bitmap failed");
    m_pBitmap = bitmap;

    Gdiplus::GpGraphics* graphics = nullptr;
    if (Fails(Step::Graphics) || GdipGetImageGraphicsContext(bitmap, &graphics) != Gdiplus::Ok || graphics == nullptr)
        return Fail("Gdiplus::Graphics::FromImage failed");
    m_pGraphics = graphics;
    // Colour 0 has alpha 0, so the bitmap starts fully transparent. This has to happen before the
    // device context is lent.
    GdipGraphicsClear(graphics, 0);

    BorrowDeviceContext();
    if (m_pDrawingContext == nullptr)
        return Fail("Gdiplus::Graphics::FromImage failed");
    m_bDrawing = true;
    m_pDrawingContext->SetUpdateRectAbsolute(SRect(x, y, width, height));
    m_pDrawingContext->SetVisibleRect(SRect(0, 0, width, height));
    if (Ctrl::GetDefaultFont() != nullptr)
        m_pDrawingContext->SetFont(Ctrl::GetDefaultFont());
    return true;
}

bool OffscreenGraphicsContext::StopDrawing()
{
    if (!m_bDrawing)
        return true;
    // Cleared before anything can fail: after a failed conversion StartDrawing is possible again,
    // while a second StopDrawing returns true without another try.
    m_bDrawing = false;
    if (m_pBitmap == nullptr || m_pGraphics == nullptr)
        return false;

    ReturnDeviceContext();
    HBITMAP result = nullptr;
    // The GDI bitmap is a separate copy, so it outlives the GDI+ bitmap and the shutdown in
    // ReleaseGdiplus.
    if (Fails(Step::GetHBITMAP) || GdipCreateHBITMAPFromBitmap(BitmapOf(m_pBitmap), &result, 0) != Gdiplus::Ok ||
        result == nullptr)
        return Fail("GetHBITMAP failed");

    // The previous image is given up only once the new bitmap exists, so a failed rendering keeps
    // it.
    if (m_pImage != nullptr)
        m_pImage->Release();
    m_pImage = VImage::New();
    m_pImage->SetImageRef(result);
    m_pImage->SetTransparency(true);
    ReleaseGdiplus();
    return true;
}

void OffscreenGraphicsContext::DrawImageUsingHighQualityResizing(VImage* image, const SPoint& position,
                                                                 const SSize& size)
{
    if (!m_bDrawing || image == nullptr)
        return;
    // The image's pixels, rows top to bottom whichever way its bitmap runs.
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    if (!image->CopyARGBPixels(pixels, width, height) || width < 1 || height < 1)
        return;

    // GDI+ cannot draw on this graphics while its device context is lent out.
    ReturnDeviceContext();
    Gdiplus::GpGraphics* graphics = GraphicsOf(m_pGraphics);
    Gdiplus::InterpolationMode remembered = Gdiplus::InterpolationModeDefault;
    GdipGetInterpolationMode(graphics, &remembered);
    GdipSetInterpolationMode(graphics, Gdiplus::InterpolationModeHighQualityBicubic);
    Gdiplus::GpBitmap* source = nullptr;
    // PARGB makes GDI+ take the colours as already multiplied by alpha: full red at half opacity
    // is 0x80800000, not 0x80FF0000. The RGB format ignores the top byte.
    const Gdiplus::PixelFormat format = image->HasTransparency() ? PixelFormat32bppPARGB : PixelFormat32bppRGB;
    // GDI+ reads straight from the vector instead of copying it, so the pixels must outlive
    // source. Rows are packed: 100 pixels give a stride of 400 bytes.
    if (GdipCreateBitmapFromScan0(width, height, width * 4, format, reinterpret_cast<BYTE*>(pixels.data()), &source) ==
            Gdiplus::Ok &&
        source != nullptr) {
        GdipDrawImageRectI(graphics, source, position.m_x, position.m_y, size.m_width, size.m_height);
        GdipDisposeImage(source);
    }
    GdipSetInterpolationMode(graphics, remembered);
    // This makes a new drawing context, so a pointer to the earlier one must be fetched again
    // after this method.
    BorrowDeviceContext();
}

} // namespace VCtrl
