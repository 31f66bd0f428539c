/*
 * Draws a push button and turns mouse input into a value and events for its listener, while a
 * separate style object holds the images, colours and option bits. The button has two states:
 * m_bPressed decides most of its look and m_bValue is what callers read. SetPressed brings both to
 * one state silently, and SetPressedAndSend also reports a changed value. A left press makes the
 * button modal, moves then follow the pointer, and the release ends this and settles the value.
 * The style's InitializeClass must run before its names serve as dictionary keys.
 */
#include "VCtrl/CtrlButton.h"

#include "VCtrl/IGraphicsContext.h"

#include "RetainedMember.h"

#include "application/VFont.h"
#include "application/VMouse.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>

namespace VCtrl {

using VApplication::VMouse;

V_DEFINE_CLASS(CtrlButtonStyle, CtrlStyle)
V_DEFINE_CLASS(CtrlButton, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlButton)

VString* CtrlButtonStyle::ms_pchImUpTag = nullptr;
VString* CtrlButtonStyle::ms_pchImDownTag = nullptr;
VString* CtrlButtonStyle::ms_pchImBehindTextUpTag = nullptr;
VString* CtrlButtonStyle::ms_pchImBehindTextDownTag = nullptr;
VString* CtrlButtonStyle::ms_pchImMouseOverTag = nullptr;
VString* CtrlButtonStyle::ms_pchImDisabledTag = nullptr;
VString* CtrlButtonStyle::ms_pchCursorTag = nullptr;
VString* CtrlButtonStyle::ms_pchColFillOnTag = nullptr;
VString* CtrlButtonStyle::ms_pchColFillOffTag = nullptr;
VString* CtrlButtonStyle::ms_pchColTextOnTag = nullptr;
VString* CtrlButtonStyle::ms_pchColTextOffTag = nullptr;
VString* CtrlButtonStyle::ms_pchColTextDisabledTag = nullptr;
VString* CtrlButtonStyle::ms_pchTextOffsetTag = nullptr;
VString* CtrlButtonStyle::ms_pchOptMomentaryTag = nullptr;
VString* CtrlButtonStyle::ms_pchOptSendOnMouseDownTag = nullptr;
VString* CtrlButtonStyle::ms_pchOptTransparentTag = nullptr;
VString* CtrlButtonStyle::ms_pchOptNoGraphicsTag = nullptr;
VString* CtrlButtonStyle::ms_pchOptNoDrawDisabledTag = nullptr;
VString* CtrlButtonStyle::ms_pchOptDrawTextTag = nullptr;
VString* CtrlButtonStyle::ms_pchOptTextLeftJustifyTag = nullptr;
VString* CtrlButtonStyle::ms_pchOptSmartTileTag = nullptr;
VString* CtrlButtonStyle::ms_pchSmartShortenTextTag = nullptr;
VString* CtrlButtonStyle::ms_pchSmartReduceTextTag = nullptr;
VString* CtrlButtonStyle::ms_pchOptDrawDropArrowTag = nullptr;
VString* CtrlButtonStyle::ms_pchOptFadeDisabledTag = nullptr;

namespace {

// These two are both the colours of an unstyled button and the defaults for colours missing from a
// style's data.
const SColour kButtonBlack(0, 0, 0, 255);
const SColour kButtonWhite(255, 255, 255, 255);
// The opacity of a disabled button's body.
constexpr float kDisabledOpacity = 0.4f;

} // namespace

// ---------------------------------------------------------------------------
// The style

void CtrlButtonStyle::InitializeClass()
{
    // The first name stands for the whole table: if it exists, a second call must not make the
    // strings again.
    if (ms_pchImUpTag != nullptr)
        return;
    size_t count = 0;
    const ClassString* tags = Tags(count);
    MakeClassStrings(tags, count);
}

// Walks the same table as InitializeClass, so a row added there is both made and released.
void CtrlButtonStyle::UninitializeClass()
{
    size_t count = 0;
    const ClassString* tags = Tags(count);
    ReleaseClassStrings(tags, count);
}

// Pairs the address of a static member with the name it is to hold. The array is static, so the
// returned pointer stays valid. SerializeAsXML spells its attribute names out again, so renaming
// an image, colour or offset here means changing it there too.
const ClassString* CtrlButtonStyle::Tags(size_t& count)
{
    static const ClassString tags[] = {
        {&ms_pchImUpTag, "imUp"},
        {&ms_pchImDownTag, "imDown"},
        {&ms_pchImBehindTextUpTag, "imBehindTextUp"},
        {&ms_pchImBehindTextDownTag, "imBehindTextDown"},
        {&ms_pchImMouseOverTag, "imMouseOver"},
        {&ms_pchImDisabledTag, "imDisabled"},
        {&ms_pchCursorTag, "cursor"},
        {&ms_pchColFillOnTag, "colFillOn"},
        {&ms_pchColFillOffTag, "colFillOff"},
        {&ms_pchColTextOnTag, "colTextOn"},
        {&ms_pchColTextOffTag, "colTextOff"},
        {&ms_pchColTextDisabledTag, "colTextDisabled"},
        {&ms_pchTextOffsetTag, "textOffset"},
        {&ms_pchOptMomentaryTag, "optMomentary"},
        {&ms_pchOptSendOnMouseDownTag, "optSendOnMouseDown"},
        {&ms_pchOptTransparentTag, "optTransparent"},
        {&ms_pchOptNoGraphicsTag, "optNoGraphics"},
        {&ms_pchOptNoDrawDisabledTag, "optNoDrawDisabled"},
        {&ms_pchOptDrawTextTag, "optDrawText"},
        {&ms_pchOptTextLeftJustifyTag, "optTextLeftJustify"},
        {&ms_pchOptSmartTileTag, "optSmartTile"},
        {&ms_pchSmartShortenTextTag, "smartShortenText"},
        {&ms_pchSmartReduceTextTag, "smartReduceText"},
        {&ms_pchOptDrawDropArrowTag, "optDrawDropArrow"},
        {&ms_pchOptFadeDisabledTag, "optFadeDisabled"},
    };
    // Taken from the array itself, so the count follows when a row is added.
    count = sizeof(tags) / sizeof(tags[0]);
    return tags;
}

// A derived style passes its own class, and null means this one. The starting flag agrees with
// GetDefaultForFlag, so a fresh style and a loaded one that leaves the option out are both
// momentary.
CtrlButtonStyle::CtrlButtonStyle(VClass* pClass) : CtrlStyle(pClass != nullptr ? pClass : TheClass(), kOptMomentary)
{
}

// The flags are taken as given, so a momentary button needs kOptMomentary among them. The
// behind-text and disabled images are not set here; loading or a dictionary can supply them.
CtrlButtonStyle::CtrlButtonStyle(VImage* up, VImage* down, VImage* mouseOver, VMouseCursor* cursor, uint32_t flags,
                                 VFont* font, VClass* pClass)
    : CtrlStyle(pClass != nullptr ? pClass : TheClass(), flags)
{
    ExchangeRetained(m_pImUp, up);
    ExchangeRetained(m_pImDown, down);
    ExchangeRetained(m_pImMouseOver, mouseOver);
    ExchangeRetained(m_pCursor, cursor);
    // The font belongs to the base style, so the destructor below does not release it.
    SetFont(font);
}

CtrlButtonStyle::~CtrlButtonStyle()
{
    ReleaseRetained(m_pImUp);
    ReleaseRetained(m_pImDown);
    ReleaseRetained(m_pImBehindTextUp);
    ReleaseRetained(m_pImBehindTextDown);
    ReleaseRetained(m_pImMouseOver);
    ReleaseRetained(m_pImDisabled);
    ReleaseRetained(m_pCursor);
}

// Expects a single bit. A combined mask matches no case here and goes to the base class, as does a
// bit that belongs to it.
const VString& CtrlButtonStyle::GetStringForFlag(uint32_t bit)
{
    switch (bit) {
    case kOptMomentary:
        return StringOrEmpty(ms_pchOptMomentaryTag);
    case kOptSendOnMouseDown:
        return StringOrEmpty(ms_pchOptSendOnMouseDownTag);
    case kOptTransparent:
        return StringOrEmpty(ms_pchOptTransparentTag);
    case kOptNoGraphics:
        return StringOrEmpty(ms_pchOptNoGraphicsTag);
    case kOptNoDrawDisabled:
        return StringOrEmpty(ms_pchOptNoDrawDisabledTag);
    case kOptDrawText:
        return StringOrEmpty(ms_pchOptDrawTextTag);
    case kOptTextLeftJustify:
        return StringOrEmpty(ms_pchOptTextLeftJustifyTag);
    case kOptSmartTile:
        return StringOrEmpty(ms_pchOptSmartTileTag);
    case kSmartShortenText:
        return StringOrEmpty(ms_pchSmartShortenTextTag);
    case kSmartReduceText:
        return StringOrEmpty(ms_pchSmartReduceTextTag);
    case kOptDrawDropArrow:
        return StringOrEmpty(ms_pchOptDrawDropArrowTag);
    case kOptFadeDisabled:
        return StringOrEmpty(ms_pchOptFadeDisabledTag);
    default:
        return CtrlStyle::GetStringForFlag(bit);
    }
}

bool CtrlButtonStyle::GetDefaultForFlag(uint32_t bit)
{
    // A skin that does not mention it makes momentary buttons.
    if (bit == kOptMomentary)
        return true;
    return CtrlStyle::GetDefaultForFlag(bit);
}

// One call order serves loading and saving. The colour defaults must match those in
// SetStyleFromDictionary, or a style would look different depending on which way it was restored.
void CtrlButtonStyle::SerializeAsXML(VXMLFile& file)
{
    CtrlStyle::SerializeAsXML(file);
    file.SerializeImageAttribute("imDown", m_pImDown);
    file.SerializeImageAttribute("imUp", m_pImUp);
    file.SerializeImageAttribute("imMouseOver", m_pImMouseOver);
    file.SerializeImageAttribute("imBehindTextDown", m_pImBehindTextDown);
    file.SerializeImageAttribute("imBehindTextUp", m_pImBehindTextUp);
    file.SerializeImageAttribute("imDisabled", m_pImDisabled);
    file.SerializeColourAttribute("colBorder", m_colBorder, kButtonBlack);
    file.SerializeColourAttribute("colFillOn", m_colFillOn, kButtonBlack);
    file.SerializeColourAttribute("colFillOff", m_colFillOff, kButtonWhite);
    file.SerializeColourAttribute("colTextOn", m_colTextOn, kButtonWhite);
    file.SerializeColourAttribute("colTextOff", m_colTextOff, kButtonBlack);
    file.SerializeColourAttribute("colTextDisabled", m_colTextDisabled, kButtonBlack);
    if (file.IsSaving()) {
        // Zero is left out of the file, and a load that finds no offset keeps the member as it
        // was.
        if (m_liTextOffset != 0)
            file.WriteAttribute("textOffset", static_cast<int>(m_liTextOffset));
    } else if (file.IsLoading()) {
        // Read into a local, so that the member changes only when the attribute is there.
        int offset = 0;
        if (file.ReadAttribute("textOffset", offset))
            m_liTextOffset = offset;
    }
}

// Adds to the dictionary the base class made and returns that same one. Its keys must match those
// SetStyleFromDictionary reads, or a member is lost on the way back.
VDictionary* CtrlButtonStyle::GetStyleAsDictionary()
{
    VDictionary* dictionary = CtrlStyle::GetStyleAsDictionary();
    AddMemberToDictionary(dictionary, m_pImUp, ms_pchImUpTag);
    AddMemberToDictionary(dictionary, m_pImDown, ms_pchImDownTag);
    AddMemberToDictionary(dictionary, m_pImBehindTextUp, ms_pchImBehindTextUpTag);
    AddMemberToDictionary(dictionary, m_pImBehindTextDown, ms_pchImBehindTextDownTag);
    AddMemberToDictionary(dictionary, m_pImMouseOver, ms_pchImMouseOverTag);
    AddMemberToDictionary(dictionary, m_pImDisabled, ms_pchImDisabledTag);
    // The border's name lives in the base style, so it comes through a getter and not from the
    // table above.
    AddMemberToDictionary(dictionary, m_colBorder, &GetColBorderTag());
    AddMemberToDictionary(dictionary, m_colFillOn, ms_pchColFillOnTag);
    AddMemberToDictionary(dictionary, m_colFillOff, ms_pchColFillOffTag);
    AddMemberToDictionary(dictionary, m_colTextOn, ms_pchColTextOnTag);
    AddMemberToDictionary(dictionary, m_colTextOff, ms_pchColTextOffTag);
    AddMemberToDictionary(dictionary, m_colTextDisabled, ms_pchColTextDisabledTag);
    AddMemberToDictionary(dictionary, static_cast<int>(m_liTextOffset), ms_pchTextOffsetTag);
    return dictionary;
}

void CtrlButtonStyle::SetStyleFromDictionary(const VDictionary* dictionary)
{
    // Without a dictionary the style keeps all its present values.
    if (dictionary == nullptr)
        return;
    CtrlStyle::SetStyleFromDictionary(dictionary);
    RestoreMemberFromDictionary(dictionary, m_pImUp, ms_pchImUpTag);
    RestoreMemberFromDictionary(dictionary, m_pImDown, ms_pchImDownTag);
    RestoreMemberFromDictionary(dictionary, m_pImBehindTextUp, ms_pchImBehindTextUpTag);
    RestoreMemberFromDictionary(dictionary, m_pImBehindTextDown, ms_pchImBehindTextDownTag);
    RestoreMemberFromDictionary(dictionary, m_pImMouseOver, ms_pchImMouseOverTag);
    RestoreMemberFromDictionary(dictionary, m_pImDisabled, ms_pchImDisabledTag);
    RestoreMemberFromDictionary(dictionary, m_colBorder, &GetColBorderTag(), kButtonBlack);
    RestoreMemberFromDictionary(dictionary, m_colFillOn, ms_pchColFillOnTag, kButtonBlack);
    RestoreMemberFromDictionary(dictionary, m_colFillOff, ms_pchColFillOffTag, kButtonWhite);
    RestoreMemberFromDictionary(dictionary, m_colTextOn, ms_pchColTextOnTag, kButtonWhite);
    RestoreMemberFromDictionary(dictionary, m_colTextOff, ms_pchColTextOffTag, kButtonBlack);
    RestoreMemberFromDictionary(dictionary, m_colTextDisabled, ms_pchColTextDisabledTag, kButtonBlack);
    // The fallback here is 0, while the XML load keeps the old offset when none is given.
    int offset = 0;
    RestoreMemberFromDictionary(dictionary, offset, ms_pchTextOffsetTag, 0);
    m_liTextOffset = offset;
}

// ---------------------------------------------------------------------------
// The button

CtrlButton::CtrlButton(CtrlStyle* style, VClass* pClass) : Ctrl(pClass != nullptr ? pClass : TheClass(), style) {}

CtrlButton::~CtrlButton()
{
    ReleaseRetained(m_pText);
}

// Null covers both a missing style and one of another class, so callers need a single test before
// they use the result.
CtrlButtonStyle* CtrlButton::GetButtonStyle() const
{
    // Any other style's bits mean something else: such a button counts as
    // unstyled.
    if (m_pStyle != nullptr && m_pStyle->IsKindOfClass(CtrlButtonStyle::TheClass()))
        return static_cast<CtrlButtonStyle*>(m_pStyle);
    return nullptr;
}

// The string is made first because the call below takes it by reference. From here on the button
// has a text, even if it is empty.
void CtrlButton::SerializeAsXML(VXMLFile& file)
{
    Ctrl::SerializeAsXML(file);
    if (m_pText == nullptr)
        m_pText = VString::New();
    file.SerializeAttribute("text", *m_pText, VString::EmptyString());
}

const VString& CtrlButton::GetText() const
{
    return StringOrEmpty(m_pText);
}

// Null empties the text. An existing string object is reused and given the new content.
bool CtrlButton::SetText(const char* text)
{
    if (m_pText == nullptr)
        m_pText = VString::New();
    *m_pText = text != nullptr ? text : "";
    return true;
}

bool CtrlButton::BoolValue() const
{
    return m_bValue;
}

float CtrlButton::FloatValue() const
{
    return m_bValue ? 1.0f : 0.0f;
}

const VString* CtrlButton::StringValue() const
{
    // Made once and kept for the process: callers hold no reference.
    static VString* const onText = VString::NewString("true");
    static VString* const offText = VString::NewString("false");
    return m_bValue ? onText : offText;
}

// Half is still off: 0.5f gives false and 0.6f gives true. No event is sent, and switching off
// also ends a press in progress, because keepCapture is false.
void CtrlButton::SetValue(float value)
{
    SetPressed(value > 0.5f, false);
}

// No mouse is involved, so the event carries the point (0, 0) and no modifiers.
void CtrlButton::SetValueAndSend(float value)
{
    SetPressedAndSend(value > 0.5f, SPoint(0, 0), 0);
}

void CtrlButton::SetValue(bool value)
{
    SetPressed(value, false);
}

// Emptiness alone decides: any non-empty string turns the button on, whatever it says.
void CtrlButton::SetValue(const VString& value)
{
    SetValue(!value.IsEmpty());
}

// Sets both states and redraws even when nothing changed. It leaves a press in progress modal,
// which SetValue(false) would not.
void CtrlButton::SetValueAndDontSendNotification(bool value)
{
    m_bValue = value;
    m_bPressed = value;
    Invalidate();
}

// The quiet setter. It redraws only if the look changes, but the value follows in any case, since
// the two states can differ beforehand.
void CtrlButton::SetPressed(bool down, bool keepCapture)
{
    if (m_bPressed != down) {
        m_bPressed = down;
        Invalidate();
    }
    m_bValue = down;
    // Switching off gives up the modal state unless the caller asks to keep it. OnMouseMove does
    // ask: a pointer dragged off the button must still be followed, so that coming back presses it
    // again.
    if (!m_bValue && IsModal() && !keepCapture)
        SetModalCtrl(nullptr);
}

// Look and value are compared separately, so an event goes out only for a real change of value.
// For a plain momentary click, the press sets the value to true silently and the release inside
// changes it to false, which sends one kCtrlValCh. If the pointer had left first, the value would
// already be false.
void CtrlButton::SetPressedAndSend(bool down, const SPoint& point, int modifiers)
{
    if (m_bPressed != down) {
        m_bPressed = down;
        Invalidate();
    }
    if (m_bValue == down)
        return;
    // Stored before the report, so a listener that asks the button gets the new value.
    m_bValue = down;
    ReportWithPoint(CtrlEvent::kCtrlValCh, point, modifiers);
}

void CtrlButton::SetEnabled(bool enabled)
{
    // Setting the same state again costs no redraw.
    if (enabled == IsEnabled())
        return;
    Ctrl::SetEnabled(enabled);
    Invalidate();
}

// With a button style and a larger side of 0, the button becomes 32 by 32. A size of 0 by 20 is
// kept, since its larger side is 20, and an unstyled button keeps whatever it is given.
bool CtrlButton::Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener)
{
    SetHighlighted(false);
    SRect sized = rect;
    if (GetButtonStyle() != nullptr && std::max(rect.m_size.m_width, rect.m_size.m_height) == 0)
        sized.m_size = SSize(32, 32);
    return Ctrl::Init(id, sized, parent, listener);
}

// Without a listener nothing is built or sent. A listener may run any code, even code that lets go
// of the button, so the left-button handlers hold a reference while they report.
void CtrlButton::ReportWithPoint(int32_t eventID, const SPoint& point, int modifiers)
{
    if (m_pListener == nullptr)
        return;
    CtrlEvent* event = CtrlEvent::DefaultCtrlEvent(this, eventID, modifiers);
    event->SetPoint(point);
    m_pListener->ControlEvent(event);
}

// ---------------------------------------------------------------------------
// Mouse

bool CtrlButton::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    // Keeps the button alive until the handler returns, even if a listener drops it during a
    // report.
    VObjectRef<Ctrl> keep(this);
    CtrlButtonStyle* style = GetButtonStyle();
    // Modal before the first report, because OnMouseMove and OnMouseLButtonUp act on the press
    // only while this holds.
    SetModalCtrl(this);
    if (style == nullptr) {
        m_bPressed = !m_bPressed;
        Invalidate();
        return true;
    }
    const bool momentary = style->HasFlag(CtrlButtonStyle::kOptMomentary);
    // Worked out before the listener hears of the press, so a value it sets in its handler does
    // not change what this click does. A momentary button goes to true, and a toggle goes to the
    // opposite of its present value.
    const bool newValue = momentary ? true : !m_bValue;
    ReportWithPoint(CtrlEvent::kMouseLBD, point, modifiers);
    // A toggle changes and reports on the press, and so does a momentary button with
    // kOptSendOnMouseDown. Any other momentary button goes down silently and leaves the report to
    // the release.
    if (!momentary || style->HasFlag(CtrlButtonStyle::kOptSendOnMouseDown))
        SetPressedAndSend(newValue, point, modifiers);
    else
        SetPressed(true, true);
    return true;
}

bool CtrlButton::OnMouseMove(const SPoint& point, int)
{
    CtrlButtonStyle* style = GetButtonStyle();
    // Set on every move the button gets, pressed or not.
    if (style != nullptr && style->m_pCursor != nullptr)
        VMouse::SetCursor(style->m_pCursor);
    // A styled toggle does not follow the pointer, since its value was settled on the press.
    if (IsModal() && (style == nullptr || style->HasFlag(CtrlButtonStyle::kOptMomentary))) {
        const bool inside = PointInActiveZone(point);
        // Acts only when the pointer crosses the edge of the zone. Both calls are silent and keep
        // the button modal, so dragging in and out sends no value events.
        if (inside && !m_bValue)
            SetPressed(true, true);
        else if (!inside && m_bValue)
            SetPressed(false, true);
    }
    return true;
}

bool CtrlButton::OnMouseLButtonUp(const SPoint& point, int modifiers)
{
    VObjectRef<Ctrl> keep(this);
    ReportWithPoint(CtrlEvent::kMouseLBU, point, modifiers);
    // The release itself has been reported, but without a press still in progress there is no
    // value to settle.
    if (!IsModal())
        return true;
    // Ended before any value event, so the listener finds the button no longer modal.
    SetModalCtrl(nullptr);
    const bool inside = point.IsInRect(0, 0, Width(), Height());
    CtrlButtonStyle* style = GetButtonStyle();
    if (style == nullptr) {
        if (inside)
            SetPressedAndSend(false, point, modifiers);
        else
            SetPressed(false, true);
        return true;
    }
    const bool momentary = style->HasFlag(CtrlButtonStyle::kOptMomentary);
    // A momentary button returns to false. A toggle keeps the value its press gave it, so the
    // SetPressed below leaves it unchanged.
    const bool finalValue = momentary ? false : m_bValue;
    // Only a momentary button that has not reported yet sends here, and only for a release inside.
    // With kOptSendOnMouseDown the listener heard of true on the press, and the return to false is
    // silent.
    if (inside && momentary && !style->HasFlag(CtrlButtonStyle::kOptSendOnMouseDown))
        SetPressedAndSend(finalValue, point, modifiers);
    else
        SetPressed(finalValue, true);
    return true;
}

// The listener gets kMouseLDC and then the events of a full press and release. A toggle therefore
// changes here too: if the first click turned it on, the double click turns it off again.
bool CtrlButton::OnMouseLButtonDblClick(const SPoint& point, int modifiers)
{
    VObjectRef<Ctrl> keep(this);
    ReportWithPoint(CtrlEvent::kMouseLDC, point, modifiers);
    // One more full click.
    OnMouseLButtonDown(point, modifiers);
    OnMouseLButtonUp(point, modifiers);
    return true;
}

// Handled only when there is a listener to tell, unlike the left button, which is handled in any
// case.
bool CtrlButton::OnMouseRButtonDown(const SPoint& point, int modifiers)
{
    if (m_pListener == nullptr)
        return false;
    ReportWithPoint(CtrlEvent::kMouseRBD, point, modifiers);
    return true;
}

bool CtrlButton::OnMouseRButtonUp(const SPoint& point, int modifiers)
{
    if (m_pListener == nullptr)
        return false;
    ReportWithPoint(CtrlEvent::kMouseRBU, point, modifiers);
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

SColour CtrlButton::TextColour() const
{
    // Disabled comes before pressed. Without a button style the text is black, or white while an
    // enabled button is pressed, to stand out from the plain fill.
    CtrlButtonStyle* style = GetButtonStyle();
    if (!IsEnabled())
        return style != nullptr ? style->m_colTextDisabled : kButtonBlack;
    if (m_bPressed)
        return style != nullptr ? style->m_colTextOn : kButtonWhite;
    return style != nullptr ? style->m_colTextOff : kButtonBlack;
}

void CtrlButton::DrawEdgeTiled(IGraphicsContext& context, VImage* image, const SRect& rect, float alpha)
{
    CtrlButtonStyle* style = GetButtonStyle();
    if (style == nullptr || image == nullptr)
        return;
    // The value, not the drawn state, picks the fill.
    const SColour& fill = m_bValue ? style->m_colFillOn : style->m_colFillOff;
    // Half of the image's larger side: an image of 20 by 12 gives an edge of 10.
    const int edge = std::max(image->Width(), image->Height()) / 2;
    context.DrawImageEdgeTiled(image, fill, rect, edge, alpha);
}

void CtrlButton::Draw(IGraphicsContext& context)
{
    // Paints from back to front: the body, the caption, then the children. The early returns below
    // leave out everything that would follow, children included.
    CtrlButtonStyle* style = GetButtonStyle();
    const int width = Width();
    const int height = Height();
    const SRect whole(0, 0, width, height);
    const bool smartTile = style != nullptr && style->HasFlag(CtrlButtonStyle::kOptSmartTile);

    // Set once the disabled image has been painted, so that the normal body does not cover it. The
    // caption is still drawn.
    bool bodyDrawn = false;
    // With optFadeDisabled a disabled button without a disabled image fades
    // its own body and greys its frame, so that it never looks pressable.
    const bool faded = !IsEnabled() && style != nullptr && style->HasFlag(CtrlButtonStyle::kOptFadeDisabled);
    const float alpha = faded ? kDisabledOpacity : 1.0f;
    if (!IsEnabled() && style != nullptr) {
        if (style->HasFlag(CtrlButtonStyle::kOptNoDrawDisabled))
            return;
        // The style's own disabled image takes precedence over fading the normal one. Untiled, it
        // is drawn at its own size with reduced opacity, whether or not kOptFadeDisabled is set.
        if (VImage* disabled = style->m_pImDisabled) {
            if (smartTile)
                DrawEdgeTiled(context, disabled, whole);
            else
                context.DrawImageWithAlpha(disabled, 0, 0, disabled->Width(), disabled->Height(), 0, 0,
                                           disabled->Width(), disabled->Height(), kDisabledOpacity);
            bodyDrawn = true;
        }
    }

    // Set before the caption, whose measuring and shortening depend on the font.
    context.SetFont(style != nullptr ? style->GetFont() : Ctrl::GetDefaultFont());

    if (!bodyDrawn) {
        VImage* image = nullptr;
        if (style != nullptr) {
            // Pressed wins over hovering, and hovering over the normal look. A missing hover image
            // falls back to the up image, but a missing down image does not: that press shows the
            // plain box below.
            if (m_bPressed)
                image = style->m_pImDown;
            else if (IsHighlighted() && style->m_pImMouseOver != nullptr)
                image = style->m_pImMouseOver;
            else
                image = style->m_pImUp;
            // With this option a missing image means that no caption and no children are drawn
            // either.
            if (image == nullptr && style->HasFlag(CtrlButtonStyle::kOptNoGraphics))
                return;
        }
        if (image != nullptr) {
            if (smartTile) {
                DrawEdgeTiled(context, image, whole, alpha);
            } else {
                // The image is cut to the button and not scaled. A button of 40 by 20 with an
                // image of 50 by 10 shows its left 40 by 10.
                const int w = std::min(width, image->Width());
                const int h = std::min(height, image->Height());
                // An empty button or image leaves nothing to copy.
                if (w > 0 && h > 0 && faded)
                    context.DrawImageWithAlpha(image, 0, 0, w, h, 0, 0, w, h, alpha);
                else if (w > 0 && h > 0)
                    context.DrawImage(image, 0, 0, w, h, 0, 0, w, h);
            }
        } else if (style == nullptr || !style->HasFlag(CtrlStyle::kNoDefaultDrawing)) {
            // The plain box follows the drawn state, while DrawEdgeTiled fills by the value.
            const SColour& fill = m_bPressed ? (style != nullptr ? style->m_colFillOn : kButtonBlack)
                                             : (style != nullptr ? style->m_colFillOff : kButtonWhite);
            context.DrawRectSolid(whole, fill);
            // faded implies a style, so its text colour can be read here without another test.
            const SColour& frame =
                faded ? style->m_colTextDisabled : (style != nullptr ? style->m_colBorder : kButtonBlack);
            context.DrawRect(whole, frame, eLineSolid, 1.0f);
        }
    }

    // An unstyled button shows its text, while a styled one must ask for it. DrawCaption relies on
    // this null test of m_pText.
    if (m_pText != nullptr && (style == nullptr || style->HasFlag(CtrlButtonStyle::kOptDrawText)))
        DrawCaption(context, style);

    // Children come last and so lie over the body and the caption.
    Ctrl::Draw(context, 0, 32767);
}

// Needs m_pText to be set and the font to be chosen already. It paints the patch behind the text,
// then the text, then the arrow.
void CtrlButton::DrawCaption(IGraphicsContext& context, CtrlButtonStyle* style)
{
    const int width = Width();
    const int height = Height();
    const SRect whole(0, 0, width, height);
    const bool leftJustify = style != nullptr && style->HasFlag(CtrlButtonStyle::kOptTextLeftJustify);
    // A skin's offset far outside any button would overflow the box sums.
    const int textOffset = style != nullptr ? std::max(-0x7FFF, std::min(style->m_liTextOffset, 0x7FFF)) : 0;

    if (style != nullptr) {
        VImage* patch = m_bPressed ? style->m_pImBehindTextDown : style->m_pImBehindTextUp;
        if (patch != nullptr) {
            SSize extent;
            context.GetTextExtent(*m_pText, extent);
            // Leaves 3 pixels on either side of the text. Centred text of 34 in a button of 100
            // gives a patch of 40 at (100 - 40) / 2 = 30. Left-justified with an offset of 10, the
            // patch starts at 7.
            const int boxWidth = extent.m_width + 6;
            const int left = leftJustify ? textOffset - 3 : (width - boxWidth) / 2;
            if (style->HasFlag(CtrlButtonStyle::kOptSmartTile)) {
                // The patch is tiled over the whole button but clipped to the strip behind the
                // text, so its pattern lines up with a body tiled the same way.
                context.SaveState();
                context.SetClipRect(left, 0, boxWidth, height);
                DrawEdgeTiled(context, patch, whole);
                context.RestoreState();
            } else {
                // Source and target are the same rectangle, so the strip shows the part of the
                // patch image that belongs at that place.
                context.DrawImage(patch, left, 0, boxWidth, height, left, 0, boxWidth, height);
            }
            context.SetFont(style->GetFont());
        }
    }

    // The drop arrow's rectangle.
    const int h2 = height / 2;
    const int q = h2 / 2;
    // A square of half the button's height, less 3 in height, set 3 pixels from the right edge.
    // The mask rounds down to an even number. For a button of 100 by 20, h2 is 10 and q is 5, so x
    // is 87, y is 4 + 3 = 7, and the size is 10 by 7.
    const SRect arrow(width - h2 - 3, ((h2 - q) & ~1) + 3, h2, h2 - 3);
    const bool dropArrow = style != nullptr && style->HasFlag(CtrlButtonStyle::kOptDrawDropArrow);

    // The text gets the whole button unless the style names a clipping area.
    SRect box = whole;
    if (style != nullptr && style->GetClippingAreaRect() != nullptr) {
        box = style->GetClippingAreaRect()->GetRect();
        if (dropArrow) {
            // Stretches the area up to one pixel before the arrow but does not shrink it. With the
            // arrow at 87, an area from 10 to 60 grows to 86 and gets a width of 76, while one
            // that ends at 95 stays as it is.
            const int right = std::max(box.m_origin.m_x + box.m_size.m_width, arrow.m_origin.m_x - 1);
            box.m_size.m_width = right - box.m_origin.m_x;
        }
    }
    // Centred text ignores the offset.
    const int indent = leftJustify ? textOffset : 0;

    // Shortening works on a copy, so the button keeps its full text for GetText and the next
    // drawing.
    VString text(*m_pText);
    if (style != nullptr && style->HasFlag(CtrlButtonStyle::kSmartShortenText))
        context.ReduceStringToFillTextArea(box.m_size.m_width - indent, *m_pText, text, eReduceMiddleEllipsis);
    // Starts again from the full text, so if both options are set this result replaces the one
    // above.
    if (style != nullptr && style->HasFlag(CtrlButtonStyle::kSmartReduceText))
        context.ReduceStringToFillTextArea(box.m_size.m_width - indent, *m_pText, text, eReduceTruncateEnd);

    const SColour colour = TextColour();
    // The indent moves the start and narrows the width by the same amount, which leaves the right
    // edge in place.
    if (leftJustify)
        context.DrawText(text.Buffer(), colour, box.m_origin.m_x + indent, box.m_origin.m_y,
                         box.m_size.m_width - indent, box.m_size.m_height, eAlignLeft, eAlignMiddle);
    else
        context.DrawTextCentered(box, text.Buffer(), colour);

    if (dropArrow) {
        const int ax = arrow.m_origin.m_x;
        const int ay = arrow.m_origin.m_y;
        // A triangle pointing down, with the first corner repeated to close it. In the example
        // above the points are (87, 7), (97, 7), (92, 14) and (87, 7). It takes the text's colour,
        // so it changes along with the caption.
        const int xs[] = {ax, ax + arrow.m_size.m_width, ax + arrow.m_size.m_width / 2, ax};
        const int ys[] = {ay, ay, ay + arrow.m_size.m_height, ay};
        context.DrawPolyLineSolid(xs, ys, 4, colour);
    }
}

} // namespace VCtrl
