#pragma once
// Renders into a memory bitmap and turns the result into an image: start it
// with a size, draw through its drawing context as a control draws into a
// window, stop it, and take the image. Used once per rendering.
//
// On Linux the bitmap is a Cairo image surface in premultiplied ARGB32 over
// zero-filled memory with rows of (width x 4 + 15) rounded down to a
// multiple of 16 bytes; the finished image keeps that memory. On Windows it
// is a transparent 32-bit ARGB GDI+ bitmap drawn through the device context
// GDI+ lends for it; the finished image holds a GDI bitmap made from it.
//
// Failures are reported by a false result, the failed flag (never cleared)
// and the error text; nothing is thrown or shown.

#include "VCtrl/GraphicsContext.h"

#include "VFoundation/VGeometry.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VString.h"

#include <cstdint>

namespace VCtrl {

class CairoCanvas;

class OffscreenGraphicsContext : public VObject
{
    V_DECLARE_CLASS(OffscreenGraphicsContext)
public:
    OffscreenGraphicsContext();
    // Stops any drawing in progress and releases the image it still holds.
    ~OffscreenGraphicsContext() override;
    OffscreenGraphicsContext(const OffscreenGraphicsContext&) = delete;
    OffscreenGraphicsContext& operator=(const OffscreenGraphicsContext&) = delete;
    // Constructed directly, never by class name.
    static OffscreenGraphicsContext* New() { return nullptr; }

    // Prepares a transparent bitmap and its drawing context; (x, y) is the
    // window position the rendering stands for (it places the update
    // rectangle). False on failure, and while a rendering is in progress.
    bool StartDrawing(int width, int height, int x = 0, int y = 0);
    // Ends drawing and makes the image; true when not drawing or when the
    // image was made.
    bool StopDrawing();
    // The whole image scaled into the rectangle with the best interpolation.
    void DrawImageUsingHighQualityResizing(VImage* image, const SPoint& position, const SSize& size);

    // Valid between a successful StartDrawing and StopDrawing.
    GraphicsContext* GetDrawingContext() const { return m_pDrawingContext; }
    // The finished image, held by this object: retain it to keep it.
    VImage* GetImage() const { return m_pImage; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool IsDrawing() const { return m_bDrawing; }
    bool HasFailed() const { return m_bFailed; }
    const VString& GetError() const { return m_error; }

#ifdef _WIN32
    // The steps that can fail, for tests that make one of them fail.
    enum class Step { None, GdiplusStartup, Bitmap, Graphics, GetHBITMAP };
    // The step made to fail from now on (None: every step runs); returns the previous one.
    static Step SetFailingStepForTesting(Step step);
#else
    // Bytes per bitmap row for a width: (width x 4 + 15) rounded down to a multiple of 16.
    static int RowLengthForWidth(int width);
    // Frees pixel memory once the image made from it is gone.
    static void ReleaseBitmapContextImageData(void* data);
#endif

private:
    bool Fail(const char* error);
#ifdef _WIN32
    // Lends the device context of the graphics object to a new drawing context.
    void BorrowDeviceContext();
    // Releases the drawing context and gives its device context back to GDI+.
    void ReturnDeviceContext();
    // Deletes the GDI+ objects and shuts this object's GDI+ down.
    void ReleaseGdiplus();
#else
    // Ends the drawing context's binding and drops the bitmap; the pixel
    // memory too unless an image has taken it.
    void ReleaseBitmap(bool freePixels);
#endif

    GraphicsContext* m_pDrawingContext = nullptr;
    VImage* m_pImage = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_bDrawing = false;
    bool m_bFailed = false;
    VString m_error;
#ifdef _WIN32
    uintptr_t m_gdiplusToken = 0;
    // A GpBitmap, a GpGraphics on it and the device context it lends (an HDC).
    void* m_pBitmap = nullptr;
    void* m_pGraphics = nullptr;
    void* m_hLentDC = nullptr;
#else
    VImageRef m_pBitmap = nullptr;
    CairoCanvas* m_pCanvas = nullptr;
    unsigned char* m_pPixels = nullptr;
    int m_rowLength = 0;
#endif
};

} // namespace VCtrl
