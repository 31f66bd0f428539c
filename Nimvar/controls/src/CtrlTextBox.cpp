/*
 * Shows a string in a box, lets the user edit it through a popup field, and offers a search
 * variant with a clear button. A style object supplies colours, image, cursor and option flags,
 * and can be saved to XML or to a dictionary. Text changes pass through SetText or StoreText,
 * which ask CanParseThisBuffer first and then either repaint or mark the box dirty. Mouse handlers
 * look at the style flags to decide between starting an edit and telling the listener. The popup
 * editor and the password mask are static, so the boxes share them; m_bEditing records that a box
 * began an edit which KillPopUp has yet to end.
 */
#include "VCtrl/CtrlTextBox.h"

#include "VCtrl/CtrlPopupEditBox.h"
#include "VCtrl/IGraphicsContext.h"

#include "RetainedMember.h"

#include "application/VMouse.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>
#include <cstdio>

namespace VCtrl {

using VApplication::VMouse;

V_DEFINE_CLASS(CtrlTextBoxStyle, CtrlStyle)
V_DEFINE_CLASS(CtrlTextBox, Ctrl)
V_DEFINE_CLASS(CtrlSearchTextBox, CtrlTextBox)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlSearchTextBox)

CtrlTextBoxStyle* CtrlTextBoxStyle::ms_defaultTextBoxStyle = nullptr;
// The tag pointers stay null until InitializeClass has filled them through the table in Tags.
VString* CtrlTextBoxStyle::ms_pchImBackgroundTag = nullptr;
VString* CtrlTextBoxStyle::ms_pchColTextSelectedTag = nullptr;
VString* CtrlTextBoxStyle::ms_pchColBackgroundTag = nullptr;
VString* CtrlTextBoxStyle::ms_pchColFocusTag = nullptr;
VString* CtrlTextBoxStyle::ms_pchCenteredTextTag = nullptr;
VString* CtrlTextBoxStyle::ms_pchOptEditableTag = nullptr;
VString* CtrlTextBoxStyle::ms_pchOptNoBackgroundTag = nullptr;
VString* CtrlTextBoxStyle::ms_pchOptGreyOutDisabledTag = nullptr;
VString* CtrlTextBoxStyle::ms_pchDragableTag = nullptr;
VString* CtrlTextBoxStyle::ms_pchOptSingleClickEditTag = nullptr;
VString* CtrlTextBoxStyle::ms_pchOptNoDragSendValueTag = nullptr;
VString* CtrlTextBoxStyle::ms_pchOptSendValueWhenFocusLostTag = nullptr;
VString* CtrlTextBoxStyle::ms_pchOptSmartTileTag = nullptr;
VString* CtrlTextBoxStyle::ms_pchOptAlphaDisabledTag = nullptr;

// One popup serves the text boxes in turn. StartEdit creates it on first use, and
// UninitializeClass closes and releases it.
CtrlPopupEditBox* CtrlTextBox::ms_pPopupEditBox = nullptr;
VString* CtrlTextBox::ms_pPasswordMask = nullptr;

namespace {

const SColour kTextBoxBlack(0, 0, 0, 255);
const SColour kTextBoxWhite(255, 255, 255, 255);
// Fully transparent; the default of m_colFocus in both the XML and the dictionary code.
const SColour kTextBoxClear(0, 0, 0, 0);
// Cover of a disabled box.
const SColour kTextBoxDisabledGrey(128, 128, 128, 180);
const SColour kClearButtonPressed(96, 96, 96, 255);
const SColour kClearButtonIdle(200, 200, 200, 255);
constexpr int kTextBoxSmartTileEdge = 5;
// Scales the text alpha of a disabled box under kOptAlphaDisabled: 0.25 * 255 is 63.75, which the
// cast in Draw cuts to 63.
constexpr float kTextBoxDisabledAlpha = 0.25f;

} // namespace

// ---------------------------------------------------------------------------
// The style

void CtrlTextBoxStyle::InitializeClass()
{
    // The first tag stands for the whole table, because the strings are made together. A second
    // call therefore returns without making them again.
    if (ms_pchImBackgroundTag != nullptr)
        return;
    size_t count = 0;
    const ClassString* tags = Tags(count);
    MakeClassStrings(tags, count);
}

void CtrlTextBoxStyle::UninitializeClass()
{
    size_t count = 0;
    const ClassString* tags = Tags(count);
    ReleaseClassStrings(tags, count);
    ReleaseRetained(ms_defaultTextBoxStyle);
}

// Pairs the address of each static tag pointer with its text. Creation and release both walk this
// one table, so a tag added here is covered by both. The count is computed from the array and
// needs no upkeep.
const ClassString* CtrlTextBoxStyle::Tags(size_t& count)
{
    static const ClassString tags[] = {
        {&ms_pchImBackgroundTag, "imBackground"},
        {&ms_pchColTextSelectedTag, "colTextSelected"},
        {&ms_pchColBackgroundTag, "colBackground"},
        {&ms_pchColFocusTag, "colFocus"},
        {&ms_pchCenteredTextTag, "centeredText"},
        {&ms_pchOptEditableTag, "optEditable"},
        {&ms_pchOptNoBackgroundTag, "optNoBackground"},
        {&ms_pchOptGreyOutDisabledTag, "optGreyOutDisabled"},
        {&ms_pchDragableTag, "dragable"},
        {&ms_pchOptSingleClickEditTag, "optSingleClickEdit"},
        {&ms_pchOptNoDragSendValueTag, "optNoDragSendValue"},
        {&ms_pchOptSendValueWhenFocusLostTag, "optSendValueWhenFocusLost"},
        {&ms_pchOptSmartTileTag, "optSmartTile"},
        {&ms_pchOptAlphaDisabledTag, "optAlphaDisabled"},
    };
    count = sizeof(tags) / sizeof(tags[0]);
    return tags;
}

// A derived style passes its own class in pClass; null means a plain CtrlTextBoxStyle. Image,
// cursor and font go through their setters rather than the initialiser list, so that construction
// and later changes share the same handling of retained objects.
CtrlTextBoxStyle::CtrlTextBoxStyle(const SColour& text, const SColour& selectedText, const SColour& background,
                                   const SColour& border, VImage* backgroundImage, VFont* font,
                                   VMouseCursor* cursor, int frameOption, int flags, VClass* pClass)
    : CtrlStyle(pClass != nullptr ? pClass : TheClass(), static_cast<uint32_t>(flags)), m_colText(text),
      m_colTextSelected(selectedText), m_colBackground(background), m_colBorder(border),
      m_liFrameOption(frameOption)
{
    SetBackgroundImage(backgroundImage);
    SetCursor(cursor);
    SetFont(font);
}

CtrlTextBoxStyle* CtrlTextBoxStyle::New()
{
    return new CtrlTextBoxStyle(kTextBoxBlack, kTextBoxBlack, kTextBoxWhite, kTextBoxBlack, nullptr, nullptr,
                                nullptr, 0, 0);
}

CtrlTextBoxStyle::~CtrlTextBoxStyle()
{
    ReleaseRetained(m_pImBackground);
    ReleaseRetained(m_pCursor);
}

void CtrlTextBoxStyle::SetBackgroundImage(VImage* image)
{
    ExchangeRetained(m_pImBackground, image);
}

void CtrlTextBoxStyle::SetCursor(VMouseCursor* cursor)
{
    ExchangeRetained(m_pCursor, cursor);
}

// Maps one flag bit to its tag, so the argument must be a single bit and not a combination: two
// bits together match no case here and fall through to CtrlStyle. A new flag needs a case here as
// well as an entry in Tags.
const VString& CtrlTextBoxStyle::GetStringForFlag(uint32_t bit)
{
    switch (bit) {
    case kCenteredText: return StringOrEmpty(ms_pchCenteredTextTag);
    case kOptEditable: return StringOrEmpty(ms_pchOptEditableTag);
    case kOptNoBackground: return StringOrEmpty(ms_pchOptNoBackgroundTag);
    case kOptGreyOutDisabled: return StringOrEmpty(ms_pchOptGreyOutDisabledTag);
    case kDragable: return StringOrEmpty(ms_pchDragableTag);
    case kOptSingleClickEdit: return StringOrEmpty(ms_pchOptSingleClickEditTag);
    case kOptNoDragSendValue: return StringOrEmpty(ms_pchOptNoDragSendValueTag);
    case kOptSendValueWhenFocusLost: return StringOrEmpty(ms_pchOptSendValueWhenFocusLostTag);
    case kOptSmartTile: return StringOrEmpty(ms_pchOptSmartTileTag);
    case kOptAlphaDisabled: return StringOrEmpty(ms_pchOptAlphaDisabledTag);
    default: return CtrlStyle::GetStringForFlag(bit);
    }
}

// The last argument of each colour call is that colour's default. The same defaults appear in
// SetStyleFromDictionary and should be kept equal, or a style would come back differently from the
// two formats.
void CtrlTextBoxStyle::SerializeAsXML(VXMLFile& file)
{
    CtrlStyle::SerializeAsXML(file);
    file.SerializeImageAttribute("imBackground", m_pImBackground);
    file.SerializeColourAttribute("colBackground", m_colBackground, kTextBoxWhite);
    file.SerializeColourAttribute("colBorder", m_colBorder, kTextBoxBlack);
    file.SerializeColourAttribute("colFocus", m_colFocus, kTextBoxClear);
    file.SerializeColourAttribute("colText", m_colText, kTextBoxBlack);
    file.SerializeColourAttribute("colTextSelected", m_colTextSelected, kTextBoxBlack);
}

// Extends the dictionary built by CtrlStyle and hands that same object to the caller. The text and
// border colours use tags obtained from accessors, since the table in Tags has no entry for them.
VDictionary* CtrlTextBoxStyle::GetStyleAsDictionary()
{
    VDictionary* dictionary = CtrlStyle::GetStyleAsDictionary();
    AddMemberToDictionary(dictionary, m_colText, &GetColTextTag());
    AddMemberToDictionary(dictionary, m_colTextSelected, ms_pchColTextSelectedTag);
    AddMemberToDictionary(dictionary, m_colBackground, ms_pchColBackgroundTag);
    AddMemberToDictionary(dictionary, m_colBorder, &GetColBorderTag());
    AddMemberToDictionary(dictionary, m_colFocus, ms_pchColFocusTag);
    AddMemberToDictionary(dictionary, m_pImBackground, ms_pchImBackgroundTag);
    return dictionary;
}

// Reads back what GetStyleAsDictionary wrote, under the same tags. Each colour has a fallback
// value, while the background image is restored without one. A null dictionary leaves the style as
// it is.
void CtrlTextBoxStyle::SetStyleFromDictionary(const VDictionary* dictionary)
{
    if (dictionary == nullptr)
        return;
    CtrlStyle::SetStyleFromDictionary(dictionary);
    RestoreMemberFromDictionary(dictionary, m_colText, &GetColTextTag(), kTextBoxBlack);
    RestoreMemberFromDictionary(dictionary, m_colTextSelected, ms_pchColTextSelectedTag, kTextBoxBlack);
    RestoreMemberFromDictionary(dictionary, m_colBackground, ms_pchColBackgroundTag, kTextBoxWhite);
    RestoreMemberFromDictionary(dictionary, m_colBorder, &GetColBorderTag(), kTextBoxBlack);
    RestoreMemberFromDictionary(dictionary, m_colFocus, ms_pchColFocusTag, kTextBoxClear);
    RestoreMemberFromDictionary(dictionary, m_pImBackground, ms_pchImBackgroundTag);
}

// ---------------------------------------------------------------------------
// The text box

void CtrlTextBox::InitializeClass() {}

void CtrlTextBox::UninitializeClass()
{
    if (ms_pPopupEditBox != nullptr) {
        // The popup has to give up focus while it still exists, so this comes before the release.
        ms_pPopupEditBox->LooseFocus(true);
        ReleaseRetained(ms_pPopupEditBox);
    }
    ReleaseRetained(ms_pPasswordMask);
}

// A null style is replaced by the shared default. The text starts as the word "nil", not as an
// empty string, so a box that was never given a value shows "nil".
CtrlTextBox::CtrlTextBox(CtrlTextBoxStyle* style, VClass* pClass)
    : Ctrl(pClass != nullptr ? pClass : TheClass(),
           style != nullptr ? style : CtrlTextBoxStyle::GetDefaultStyle()),
      m_pText(VString::NewString("nil"))
{
}

CtrlTextBox::~CtrlTextBox()
{
    // Ends an edit that still points at this box before the text goes away. In a destructor the
    // OnEndEdit call inside KillPopUp cannot reach a derived class, because that part of the
    // object is already destroyed.
    KillPopUp();
    ReleaseRetained(m_pText);
}

// Returns null when the control carries a style of another class. Callers must handle that, and
// the drawing code does so with black text on a white box.
CtrlTextBoxStyle* CtrlTextBox::GetTextBoxStyle() const
{
    if (m_pStyle != nullptr && m_pStyle->IsKindOfClass(CtrlTextBoxStyle::TheClass()))
        return static_cast<CtrlTextBoxStyle*>(m_pStyle);
    return nullptr;
}

bool CtrlTextBox::HasStyleFlag(uint32_t bit) const
{
    CtrlTextBoxStyle* style = GetTextBoxStyle();
    return style != nullptr && style->HasFlag(bit);
}

// Gives the text as the user sees it: one asterisk per unit of Length when m_bPassword is set,
// otherwise the text itself.
VString CtrlTextBox::ShownText() const
{
    if (!m_bPassword)
        return *m_pText;
    return VString(std::string(m_pText->Length(), '*').c_str());
}

// Works out m_textRect, the area Draw puts the text in, from the size known after Ctrl::Init. The
// margin is dropped only if the style has both kOptNoBackground and kNoDefaultDrawing. With a
// style, a width of 100, margin 2 and an x offset of 3 give x = 5 and a text width of 95; without
// a style, x = 2 and the width is 96.
bool CtrlTextBox::Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener)
{
    const bool result = Ctrl::Init(id, rect, parent, listener);
    CtrlTextBoxStyle* style = GetTextBoxStyle();
    const int width = Width();
    const int height = Height();
    const int margin =
        style != nullptr && style->HasFlag(CtrlTextBoxStyle::kOptNoBackground) &&
                style->HasFlag(CtrlStyle::kNoDefaultDrawing)
            ? 0
            : 2;
    if (style == nullptr) {
        m_textRect = SRect(margin, 0, width - 2 * margin, height);
    } else {
        const int x = margin + style->m_textOffset.m_x;
        m_textRect = SRect(x, style->m_textOffset.m_y, width - x, height);
    }
    // A box narrower than its margin and offset would otherwise get a negative text width.
    m_textRect.m_size.m_width = std::max(m_textRect.m_size.m_width, 0);
    return result;
}

bool CtrlTextBox::SetParent(Ctrl* parent)
{
    // The popup was placed using the old root and the old absolute position, so it must close
    // before the parent changes.
    KillPopUp();
    return Ctrl::SetParent(parent);
}

// Does nothing if the state is unchanged. Disabling ends a running edit first, so the popup does
// not outlive the enabled state.
void CtrlTextBox::SetEnabled(bool enabled)
{
    if (enabled == IsEnabled())
        return;
    if (!enabled)
        KillPopUp();
    Ctrl::SetEnabled(enabled);
    Invalidate();
}

const VString& CtrlTextBox::GetText() const
{
    return *m_pText;
}

// Accepts any text. SetText and StoreText ask here before they store, and a false answer makes
// both keep the old text and return false.
bool CtrlTextBox::CanParseThisBuffer(const char*)
{
    return true;
}

// Null counts as an empty string. The result tells whether the text was accepted, not whether it
// changed: setting the same text again returns true without a repaint. No event is sent from here,
// so callers such as Clear notify the listener themselves.
bool CtrlTextBox::SetText(const char* text)
{
    if (text == nullptr)
        text = "";
    if (!CanParseThisBuffer(text))
        return false;
    if (*m_pText != text) {
        *m_pText = text;
        Invalidate();
    }
    return true;
}

// Like SetText, but it only marks the box dirty instead of repainting. The new text is requested
// for display when InvalidateIfDirty is called, so several stores in between cost a single
// repaint.
bool CtrlTextBox::StoreText(const char* text)
{
    if (text == nullptr)
        text = "";
    if (!CanParseThisBuffer(text))
        return false;
    if (*m_pText != text) {
        *m_pText = text;
        m_bDirty = true;
    }
    return true;
}

// Returns true if a repaint was requested. The flag is reset, so a second call with no StoreText
// between them returns false.
bool CtrlTextBox::InvalidateIfDirty()
{
    if (!m_bDirty)
        return false;
    m_bDirty = false;
    Invalidate();
    return true;
}

int CtrlTextBox::IntValue() const
{
    return m_pText->ValueAsInteger();
}

// Hands out the box's own string, not a copy. SetText assigns into the same object, so the pointer
// shows later changes and must not be used after the box is destroyed.
const VString* CtrlTextBox::StringValue() const
{
    return m_pText;
}

// The number goes through SetText, so CanParseThisBuffer can still refuse it, and that refusal is
// not reported. The buffer has ample room: the longest 32-bit value, -2147483648, takes 11
// characters and a terminator.
void CtrlTextBox::SetValue(int value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%d", value);
    SetText(buffer);
}

void CtrlTextBox::SetValue(const VString& value)
{
    SetText(value.Buffer());
}

void CtrlTextBox::SetValue(const char* text)
{
    SetText(text);
}

// Without an image it draws a filled, bordered rectangle unless kOptNoBackground or
// kNoDefaultDrawing is set. These two flags are not consulted when there is an image, which is
// drawn regardless. The disabled alpha applies to the image only, not to the plain rectangle.
void CtrlTextBox::DrawBackground(IGraphicsContext& context)
{
    const int width = Width();
    const int height = Height();
    CtrlTextBoxStyle* style = GetTextBoxStyle();
    if (style == nullptr) {
        context.DrawRectSolid(0, 0, width, height, kTextBoxWhite);
        context.DrawRect(0, 0, width, height, kTextBoxBlack, eLineSolid, 1.0f);
        return;
    }
    const float alpha = style->HasFlag(CtrlTextBoxStyle::kOptAlphaDisabled) && !IsEnabled() ? kTextBoxDisabledAlpha : 1.0f;
    if (style->m_pImBackground == nullptr) {
        if (!style->HasFlag(CtrlTextBoxStyle::kOptNoBackground) && !style->HasFlag(CtrlStyle::kNoDefaultDrawing)) {
            context.DrawRectSolid(0, 0, width, height, style->m_colBackground);
            context.DrawRect(0, 0, width, height, style->m_colBorder, eLineSolid, 1.0f);
        }
        return;
    }
    VImage* image = style->m_pImBackground;
    if (style->HasFlag(CtrlTextBoxStyle::kOptSmartTile)) {
        context.DrawImageEdgeTiled(image, style->m_colBackground, SRect(0, 0, width, height), kTextBoxSmartTileEdge, alpha);
    } else {
        // The image keeps its own size and starts at the top left corner; it is not stretched. A
        // 40 pixel wide image in a 100 pixel wide box covers the left 40 pixels.
        const int w = image->Width();
        const int h = image->Height();
        context.DrawImageWithAlpha(image, 0, 0, w, h, 0, 0, w, h, alpha);
    }
}

// Paints in layers: background, text, optional frame, then the grey cover. The cover has to come
// last, since it is meant to lie over the text and frame of a disabled box.
void CtrlTextBox::Draw(IGraphicsContext& context)
{
    DrawBackground(context);
    CtrlTextBoxStyle* style = GetTextBoxStyle();
    VFont* font = style != nullptr ? style->GetFont() : Ctrl::GetDefaultFont();
    context.SetFont(font);
    const bool faded = style != nullptr && style->HasFlag(CtrlTextBoxStyle::kOptAlphaDisabled) && !IsEnabled();
    SColour colour = style != nullptr ? style->m_colText : kTextBoxBlack;
    // Replaces the alpha of the style's text colour rather than scaling it, so an enabled box
    // draws with 255 whatever the style holds. The change is made to a local colour and leaves the
    // style untouched.
    colour.iSetAlpha(static_cast<int>((faded ? kTextBoxDisabledAlpha : 1.0f) * 255));
    const char* shown = m_pText->Buffer();
    if (m_bPassword) {
        if (ms_pPasswordMask == nullptr)
            ms_pPasswordMask = VString::NewString("");
        *ms_pPasswordMask = std::string(m_pText->Length(), '*').c_str();
        // The mask is shared and rewritten for each password box that draws, so this pointer is
        // good for the current Draw only.
        shown = ms_pPasswordMask->Buffer();
    }
    const bool centred = style != nullptr && style->HasFlag(CtrlTextBoxStyle::kCenteredText);
    // Text wider than the box keeps its start and ends in "..."; the popup
    // edit box shows all of it while it is edited.
    const VString fitted = context.FitTextToWidth(m_textRect.m_size.m_width, shown);
    // The buffer belongs to the local string fitted, which must stay alive until DrawText has run.
    shown = fitted.Buffer();
    context.DrawText(shown, colour, m_textRect.m_origin.m_x, m_textRect.m_origin.m_y, m_textRect.m_size.m_width,
                     m_textRect.m_size.m_height, centred ? eAlignCentre : eAlignLeft, eAlignMiddle);
    // The frame uses the text colour, not m_colBorder, and is drawn only for frame option 1.
    if (m_bFrame && style != nullptr && style->m_liFrameOption == 1)
        context.DrawRect(0, 0, Width(), Height(), style->m_colText, eLineSolid, 1.0f);
    if (style != nullptr && style->HasFlag(CtrlTextBoxStyle::kOptGreyOutDisabled) && !IsEnabled())
        context.DrawRectSolid(0, 0, Width(), Height(), kTextBoxDisabledGrey);
}

// Tries three outcomes in order: start an edit, notify the listener, or fall back to Ctrl. A
// single click edits only if both kOptSingleClickEdit and kOptEditable are set. Once a listener
// has been notified the click counts as handled and Ctrl does not see it. A disabled box goes
// straight to Ctrl.
bool CtrlTextBox::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    if (IsEnabled() && HasStyleFlag(CtrlTextBoxStyle::kOptSingleClickEdit) &&
        HasStyleFlag(CtrlTextBoxStyle::kOptEditable)) {
        StartEdit();
        return true;
    }
    if (IsEnabled() && m_pListener != nullptr) {
        NotifyAt(CtrlEvent::kMouseLBD, point, modifiers);
        return true;
    }
    return Ctrl::OnMouseLButtonDown(point, modifiers);
}

bool CtrlTextBox::OnMouseLButtonUp(const SPoint&, int)
{
    return true;
}

// Needs kOptEditable alone, so a box without kOptSingleClickEdit is edited by double click. In
// other cases the listener, if there is one, hears of the double click.
bool CtrlTextBox::OnMouseLButtonDblClick(const SPoint& point, int modifiers)
{
    if (IsEnabled() && HasStyleFlag(CtrlTextBoxStyle::kOptEditable)) {
        StartEdit();
        return true;
    }
    NotifyAt(CtrlEvent::kMouseLDC, point, modifiers);
    return true;
}

bool CtrlTextBox::OnMouseMove(const SPoint& point, int modifiers)
{
    CtrlTextBoxStyle* style = GetTextBoxStyle();
    if (style != nullptr && style->m_pCursor != nullptr)
        VMouse::SetCursor(style->m_pCursor);
    return Ctrl::OnMouseMove(point, modifiers);
}

// A dropped string becomes the text and is reported as a value change; other objects, and null,
// are passed to the listener as a drop. If the box has a text box style without kOptEditable, a
// string is swallowed with no change and no event.
bool CtrlTextBox::OnDroppedObject(const SPoint& point, int modifiers, VObject* object, ICtrlDragSource*)
{
    if (object != nullptr && object->IsKindOfClass(VString::TheClass())) {
        if (GetTextBoxStyle() != nullptr && !HasStyleFlag(CtrlTextBoxStyle::kOptEditable))
            return true;
        SetText(static_cast<VString*>(object)->Buffer());
        NotifyAt(CtrlEvent::kCtrlValCh, point, modifiers);
        return true;
    }
    NotifyAt(CtrlEvent::kDroppedObject, point, modifiers, object);
    return true;
}

// Fills in the shared default event and sends it; does nothing without a listener. Point and
// object must be set before ControlEvent, because the listener reads them during that call.
void CtrlTextBox::NotifyAt(int32_t eventID, const SPoint& point, int modifiers, VObject* object)
{
    if (m_pListener == nullptr)
        return;
    CtrlEvent* event = CtrlEvent::DefaultCtrlEvent(this, eventID, modifiers);
    event->SetPoint(point);
    event->SetDraggedObject(object);
    m_pListener->ControlEvent(event);
    // The shared event keeps no object it does not own.
    event->SetDraggedObject(nullptr);
}

// Tells whether the shared popup has an open field, whichever box opened it. For the state of one
// particular box, m_bEditing is the value to look at.
bool CtrlTextBox::IsEditingTextBox()
{
    return ms_pPopupEditBox != nullptr && ms_pPopupEditBox->GetField() != nullptr;
}

// Opens the shared popup over this box. Control comes back at once, while the edit goes on until
// KillPopUp or the popup itself ends it.
bool CtrlTextBox::StartEdit()
{
    m_bEditing = true;
    ICtrlRoot* root = RootCtrlInterface();
    if (root != nullptr) {
        const VString empty("");
        root->SetToolTipText(&empty, this, static_cast<ICtrlToolTipProvider::EToolTipPosition>(4));
    }
    if (ms_pPopupEditBox == nullptr)
        ms_pPopupEditBox = new CtrlPopupEditBox();
    // Set anew for each edit, because the popup may still carry the choice of the box that used it
    // before.
    ms_pPopupEditBox->SetStyleFlag(HasStyleFlag(CtrlTextBoxStyle::kOptSendValueWhenFocusLost));
    if (root != nullptr) {
        SRect rect(AbsoluteOffset(), GetRect().m_size);
        // Low boxes get a field 14 high, roughly centred on them. A box at y = 100 with height 12
        // gives (12 - 15) / 2 = -1, so the field runs from 99 to 113. Integer division rounds
        // towards zero: height 10 gives -2, not -3.
        if (rect.m_size.m_height <= 13) {
            rect.m_origin.m_y += (rect.m_size.m_height - 15) / 2;
            rect.m_size.m_height = 14;
        }
        ms_pPopupEditBox->Create(rect, root, this);
    }
    OnBeginEdit();
    return true;
}

// Ends this box's edit and repaints it; does nothing if no edit was begun.
void CtrlTextBox::KillPopUp()
{
    if (!m_bEditing)
        return;
    // Cleared before LooseFocus, so that a call coming back into KillPopUp from there returns at
    // once and OnEndEdit is not run twice by it.
    m_bEditing = false;
    // The popup is shared, so another box may have taken it over since. Without the comparison
    // with this box, ending a stale edit here would close the other box's field.
    if (ms_pPopupEditBox != nullptr && ms_pPopupEditBox->GetField() != nullptr &&
        ms_pPopupEditBox->GetTextBox() == this)
        ms_pPopupEditBox->LooseFocus(true);
    OnEndEdit();
    Invalidate();
}

// ---------------------------------------------------------------------------
// The search box

CtrlSearchTextBox::CtrlSearchTextBox(CtrlTextBoxStyle* style, VClass* pClass)
    : CtrlTextBox(style, pClass != nullptr ? pClass : TheClass())
{
}

CtrlSearchTextBox::~CtrlSearchTextBox()
{
    ReleaseRetained(m_pClearImage);
}

// Reserves a square as high as the box at the right end for the clear button. With a width of 200
// and a height of 20 the button starts at x = 178 and the text is 176 wide, so text starting at
// the usual margin of 2 ends exactly where the button begins. This must follow CtrlTextBox::Init,
// which sets m_textRect first.
bool CtrlSearchTextBox::Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener)
{
    const bool result = CtrlTextBox::Init(id, rect, parent, listener);
    if (result) {
        const int width = Width();
        const int height = Height();
        m_clearRect = SRect(width - height - 2, 0, height, height);
        m_textRect.m_size.m_width = std::max(width - height - 4, 0);
    }
    return result;
}

bool CtrlSearchTextBox::InClearButton(const SPoint& point) const
{
    return m_clearRect.ContainsPoint(point);
}

// The text is emptied before the event goes out, so a listener that reads the box in its handler
// finds the new value.
void CtrlSearchTextBox::Clear()
{
    SetText("");
    if (m_pListener != nullptr)
        m_pListener->ControlEvent(CtrlEvent::DefaultCtrlEvent(this, CtrlEvent::kCtrlValCh, 0));
    m_bPressed = false;
}

void CtrlSearchTextBox::Draw(IGraphicsContext& context)
{
    CtrlTextBox::Draw(context);
    // No clear button during an edit, or when the text is empty or just white space.
    if (m_bEditing || m_pText->IsEmpty() || m_pText->IsStringAllWhiteSpace())
        return;
    if (m_pClearImage != nullptr) {
        context.DrawImage(m_pClearImage, m_clearRect.m_origin, m_clearRect.m_size, SPoint(0, 0),
                          SSize(m_pClearImage->Width(), m_pClearImage->Height()));
        return;
    }
    const SRect& r = m_clearRect;
    // The circle is inset by 2 on each side, so a 20 pixel square holds one 16 pixels across.
    context.DrawEllipseSolid(r.m_origin.m_x + 2, r.m_origin.m_y + 2, r.m_size.m_width - 4, r.m_size.m_height - 4,
                             m_bPressed ? kClearButtonPressed : kClearButtonIdle);
    context.DrawText("X", kTextBoxBlack, r.m_origin.m_x - 1, r.m_origin.m_y, r.m_size.m_width, r.m_size.m_height,
                     eAlignCentre, eAlignMiddle);
}

// Clicks on the button area are kept from CtrlTextBox, which might otherwise start an edit. The
// pressed flag makes Draw use the darker fill; clearing waits for the button to be released.
bool CtrlSearchTextBox::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    if (InClearButton(point)) {
        m_bPressed = true;
        return true;
    }
    return CtrlTextBox::OnMouseLButtonDown(point, modifiers);
}

bool CtrlSearchTextBox::OnMouseLButtonUp(const SPoint& point, int)
{
    if (InClearButton(point))
        Clear();
    return true;
}

bool CtrlSearchTextBox::OnMouseLButtonDblClick(const SPoint& point, int modifiers)
{
    if (InClearButton(point)) {
        Clear();
        return true;
    }
    return CtrlTextBox::OnMouseLButtonDblClick(point, modifiers);
}

// Draw hides the clear button while m_bEditing is set, so the flag must be down once an edit ends.
// KillPopUp has already cleared it when it calls here, and clearing it again does no harm.
void CtrlSearchTextBox::OnEndEdit()
{
    m_bEditing = false;
}

} // namespace VCtrl
