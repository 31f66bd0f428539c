// The in-place edit field on X11: an input-output child window of the root
// control's view, on the library's connection, served by the same idle pass.
// It takes the keyboard focus, feeds keys and typed characters (through the
// input method where there is one) to the shared field protocol, and draws
// the text with Cairo and Pango, clipped and scrolled so the caret stays in
// view.

#include "VCtrl/CtrlPopupEditBox.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/linux/CX11Stage.h"
#include "VCtrl/linux/NativeRootViewX11.h"
#include "VCtrl/linux/X11InputTranslator.h"

#include "application/VFont.h"
#include "application/VXClipboard.h"
#include "application/VXConnection.h"

#include "VFoundation/VString.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <clocale>

namespace VCtrl {

namespace {

class SystemClipboard : public IEditClipboard
{
public:
    bool SetText(const std::string& utf8) override { return VApplication::VXClipboard::SetText(utf8); }
    bool GetText(std::string& utf8) override { return VApplication::VXClipboard::GetText(utf8); }
};

constexpr int kTextPadding = 2;

void SetSourceColour(cairo_t* cr, const SColour& colour)
{
    cairo_set_source_rgba(cr, colour.iRed() / 255.0, colour.iGreen() / 255.0, colour.iBlue() / 255.0,
                          colour.iAlpha() / 255.0);
}

std::string Latin1ToUtf8(const char* text, int length)
{
    std::string out;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

class X11EditField : public IPopupEditField, public VApplication::IXWindowSink
{
public:
    X11EditField(Display* display, uint32_t generation, ICtrlRoot* root, CtrlTextBox* box, Window parent)
        : m_display(display), m_generation(generation), m_parent(parent), m_logic(root, box, IEditClipboard::System()),
          m_look(PopupEditFieldLook::For(box))
    {
    }

    ~X11EditField() override { Remove(); }

    bool Build(const SRect& rect)
    {
        XWindowAttributes parentAttributes;
        if (XGetWindowAttributes(m_display, m_parent, &parentAttributes) == 0)
            return false;
        m_width = std::max(1, static_cast<int>(rect.m_size.m_width));
        m_height = std::max(1, static_cast<int>(rect.m_size.m_height));
        XSetWindowAttributes attributes = {};
        attributes.background_pixmap = None;
        attributes.border_pixel = 0;
        attributes.colormap = parentAttributes.colormap;
        attributes.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | FocusChangeMask | ButtonPressMask |
                                StructureNotifyMask;
        m_visual = parentAttributes.visual;
        m_window = XCreateWindow(m_display, m_parent, rect.m_origin.m_x, rect.m_origin.m_y,
                                 static_cast<unsigned>(m_width), static_cast<unsigned>(m_height), 0,
                                 parentAttributes.depth, InputOutput, m_visual,
                                 CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &attributes);
        if (m_window == None)
            return false;
        VApplication::VXConnection::RegisterWindow(m_window, this);
        OpenInputMethod();
        XMapRaised(m_display, m_window);
        // The parent is viewable (it is the root's own view): the field is
        // now too, so it may take the focus.
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        if (m_ic != nullptr)
            XSetICFocus(m_ic);
        m_damaged = true;
        return true;
    }

    bool GetText(VString& out) override
    {
        out = m_logic.Model().Text().c_str();
        return true;
    }

    void Remove() override
    {
        if (m_removed)
            return;
        m_removed = true;
        Display* display = Live();
        if (display != nullptr && m_window != None) {
            VApplication::VXConnection::UnregisterWindow(m_window);
            if (m_ic != nullptr)
                XDestroyIC(m_ic);
            if (m_im != nullptr)
                XCloseIM(m_im);
            XDestroyWindow(display, m_window);
            // The keyboard goes back to the root's view.
            XSetInputFocus(display, m_parent, RevertToParent, CurrentTime);
            VApplication::VXConnection::Flush();
        }
        m_ic = nullptr;
        m_im = nullptr;
        m_window = None;
        if (m_display != nullptr)
            CX11Stage::ReleaseConnection(m_generation);
        m_display = nullptr;
    }

    void HandleXEvent(XEvent& event) override
    {
        if (m_removed)
            return;
        if (XFilterEvent(&event, m_window))
            return;
        switch (event.type) {
        case Expose: m_damaged = true; break;
        case KeyPress: HandleKey(event.xkey); break;
        case FocusOut:
            // Focus moving between the field's own inferiors, or a grab
            // (a menu, a drag), does not end the edit.
            if (event.xfocus.detail == NotifyInferior || event.xfocus.detail == NotifyPointer)
                break;
            m_logic.FocusLost(event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyWhileGrabbed);
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == m_window)
                m_windowGone = true;
            break;
        default: break;
        }
    }

    void PaintDamage() override
    {
        if (!m_damaged || m_removed || m_windowGone)
            return;
        Display* display = Live();
        if (display == nullptr)
            return;
        m_damaged = false;
        cairo_surface_t* surface = cairo_xlib_surface_create(display, m_window, m_visual, m_width, m_height);
        cairo_t* cr = cairo_create(surface);
        Paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    void ConnectionClosing(Display*) override
    {
        // Everything made on the connection goes with it.
        m_removed = true;
        m_window = None;
        m_ic = nullptr;
        m_im = nullptr;
        m_display = nullptr;
    }

private:
    Display* Live() const
    {
        if (m_display == nullptr || VApplication::VXConnection::Generation() != m_generation ||
            !CX11Stage::MayUseConnection())
            return nullptr;
        return m_display;
    }

    void OpenInputMethod()
    {
        XSetLocaleModifiers("");
        m_im = XOpenIM(m_display, nullptr, nullptr, nullptr);
        if (m_im == nullptr)
            return;
        m_ic = XCreateIC(m_im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, m_window,
                         XNFocusWindow, m_window, nullptr);
        if (m_ic == nullptr) {
            XCloseIM(m_im);
            m_im = nullptr;
        }
    }

    void HandleKey(XKeyEvent& event)
    {
        char buffer[64];
        KeySym keysym = NoSymbol;
        std::string typed;
        if (m_ic != nullptr) {
            Status status = 0;
            const int length = Xutf8LookupString(m_ic, &event, buffer, sizeof(buffer), &keysym, &status);
            if ((status == XLookupChars || status == XLookupBoth) && length > 0)
                typed.assign(buffer, static_cast<size_t>(length));
            if (status != XLookupKeySym && status != XLookupBoth)
                keysym = NoSymbol;
        } else {
            const int length = XLookupString(&event, buffer, sizeof(buffer), &keysym, nullptr);
            typed = Latin1ToUtf8(buffer, length);
        }
        // The key code as the root's view would give it: looked up without
        // Control, Alt and Super.
        XKeyEvent plain = event;
        plain.state &= ~(ControlMask | Mod1Mask | Mod4Mask);
        char plainText[8];
        KeySym plainSym = NoSymbol;
        const int plainLength = XLookupString(&plain, plainText, sizeof(plainText), &plainSym, nullptr);
        const int key = X11InputTranslator::KeyCodeFor(plainSym, plainText, plainLength);
        const int32_t modifiers = X11InputTranslator::ModifierBits(event.state);
        if (key >= 0 && m_logic.KeyDown(key, modifiers)) {
            m_damaged = true;
            return;
        }
        if (m_logic.IsFinished())
            return;
        const bool command = (modifiers & (kModifierCtrl | kModifierAlt | kModifierCmd)) != 0;
        if (!typed.empty() && !command) {
            m_logic.TypeText(typed);
            m_damaged = true;
        }
    }

    void Paint(cairo_t* cr)
    {
        SetSourceColour(cr, m_look.background);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        PangoFontDescription* description =
            m_look.font != nullptr && m_look.font->GetPlatformFont() != nullptr
                ? pango_font_description_copy(m_look.font->GetPlatformFont())
                : pango_font_description_from_string("Sans");
        const double size = m_look.pointSize > 0.0 ? m_look.pointSize : 0.83 * 12.0;
        pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        const std::string shown = m_logic.ShownText();
        pango_layout_set_text(layout, shown.c_str(), static_cast<int>(shown.size()));
        int textWidth = 0;
        int textHeight = 0;
        pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
        const TextEditModel& model = m_logic.Model();
        const int caretX = IndexX(layout, m_logic.ShownOffset(model.Caret()));
        const int visible = m_width - 2 * kTextPadding;
        int origin = kTextPadding;
        if (m_look.centred && textWidth <= visible) {
            m_scroll = 0;
            origin = (m_width - textWidth) / 2;
        } else {
            // Scroll just enough to keep the caret inside.
            if (caretX - m_scroll > visible)
                m_scroll = caretX - visible;
            if (caretX - m_scroll < 0)
                m_scroll = caretX;
            m_scroll = std::max(0, std::min(m_scroll, std::max(0, textWidth - visible)));
            origin -= m_scroll;
        }
        const double top = (m_height - textHeight) / 2.0;
        cairo_rectangle(cr, kTextPadding, 0, visible, m_height);
        cairo_clip(cr);
        if (model.HasSelection()) {
            const int x0 = IndexX(layout, m_logic.ShownOffset(model.SelectionStart()));
            const int x1 = IndexX(layout, m_logic.ShownOffset(model.SelectionEnd()));
            cairo_set_source_rgba(cr, 0.55, 0.7, 0.95, 1.0);
            cairo_rectangle(cr, origin + x0, top, x1 - x0, textHeight);
            cairo_fill(cr);
        }
        SetSourceColour(cr, m_look.text);
        cairo_move_to(cr, origin, top);
        pango_cairo_show_layout(cr, layout);
        cairo_rectangle(cr, origin + caretX, top, 1, textHeight);
        cairo_fill(cr);
        g_object_unref(layout);
    }

    static int IndexX(PangoLayout* layout, size_t index)
    {
        PangoRectangle position;
        pango_layout_index_to_pos(layout, static_cast<int>(index), &position);
        return PANGO_PIXELS(position.x);
    }

    Display* m_display;
    uint32_t m_generation;
    Window m_parent;
    Window m_window = None;
    Visual* m_visual = nullptr;
    XIM m_im = nullptr;
    XIC m_ic = nullptr;
    PopupEditFieldLogic m_logic;
    PopupEditFieldLook m_look;
    int m_width = 0;
    int m_height = 0;
    int m_scroll = 0;
    bool m_damaged = false;
    bool m_removed = false;
    bool m_windowGone = false;
};

} // namespace

IEditClipboard& IEditClipboard::System()
{
    static SystemClipboard clipboard;
    return clipboard;
}

IPopupEditField* CreatePlatformEditField(ICtrlRoot* root, const SRect& rect, CtrlTextBox* box)
{
    CtrlRootVstGui* rootControl = root != nullptr ? dynamic_cast<CtrlRootVstGui*>(root->GetCtrl()) : nullptr;
    NativeRootViewX11* view =
        rootControl != nullptr ? dynamic_cast<NativeRootViewX11*>(rootControl->GetNativeView()) : nullptr;
    if (view == nullptr || box == nullptr)
        return nullptr;
    Display* display = CX11Stage::AcquireConnection();
    if (display == nullptr)
        return nullptr;
    X11EditField* field =
        new X11EditField(display, VApplication::VXConnection::Generation(), root, box, view->ViewWindow());
    if (!field->Build(rect)) {
        delete field;
        return nullptr;
    }
    return field;
}

} // namespace VCtrl
