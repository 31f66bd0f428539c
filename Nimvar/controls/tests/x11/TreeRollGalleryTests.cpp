// The tree view and credits roll gallery under Xvfb: the skin loaded in the
// viewer, a tree with opened and closed nodes set on the tree view, the roll
// ticked by hand until its lines and picture are in view, and the shot.
// Skipped without DISPLAY.
//
// With TREEROLL_GALLERY_SHOTS set to a folder, the shot is kept there.

#include "SkinView.h"

#include "VCtrl/CUILock.h"
#include "VCtrl/CtrlAutoScrollBox.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlTreeView.h"

#include "VFoundation/VObjectRef.h"
#include "VFoundation/VTree.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>


namespace {

using namespace VCtrl;

bool HaveDisplay()
{
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && name[0] != '\0';
}

VObjectRef<VTree> Node(const char* text)
{
    VObjectRef<VTree> node(new VTree(), true);
    node->SetNodeData(VObjectRef<VString>(VString::NewString(text), true).Get());
    return node;
}

// Drums (open, with one open and one closed kit), Effects (closed) and a
// few leaves.
VObjectRef<VTree> GalleryTree()
{
    VObjectRef<VTree> root(new VTree(), true);
    auto drums = Node("Drums");
    auto kit = Node("Kit 808");
    kit->AddLeaf(Node("Kick").Get());
    kit->AddLeaf(Node("Snare").Get());
    auto closedKit = Node("Kit 909");
    closedKit->AddLeaf(Node("Hat").Get());
    closedKit->SetNodeOpaque(true);
    drums->AddLeaf(kit.Get());
    drums->AddLeaf(closedKit.Get());
    drums->AddLeaf(Node("Clap").Get());
    auto effects = Node("Effects");
    effects->AddLeaf(Node("Delay").Get());
    effects->SetNodeOpaque(true);
    root->AddLeaf(drums.Get());
    root->AddLeaf(effects.Get());
    for (const char* leaf : {"Pattern A", "Pattern B", "Pattern C", "Pattern D", "Pattern E", "Song"})
        root->AddLeaf(Node(leaf).Get());
    return root;
}

struct Pixel
{
    int r, g, b;
};

Pixel PixelAt(cairo_surface_t* image, int x, int y)
{
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const uint32_t value = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    return {static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
            static_cast<int>(value & 0xFF)};
}

// Pixels of the area that are neither the given background nor near it.
int MarkedPixels(cairo_surface_t* image, int x0, int y0, int width, int height, Pixel background)
{
    int count = 0;
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x) {
            const Pixel p = PixelAt(image, x, y);
            if (std::abs(p.r - background.r) + std::abs(p.g - background.g) + std::abs(p.b - background.b) > 60)
                ++count;
        }
    return count;
}

TEST(TreeRollGallery, TheShotShowsTheTreeAndTheRoll)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY";
    skinview::SkinViewer viewer;
    skinview::Options options;
    options.skin = TREEROLL_GALLERY;
    std::string error;
    ASSERT_TRUE(viewer.Open(options, error)) << error;
    auto runPasses = [&viewer](int passes) {
        const int until = viewer.Passes() + passes;
        // The limit only stops a hang.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (viewer.Passes() < until && std::chrono::steady_clock::now() < giveUp)
            viewer.Turn(10);
        ASSERT_GE(viewer.Passes(), until) << "the viewer ran no passes";
    };
    runPasses(2);
    CtrlTreeView* tree = nullptr;
    CtrlAutoScrollBox* roll = nullptr;
    {
        CUILockScope lock;
        tree = static_cast<CtrlTreeView*>(
            viewer.Root()->GetChildWithNameAndClass("tree", CtrlTreeView::TheClass(), true));
        roll = static_cast<CtrlAutoScrollBox*>(
            viewer.Root()->GetChildWithNameAndClass("credits", CtrlAutoScrollBox::TheClass(), true));
        ASSERT_NE(nullptr, tree);
        ASSERT_NE(nullptr, roll);
        tree->SetAssociatedObject(GalleryTree().Get());
        tree->SetRect(tree->GetRect());
        tree->Invalidate();
        ASSERT_EQ(6, roll->GetItemList()->Count());
        // Placing the roll in the skin counted only its height; its owner
        // starts it, as the about panel does when shown. Ticked by hand: the
        // first lines, the picture and the coloured lines are in view.
        EXPECT_EQ(196, roll->GetTotalHeight());
        roll->StartAnimation(0);
        for (int i = 0; i < 150; ++i)
            roll->OnTimer(roll->GetID());
    }
    EXPECT_EQ(196 + 14 * 5 + 32, roll->GetTotalHeight());
    runPasses(2);

    const char* folder = std::getenv("TREEROLL_GALLERY_SHOTS");
    const bool keep = folder != nullptr && folder[0] != '\0';
    const std::string shot = keep ? std::string(folder) + "/treeroll-gallery.png"
                                  : "/tmp/" + std::to_string(::getpid()) + "-treeroll-gallery.png";
    ASSERT_TRUE(viewer.Shot(shot, error)) << error;
    viewer.Close();

    cairo_surface_t* image = cairo_image_surface_create_from_png(shot.c_str());
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(image));
    cairo_surface_flush(image);
    EXPECT_EQ(360, cairo_image_surface_get_width(image));
    // The tree's list area is filled and carries text and expanders.
    const Pixel paper{246, 244, 236};
    const Pixel fill = PixelAt(image, 12 + 150, 12 + 190);
    EXPECT_EQ(paper.r, fill.r);
    EXPECT_EQ(paper.b, fill.b);
    EXPECT_GT(MarkedPixels(image, 14, 14, 140, 150, paper), 200);
    // The roll is black behind its lines and picture (the picture's blue).
    const Pixel black{0, 0, 0};
    EXPECT_GT(MarkedPixels(image, 196, 12, 152, 196, black), 1000);
    int blue = 0;
    for (int y = 12; y < 208; ++y) {
        const Pixel p = PixelAt(image, 196 + 76, y);
        if (p.r == 0x20 && p.g == 0x50 && p.b == 0xa0)
            ++blue;
    }
    EXPECT_GT(blue, 10) << "the picture in the roll";
    cairo_surface_destroy(image);
    if (!keep)
        ::unlink(shot.c_str());
}

} // namespace
