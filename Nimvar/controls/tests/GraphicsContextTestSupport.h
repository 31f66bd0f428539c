#pragma once
// A GraphicsContext bound, as a window binds it, to a recording canvas, and
// the images the drawing tests read from disk.

#include "PixelSurface.h"
#include "RecordingCanvas.h"

#include "VCtrl/GraphicsContext.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <string>

namespace drawtest {

class RecordedContextTest : public ::testing::Test
{
protected:
    RecordedContextTest() : m_context(new VCtrl::GraphicsContext())
    {
        m_context->SetContextSize(SSize(200, 100));
        m_context->InitializeWithCanvas(&m_canvas);
    }
    ~RecordedContextTest() override
    {
        m_context->Uninitialize();
        m_context->Release();
    }

    VCtrl::GraphicsContext& Context() { return *m_context; }
    RecordingCanvas& Canvas() { return m_canvas; }

    RecordingCanvas m_canvas;
    VCtrl::GraphicsContext* m_context;
};

// An image drawn at build time from the drawing tests' description; the
// test fails when it is missing.
inline VObjectRef<VImage> LoadTestImage(const char* name)
{
    VObjectRef<VImage> image(VImage::ImageFromPath(VCONTROLS_TEST_IMAGES, name), true);
    EXPECT_NE(nullptr, image.Get()) << "missing test image " << name << " in " << VCONTROLS_TEST_IMAGES;
    return image;
}

} // namespace drawtest
