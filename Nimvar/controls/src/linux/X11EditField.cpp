// The in-place edit field on X11: an input-output child window of the root
// control's view, on the library's connection, served by the same idle pass.
// It takes the keyboard focus, feeds editing keys and typed characters
// (through the input method where there is one) to the shared field
// protocol, and draws the text with Cairo and Pango, clipped and scrolled so
// the caret stays in view. The mouse places the caret and selects as in any
// X11 text field: click, drag, double click for a word, triple click for the
// line, Shift+click to extend, the middle button to paste PRIMARY; what the
// user selects is offered as PRIMARY.

#include "VCtrl/CtrlPopupEditBox.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/linux/CX11Stage.h"
#include "VCtrl/linux/CairoCanvas.h"
#include "VCtrl/linux/NativeRootViewX11.h"
#include "VCtrl/linux/X11InputTranslator.h"

#include "application/VFont.h"
#include "application/VXClipboard.h"
#include "application/VXConnection.h"

#include "VFoundation/VString.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <X11/keysym.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <vector>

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
                                ButtonReleaseMask | Button1MotionMask | StructureNotifyMask;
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
            // The keyboard goes back to the root's view, and to the
            // pointer's window once the view goes.
            XSetInputFocus(display, m_parent, RevertToPointerRoot, CurrentTime);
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
        case ButtonPress: HandleButtonPress(event.xbutton); break;
        case ButtonRelease:
            if (event.xbutton.button == Button1 && m_dragUnit != EDragUnit::kNone) {
                m_dragUnit = EDragUnit::kNone;
                OfferSelection();
            }
            break;
        case MotionNotify: HandleDrag(event.xmotion); break;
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
        if (m_im == nullptr) {
            // An input method server named in XMODIFIERS that is not running:
            // Xlib's own method still composes and gives UTF-8.
            XSetLocaleModifiers("@im=none");
            m_im = XOpenIM(m_display, nullptr, nullptr, nullptr);
        }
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
        std::vector<char> buffer(64);
        KeySym keysym = NoSymbol;
        std::string typed;
        if (m_ic != nullptr) {
            Status status = 0;
            int length = Xutf8LookupString(m_ic, &event, buffer.data(), static_cast<int>(buffer.size()), &keysym,
                                           &status);
            if (status == XBufferOverflow) {
                // A long text committed by the input method.
                buffer.resize(static_cast<size_t>(length) + 1);
                length = Xutf8LookupString(m_ic, &event, buffer.data(), static_cast<int>(buffer.size()), &keysym,
                                           &status);
            }
            if ((status == XLookupChars || status == XLookupBoth) && length > 0)
                typed.assign(buffer.data(), static_cast<size_t>(length));
        } else {
            const int length = XLookupString(&event, buffer.data(), static_cast<int>(buffer.size()), &keysym, nullptr);
            typed = Latin1ToUtf8(buffer.data(), length);
        }
        // The key as it is without Control, Alt and Super: the editing keys
        // are named keys only, so no printable character is ever taken for
        // one; letters with Control are the shortcuts.
        XKeyEvent plain = event;
        plain.state &= ~(ControlMask | Mod1Mask | Mod4Mask);
        char plainText[8];
        KeySym plainSym = NoSymbol;
        XLookupString(&plain, plainText, sizeof(plainText), &plainSym, nullptr);
        const int32_t modifiers = X11InputTranslator::ModifierBits(event.state);
        int key = X11InputTranslator::EditingKeyFor(plainSym);
        if (key < 0 && (modifiers & kModifierCtrl) != 0 && event.keycode != 0)
            key = X11InputTranslator::ShortcutLetterFor(
                plainSym, XkbKeycodeToKeysym(event.display, static_cast<KeyCode>(event.keycode), 0, 0));
        if (key >= 0) {
            const TextEditModel& model = m_logic.Model();
            const size_t anchor = model.Anchor();
            const size_t caret = model.Caret();
            if (m_logic.KeyDown(key, modifiers)) {
                m_damaged = true;
                // A selection the keys made (Shift, Control+A) is the new PRIMARY.
                if (!m_logic.IsFinished() && (key == 'A' || anchor != model.Anchor() || caret != model.Caret()))
                    OfferSelection();
                return;
            }
            if (EditingKeyFor(plainSym))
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

    static bool EditingKeyFor(KeySym keysym) { return X11InputTranslator::EditingKeyFor(keysym) >= 0; }

    // --- The mouse

    void HandleButtonPress(const XButtonEvent& event)
    {
        if (m_logic.IsFinished())
            return;
        TextEditModel& model = m_logic.Model();
        if (event.button == Button1) {
            // Unsigned arithmetic keeps the test right across the server clock's wrap.
            const bool quick = m_clicks > 0 &&
                               static_cast<uint32_t>(event.time - m_lastClickTime) <=
                                   X11InputTranslator::kDoubleClickMilliseconds &&
                               std::abs(event.x - m_lastClickX) <= X11InputTranslator::kDoubleClickPixels &&
                               std::abs(event.y - m_lastClickY) <= X11InputTranslator::kDoubleClickPixels;
            m_clicks = quick && m_clicks < 3 ? m_clicks + 1 : 1;
            m_lastClickTime = event.time;
            m_lastClickX = event.x;
            m_lastClickY = event.y;
            const size_t offset = OffsetAt(event.x);
            if (m_clicks == 1) {
                model.PlaceCaret(offset, (event.state & ShiftMask) != 0);
                m_dragUnit = EDragUnit::kCharacter;
            } else if (m_clicks == 2) {
                model.WordAt(offset, m_dragStart, m_dragEnd);
                model.Select(m_dragStart, m_dragEnd);
                m_dragUnit = EDragUnit::kWord;
            } else {
                model.SelectAll();
                m_dragUnit = EDragUnit::kLine;
            }
            m_damaged = true;
        } else if (event.button == Button2) {
            m_clicks = 0;
            // The text last selected anywhere goes in where the button is.
            model.PlaceCaret(OffsetAt(event.x), false);
            std::string text;
            if (VApplication::VXClipboard::GetPrimaryText(text))
                model.Insert(text);
            m_damaged = true;
        }
    }

    void HandleDrag(const XMotionEvent& event)
    {
        if (m_logic.IsFinished() || (event.state & Button1Mask) == 0)
            return;
        TextEditModel& model = m_logic.Model();
        const size_t offset = OffsetAt(event.x);
        switch (m_dragUnit) {
        case EDragUnit::kCharacter: model.PlaceCaret(offset, true); break;
        case EDragUnit::kWord: {
            // Whole words on either side of the one double-clicked.
            size_t start = 0;
            size_t end = 0;
            model.WordAt(offset, start, end);
            if (start < m_dragStart)
                model.Select(m_dragEnd, start);
            else
                model.Select(m_dragStart, std::max(end, m_dragEnd));
            break;
        }
        case EDragUnit::kLine:
        case EDragUnit::kNone: return;
        }
        m_damaged = true;
    }

    // Offers the selection as PRIMARY; a password never leaves the field.
    void OfferSelection()
    {
        const TextEditModel& model = m_logic.Model();
        if (m_logic.IsPassword() || !model.HasSelection() || Live() == nullptr)
            return;
        VApplication::VXClipboard::SetPrimaryText(model.SelectedText());
    }

    // The text offset nearest to a point of the window, measured on the
    // layout the field draws.
    size_t OffsetAt(int x)
    {
        Display* display = Live();
        if (display == nullptr || m_windowGone)
            return m_logic.Model().Caret();
        cairo_surface_t* surface = cairo_xlib_surface_create(display, m_window, m_visual, m_width, m_height);
        cairo_t* cr = cairo_create(surface);
        const FieldLayout layout = Lay(cr);
        int index = 0;
        int trailing = 0;
        pango_layout_xy_to_index(layout.layout, (x - layout.origin) * PANGO_SCALE, 0, &index, &trailing);
        const char* text = pango_layout_get_text(layout.layout);
        const char* place = g_utf8_offset_to_pointer(text + index, trailing);
        const size_t shown = static_cast<size_t>(place - text);
        g_object_unref(layout.layout);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        return m_logic.TextOffset(shown);
    }

    // The field's text laid out for a context, and where it goes: scrolled
    // so that the caret stays in view (or centred when the style says so
    // and it fits).
    struct FieldLayout
    {
        PangoLayout* layout;
        int origin;
        double top;
        int textHeight;
        int caretX;
    };

    FieldLayout Lay(cairo_t* cr)
    {
        PangoLayout* layout = pango_cairo_create_layout(cr);
        // The box's own font as the box draws it (its size in pixels), so
        // nothing jumps when the field opens over the box or closes.
        const bool boxFont = m_look.font != nullptr && m_look.font->GetPlatformFont() != nullptr;
        PangoFontDescription* description = boxFont ? pango_font_description_copy(m_look.font->GetPlatformFont())
                                                    : pango_font_description_from_string("Sans");
        if (!boxFont)
            pango_font_description_set_absolute_size(description, 10.0 * PANGO_SCALE);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        const std::string shown = m_logic.ShownText();
        pango_layout_set_text(layout, shown.c_str(), static_cast<int>(shown.size()));
        int textWidth = 0;
        int textHeight = 0;
        pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
        const int caretX = IndexX(layout, m_logic.ShownOffset(m_logic.Model().Caret()));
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
        // The baseline where the box puts it: half the cap height below the
        // middle.
        double top = (m_height - textHeight) / 2.0;
        TextFontMetrics metrics;
        CairoCanvas canvas(cr);
        if (boxFont && canvas.GetFontMetrics(*m_look.font, metrics))
            top = m_height / 2 + static_cast<int>(metrics.capHeight) / 2 -
                  static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
        return FieldLayout{layout, origin, top, textHeight, caretX};
    }

    void Paint(cairo_t* cr)
    {
        SetSourceColour(cr, m_look.background);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        const FieldLayout field = Lay(cr);
        const TextEditModel& model = m_logic.Model();
        cairo_rectangle(cr, kTextPadding, 0, m_width - 2 * kTextPadding, m_height);
        cairo_clip(cr);
        if (model.HasSelection()) {
            const int x0 = IndexX(field.layout, m_logic.ShownOffset(model.SelectionStart()));
            const int x1 = IndexX(field.layout, m_logic.ShownOffset(model.SelectionEnd()));
            cairo_set_source_rgba(cr, 0.55, 0.7, 0.95, 1.0);
            cairo_rectangle(cr, field.origin + x0, field.top, x1 - x0, field.textHeight);
            cairo_fill(cr);
        }
        SetSourceColour(cr, m_look.text);
        cairo_move_to(cr, field.origin, field.top);
        pango_cairo_show_layout(cr, field.layout);
        cairo_rectangle(cr, field.origin + field.caretX, field.top, 1, field.textHeight);
        cairo_fill(cr);
        g_object_unref(field.layout);
        if (m_look.focus.iAlpha() != 0) {
            cairo_reset_clip(cr);
            SetSourceColour(cr, m_look.focus);
            cairo_set_line_width(cr, 1.0);
            cairo_rectangle(cr, 0.5, 0.5, m_width - 1.0, m_height - 1.0);
            cairo_stroke(cr);
        }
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
    // Clicks in a row (1 to 3) and the last one's place, for double and
    // triple clicks; what a drag with the first button extends by.
    enum class EDragUnit { kNone, kCharacter, kWord, kLine };
    int m_clicks = 0;
    Time m_lastClickTime = 0;
    int m_lastClickX = 0;
    int m_lastClickY = 0;
    EDragUnit m_dragUnit = EDragUnit::kNone;
    size_t m_dragStart = 0;  // the double-clicked word
    size_t m_dragEnd = 0;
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
