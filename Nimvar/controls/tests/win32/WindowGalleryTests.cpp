// A gallery built in code (two buttons, a knob, a label and a text box) in a
// resizable top-level window: clicks, a drag and typing sent as Win32
// messages reach the controls, and the window's pixels show them. With
// GALLERY_SHOTS set to a folder the shot is kept there as a PPM file.

#include "DibCanvas.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/VWindow.h"
#include "VCtrl/win32/NativeRootViewWin32.h"

#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace WindowGalleryTests_ {

namespace {

using namespace VCtrl;

// Builds real controls in a real window, feeds mouse and character messages to the window that
// hosts them, and reads values and recorded events straight back. The one listener is shared by
// the controls and keeps what they report, so the counts cover the test from its start. The
// picture is taken last, because the expected colours depend on the state the input leaves behind,
// such as the toggle being on. The fill colours here go into the styles and are compared with the
// pixels again, so a change to one reaches both sides.
const SColour kBackdrop(40, 44, 56, 255);
const SColour kOn(230, 140, 40, 255);
const SColour kOff(90, 96, 110, 255);
const SColour kKnobFill(90, 150, 220, 255);

// Keeps the source's id and the event's id rather than the event pointer, so an entry stays
// readable whatever becomes of the event object after the call.
class RecordingListener : public ICtrlListener
{
public:
    void ControlEvent(CtrlEvent* event) override
    {
        events.push_back({event->GetSource()->GetID(), event->GetEventID()});
    }
    // Matches on both halves of the pair: after value changes from ids 1, 1 and 3, Count(1,
    // kCtrlValCh) is 2.
    int Count(int id, int32_t event) const
    {
        int count = 0;
        for (const auto& e : events)
            count += e.first == id && e.second == event ? 1 : 0;
        return count;
    }
    std::vector<std::pair<int, int32_t>> events;
};

// Holds its own references to the styles and owns the listener whose address goes to the controls,
// so both last as long as the window object.
class GalleryWindow : public VWindow
{
public:
    // Ids run from 1 to 5 and must stay distinct, since Find and Count tell the controls apart by
    // them.
    enum { kToggle = 1, kMomentary, kKnob, kLabel, kText };

    // The test does not call this itself. It must have run by the time InitialiseWindow returns,
    // because the results of Find are used there without a null check.
    bool CreateControls() override
    {
        CtrlRootVstGui* root = GetRootControl();
        root->SetBackgroundColour(kBackdrop);
        m_toggleStyle = Style(CtrlButtonStyle::kOptDrawText);
        m_momentaryStyle = Style(CtrlButtonStyle::kOptDrawText | CtrlButtonStyle::kOptMomentary);
        m_knobStyle = VObjectRef<CtrlKnobStyle>(new CtrlKnobStyle(), true);
        m_knobStyle->m_colFill = kKnobFill;
        m_knobStyle->m_colBorder = SColour(230, 230, 230, 255);
        m_labelStyle = VObjectRef<CtrlLabelStyle>(
            new CtrlLabelStyle(nullptr, SColour(240, 240, 240, 255), SColour(255, 0, 0, 255)), true);
        m_textStyle = VObjectRef<CtrlTextBoxStyle>(
            new CtrlTextBoxStyle(SColour(0, 0, 0, 255), SColour(0, 0, 0, 255), SColour(250, 250, 250, 255),
                                 SColour(0, 0, 0, 255), nullptr, nullptr, nullptr, 0, CtrlTextBoxStyle::kOptEditable),
            true);
        // Rectangles are x, y, width, height. The test's clicks and sample points are written out
        // as numbers taken from this layout: the toggle covers x 20 to 109 and y 20 to 47, so (60,
        // 34) lands on it. Moving a control means moving those points too.
        Add(new CtrlButton(m_toggleStyle.Get()), kToggle, SRect(20, 20, 90, 28))->SetText("Toggle");
        Add(new CtrlButton(m_momentaryStyle.Get()), kMomentary, SRect(20, 60, 90, 28))->SetText("Press");
        Add(new CtrlKnob(m_knobStyle.Get()), kKnob, SRect(150, 20, 60, 60));
        Add(new CtrlLabel(m_labelStyle.Get()), kLabel, SRect(20, 110, 220, 20))->SetText("Kick drum");
        Add(new CtrlTextBox(m_textStyle.Get()), kText, SRect(20, 145, 180, 22))->SetText("Kick");
        return true;
    }

    // Searches the root's direct children and gives null when the id is absent. The cast is
    // unchecked, so T must be the class that CreateControls made for that id.
    template <class T>
    T* Find(int id) const
    {
        const CtrlArray* children = GetRootControl()->GetChildCtrlArray();
        for (int i = 0; i < children->Count(); ++i)
            if (children->ObjectAtIndex(i)->GetID() == id)
                return static_cast<T*>(children->ObjectAtIndex(i));
        return nullptr;
    }

    RecordingListener listener;

private:
    VObjectRef<CtrlButtonStyle> Style(uint32_t flags)
    {
        VObjectRef<CtrlButtonStyle> style(
            new CtrlButtonStyle(nullptr, nullptr, nullptr, nullptr, flags, nullptr), true);
        style->m_colFillOn = kOn;
        style->m_colFillOff = kOff;
        style->m_colBorder = SColour(10, 10, 10, 255);
        return style;
    }
    // Release gives up the reference held since creation, yet the pointer is returned and used for
    // SetText. That relies on Init having left the control held by its parent, so Init has to come
    // first.
    Ctrl* Add(Ctrl* control, int id, const SRect& rect)
    {
        control->Init(id, rect, GetRootControl(), &listener);
        control->Release();
        return control;
    }

    VObjectRef<CtrlButtonStyle> m_toggleStyle;
    VObjectRef<CtrlButtonStyle> m_momentaryStyle;
    VObjectRef<CtrlKnobStyle> m_knobStyle;
    VObjectRef<CtrlLabelStyle> m_labelStyle;
    VObjectRef<CtrlTextBoxStyle> m_textStyle;
};

// Empties the message queue before asking the condition, so the condition sees the effect of what
// was already posted. The condition is asked before the deadline, so a late success still counts.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // No handles are waited on: this sleeps until a message arrives or 10 ms pass, so a
        // condition that changes without a message is still noticed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Packs a point as mouse messages carry it, x in the low word and y in the high one: At(60, 34) is
// 0x0022003C. The point is relative to the client area of the window that gets the message.
LPARAM At(int x, int y)
{
    return MAKELPARAM(x, y);
}

// The window's client area as it stands once every paint has run.
void Shoot(HWND window, dibcanvas::Canvas& canvas)
{
    // RDW_UPDATENOW has the paint messages handled before the call returns, and RDW_ALLCHILDREN
    // takes in the child windows that hold the controls.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // The condition is true at once, so this drains the queue one time without waiting.
    PumpUntil([] { return true; });
    HDC dc = GetDC(window);
    BitBlt(canvas.Dc(), 0, 0, canvas.Width(), canvas.Height(), dc, 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
}

// Compares channel by channel with the limit included and leaves alpha out: red 230 at tolerance 8
// accepts 222 to 238.
bool Near(const dibcanvas::Canvas& canvas, int x, int y, const SColour& colour, int tolerance)
{
    return std::abs(canvas.Red(x, y) - colour.iRed()) <= tolerance &&
           std::abs(canvas.Green(x, y) - colour.iGreen()) <= tolerance &&
           std::abs(canvas.Blue(x, y) - colour.iBlue()) <= tolerance;
}

// Pixels in the rectangle that are far from the colour (text drawn on it).
int Marks(const dibcanvas::Canvas& canvas, const SRect& rect, const SColour& colour)
{
    int marks = 0;
    // The right and bottom edges are excluded, so SRect(20, 110, 220, 20) covers x 20 to 239 and y
    // 110 to 129. A pixel counts once a single channel is more than 60 off, which leaves out the
    // faint edges of smoothed letters.
    for (int y = rect.m_origin.m_y; y < rect.m_origin.m_y + rect.m_size.m_height; ++y)
        for (int x = rect.m_origin.m_x; x < rect.m_origin.m_x + rect.m_size.m_width; ++x)
            marks += Near(canvas, x, y, colour, 60) ? 0 : 1;
    return marks;
}

} // namespace

TEST(WindowGalleryWin32, ClicksADragAndTypingReachTheControlsAndThePixelsShowThem)
{
    GalleryWindow window;
    ASSERT_TRUE(window.InitialiseWindow(CWindowAttributes("Gallery", CWindowAttributes::kWindowResizable,
                                                          SRect(0, 0, 300, 190), 0),
                                        true));
    SetForegroundWindow(static_cast<HWND>(window.GetWindowHandle()));
    NativeRootViewWin32* view = static_cast<NativeRootViewWin32*>(window.GetRootControl()->GetNativeView());
    ASSERT_NE(view, nullptr);
    // Input goes to this inner window while the shot is taken from the top-level one. The same
    // coordinates serve both as long as the root view starts at the client area's origin.
    HWND rootWindow = view->GetRootWindow();
    RecordingListener& heard = window.listener;

    // A click on the toggle turns it on; the momentary button springs back.
    SendMessageW(rootWindow, WM_LBUTTONDOWN, MK_LBUTTON, At(60, 34));
    // SendMessageW returns after the window procedure has run, so the value can be read on the
    // next line without pumping messages.
    SendMessageW(rootWindow, WM_LBUTTONUP, 0, At(60, 34));
    EXPECT_EQ(window.Find<CtrlButton>(GalleryWindow::kToggle)->FloatValue(), 1.0f);
    SendMessageW(rootWindow, WM_LBUTTONDOWN, MK_LBUTTON, At(60, 74));
    // Read between press and release, because the momentary button holds 1 just while it is down.
    EXPECT_EQ(window.Find<CtrlButton>(GalleryWindow::kMomentary)->FloatValue(), 1.0f);
    SendMessageW(rootWindow, WM_LBUTTONUP, 0, At(60, 74));
    EXPECT_EQ(window.Find<CtrlButton>(GalleryWindow::kMomentary)->FloatValue(), 0.0f);
    EXPECT_GE(heard.Count(GalleryWindow::kToggle, CtrlEvent::kCtrlValCh), 1);

    // An upward drag on the knob raises it.
    CtrlKnob* knob = window.Find<CtrlKnob>(GalleryWindow::kKnob);
    const float before = knob->FloatValue();
    SendMessageW(rootWindow, WM_LBUTTONDOWN, MK_LBUTTON, At(180, 50));
    // Ten moves, from y 46 to y 10, carry the pointer 40 pixels above the press at the knob's
    // centre.
    for (int y = 46; y >= 10; y -= 4)
        SendMessageW(rootWindow, WM_MOUSEMOVE, MK_LBUTTON, At(180, y));
    SendMessageW(rootWindow, WM_LBUTTONUP, 0, At(180, 10));
    EXPECT_GT(knob->FloatValue(), before + 0.1f);
    EXPECT_GE(heard.Count(GalleryWindow::kKnob, CtrlEvent::kCtrlValCh), 1);

    // A double click opens the text box's edit; typing and Return set it.
    CtrlTextBox* text = window.Find<CtrlTextBox>(GalleryWindow::kText);
    SendMessageW(rootWindow, WM_LBUTTONDOWN, MK_LBUTTON, At(60, 156));
    SendMessageW(rootWindow, WM_LBUTTONUP, 0, At(60, 156));
    SendMessageW(rootWindow, WM_LBUTTONDBLCLK, MK_LBUTTON, At(60, 156));
    SendMessageW(rootWindow, WM_LBUTTONUP, 0, At(60, 156));
    // The edit is a native child window of class EDIT, so finding one shows that the double click
    // opened it.
    HWND edit = FindWindowExW(rootWindow, nullptr, L"EDIT", nullptr);
    ASSERT_NE(edit, nullptr);
    // Characters go straight to the edit, so keyboard focus and key translation play no part. The
    // final 1 is the repeat count.
    for (wchar_t character : std::wstring(L"Snare"))
        SendMessageW(edit, WM_CHAR, character, 1);
    SendMessageW(edit, WM_CHAR, VK_RETURN, 1);
    EXPECT_FALSE(IsWindow(edit));
    // The exact match also shows that the typed text replaced the earlier "Kick" instead of
    // joining it.
    EXPECT_STREQ(text->GetText().Buffer(), "Snare");
    // Exactly one event: the five characters must not report a change of their own.
    EXPECT_EQ(heard.Count(GalleryWindow::kText, CtrlEvent::kCtrlValCh), 1);

    // The window's pixels: the lit toggle, the dark momentary button, the
    // knob's disc, the label's and the text box's letters on their grounds.
    HWND top = static_cast<HWND>(window.GetWindowHandle());
    dibcanvas::Canvas shot(300, 190);
    Shoot(top, shot);
    dibcanvas::KeepAsPpm(shot, "win32-window-gallery.ppm");
    // Four pixels in from the button's corner, past the border and away from the caption in the
    // middle.
    EXPECT_TRUE(Near(shot, 24, 24, kOn, 8)) << std::hex << shot.At(24, 24);
    EXPECT_TRUE(Near(shot, 24, 64, kOff, 8)) << std::hex << shot.At(24, 64);
    EXPECT_TRUE(Near(shot, 165, 50, kKnobFill, 8)) << std::hex << shot.At(165, 50);
    EXPECT_TRUE(Near(shot, 280, 180, kBackdrop, 8)) << std::hex << shot.At(280, 180);
    EXPECT_GT(Marks(shot, SRect(20, 110, 220, 20), kBackdrop), 20) << "the label's text";
    // Two pixels inside the box on all sides, so that its black border is not counted as text.
    EXPECT_GT(Marks(shot, SRect(22, 147, 176, 18), SColour(250, 250, 250, 255)), 20) << "the text box's text";
    EXPECT_GT(Marks(shot, SRect(24, 24, 82, 20), kOn), 10) << "the toggle's caption";
}

} // namespace WindowGalleryTests_
