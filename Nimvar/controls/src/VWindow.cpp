// The top-level window's platform-neutral part: its class, life and the
// geometry helpers; the platform's form is in src/linux and src/win32.
#include "VCtrl/VWindow.h"

#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/VAppMenu.h"

#include <algorithm>

namespace VCtrl {

// ---- VWindow

V_DEFINE_CLASS(VWindow, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VWindow)

VWindow::VWindow(IWindowKeyHook* keyHook, VClass* pClass)
    : VObject(pClass != nullptr ? pClass : TheClass()), m_keyHook(keyHook)
{
}

VWindow::~VWindow()
{
    *m_alive = false;
    // The delegate is still set while the window is torn down and is cleared only afterwards.
    UninitialiseWindow();
    m_delegate = nullptr;
}

bool VWindow::InitialiseWindow(const CWindowAttributes& attributes, bool show)
{
    // A window that already exists is left as it is and the answer is true; show has no effect
    // then.
    if (!m_created) {
        if (!CreateVWindow(attributes))
            return false;
        if (show)
            return ShowVWindow();
    }
    return true;
}

bool VWindow::ShowModalVWindow(VWindow* parent)
{
    return ShowModal(parent != nullptr ? parent->GetWindowHandle() : nullptr);
}

SPoint VWindow::OriginKeepingBottomLeft(const SPoint& origin, int oldHeight, int newHeight)
{
    // Screen y grows downwards, so the origin moves by the height difference: y 100 with height
    // 200 changed to 300 gives y 0, and the bottom stays at 300.
    return SPoint(origin.m_x, origin.m_y + oldHeight - newHeight);
}

SPoint VWindow::CenteredOrigin(const SSize& screen, const SSize& window)
{
    // A window of 800 by 600 on a screen of 1920 by 1080 lands at 560, 240. One larger than the
    // screen gets a negative origin.
    return SPoint(static_cast<int>((screen.m_width - window.m_width) * 0.5),
                  static_cast<int>((screen.m_height - window.m_height) * 0.5));
}

SPoint VWindow::OriginOnScreen(const SPoint& origin, const SSize& window, const SSize& screen,
                               const SRect& frameSides)
{
    // frameSides: left and top in the origin, right and bottom in the size.
    auto fit = [](int value, int before, int length, int after, int limit) {
        // The far edge is fitted first and the near edge last, so the near edge wins when both
        // cannot fit. With limit 1000 and sides of 5, value 900 and length 300 give 695; length
        // 1200 gives 5.
        value = std::min(value, limit - length - after);
        return std::max(value, before);
    };
    return SPoint(fit(origin.m_x, frameSides.m_origin.m_x, window.m_width, frameSides.m_size.m_width, screen.m_width),
                  fit(origin.m_y, frameSides.m_origin.m_y, window.m_height, frameSides.m_size.m_height,
                      screen.m_height));
}

void VWindow::UninitialiseWindow()
{
    DestroyVWindow();
    m_rect = SRect();
    m_created = false;
    m_visible = false;
    m_focused = false;
    m_iconified = false;
    if (m_root != nullptr) {
        // The member is cleared before the release, so code run by the release finds no root, and
        // a second call does not release it again.
        CtrlRootVstGui* root = m_root;
        m_root = nullptr;
        root->Release();
    }
}

} // namespace VCtrl
