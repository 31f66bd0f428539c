/*
 * Implements a text control and the style that supplies its font, colours and alignment. A label
 * uses a style only if it is of the label kind; without one it draws left-aligned text in the
 * default font, black unless the label has a colour of its own. Changed text requests a redraw,
 * and Draw then combines text, colour and alignment. Mouse presses, releases and double clicks
 * leave the label as it is and go to the listener as events.
 */
#include "VCtrl/CtrlLabel.h"

#include "VCtrl/IGraphicsContext.h"

#include "RetainedMember.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VXMLFile.h"

namespace VCtrl {

V_DEFINE_CLASS(CtrlLabelStyle, CtrlStyle)
V_DEFINE_CLASS(CtrlLabel, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlLabel)

VString* CtrlLabelStyle::ms_pchCenteredTextTag = nullptr;
VString* CtrlLabelStyle::ms_pchColTextHighlightTag = nullptr;
VString* CtrlLabelStyle::ms_pchRightAlignTextTag = nullptr;

namespace {

const SColour& LabelBlack()
{
    // Built on the first call, so the colour is ready even if it is needed while static objects of
    // other files are still being set up.
    static const SColour black(0, 0, 0, 255);
    return black;
}

const SColour& LabelRed()
{
    static const SColour red(255, 0, 0, 255);
    return red;
}

} // namespace

// ---------------------------------------------------------------------------
// The style

void CtrlLabelStyle::InitializeClass()
{
    // The first tag doubles as the mark that the class is set up, so a second call does not create
    // the strings again.
    if (ms_pchCenteredTextTag != nullptr)
        return;
    size_t count = 0;
    const ClassString* tags = Tags(count);
    MakeClassStrings(tags, count);
}

void CtrlLabelStyle::UninitializeClass()
{
    size_t count = 0;
    const ClassString* tags = Tags(count);
    ReleaseClassStrings(tags, count);
}

const ClassString* CtrlLabelStyle::Tags(size_t& count)
{
    static const ClassString tags[] = {
        {&ms_pchCenteredTextTag, "centeredText"},
        {&ms_pchColTextHighlightTag, "colTextHighlight"},
        {&ms_pchRightAlignTextTag, "rightAlignText"},
    };
    count = sizeof(tags) / sizeof(tags[0]);
    return tags;
}

CtrlLabelStyle::CtrlLabelStyle(VClass* pClass) : CtrlStyle(pClass != nullptr ? pClass : TheClass(), 0) {}

CtrlLabelStyle::CtrlLabelStyle(VFont* font, const SColour& text, const SColour& highlight)
    : CtrlStyle(TheClass(), 0), m_colText(text), m_colTextHighlight(highlight)
{
    SetFont(font);
}

CtrlLabelStyle::~CtrlLabelStyle() = default;

const VString& CtrlLabelStyle::GetStringForFlag(uint32_t bit)
{
    if (bit == kCenteredText)
        return StringOrEmpty(ms_pchCenteredTextTag);
    if (bit == kRightAlignText)
        return StringOrEmpty(ms_pchRightAlignTextTag);
    return CtrlStyle::GetStringForFlag(bit);
}

void CtrlLabelStyle::SerializeAsXML(VXMLFile& file)
{
    CtrlStyle::SerializeAsXML(file);
    // The two defaults are repeated in SetStyleFromDictionary and must be changed together, or a
    // missing colour would differ between the XML and the dictionary form.
    file.SerializeColourAttribute("colText", m_colText, LabelBlack());
    file.SerializeColourAttribute("colTextHighlight", m_colTextHighlight, LabelRed());
}

VDictionary* CtrlLabelStyle::GetStyleAsDictionary()
{
    VDictionary* dictionary = CtrlStyle::GetStyleAsDictionary();
    AddMemberToDictionary(dictionary, m_colText, &GetColTextTag());
    AddMemberToDictionary(dictionary, m_colTextHighlight, ms_pchColTextHighlightTag);
    return dictionary;
}

void CtrlLabelStyle::SetStyleFromDictionary(const VDictionary* dictionary)
{
    if (dictionary == nullptr)
        return;
    CtrlStyle::SetStyleFromDictionary(dictionary);
    RestoreMemberFromDictionary(dictionary, m_colText, &GetColTextTag(), LabelBlack());
    RestoreMemberFromDictionary(dictionary, m_colTextHighlight, ms_pchColTextHighlightTag, LabelRed());
}

// ---------------------------------------------------------------------------
// The label

CtrlLabel::CtrlLabel(CtrlStyle* style, VClass* pClass) : Ctrl(pClass != nullptr ? pClass : TheClass(), nullptr)
{
    // The base is given a null style because its constructor cannot reach this class's SetStyle.
    // Calling it here applies the check of the style's kind from the start.
    SetStyle(style);
}

CtrlLabel::~CtrlLabel()
{
    ReleaseRetained(m_pText);
    delete m_pColour;
}

CtrlLabelStyle* CtrlLabel::GetLabelStyle() const
{
    if (m_pStyle != nullptr && m_pStyle->IsKindOfClass(CtrlLabelStyle::TheClass()))
        return static_cast<CtrlLabelStyle*>(m_pStyle);
    return nullptr;
}

void CtrlLabel::SetStyle(CtrlStyle* style)
{
    // A style of another kind is passed on as null rather than ignored, so the call still reaches
    // the base.
    const bool isLabelStyle = style != nullptr && style->IsKindOfClass(CtrlLabelStyle::TheClass());
    Ctrl::SetStyle(isLabelStyle ? style : nullptr);
}

const VString& CtrlLabel::GetText() const
{
    // Text that was never set reads as empty here, although Draw shows "<nil>" for it.
    return StringOrEmpty(m_pText);
}

const VString* CtrlLabel::StringValue() const
{
    return &StringOrEmpty(m_pText);
}

bool CtrlLabel::SetText(const char* text)
{
    // Null counts as the empty string, so after a first call m_pText exists and Draw stops showing
    // "<nil>".
    const char* value = text != nullptr ? text : "";
    if (m_pText == nullptr) {
        m_pText = VString::NewString(value);
    } else {
        // Equal text needs no redraw; the result is true either way.
        if (*m_pText == value)
            return true;
        *m_pText = value;
    }
    Invalidate();
    return true;
}

void CtrlLabel::SetColour(const SColour& colour)
{
    if (m_pColour == nullptr)
        m_pColour = new SColour(colour);
    else
        *m_pColour = colour;
}

SColour CtrlLabel::GetColour() const
{
    // The label's own colour wins over the style even while highlighted: a label set to blue stays
    // blue. The style's two colours count only while m_pColour is null.
    if (m_pColour != nullptr)
        return *m_pColour;
    if (const CtrlLabelStyle* style = GetLabelStyle())
        return IsHighlighted() ? style->m_colTextHighlight : style->m_colText;
    return LabelBlack();
}

void CtrlLabel::Draw(IGraphicsContext& context)
{
    const CtrlLabelStyle* style = GetLabelStyle();
    eStringHorizontalAlignment horizontal = eAlignLeft;
    // Centring is tested first, so it wins if both flags are set.
    if (style != nullptr && style->HasFlag(CtrlLabelStyle::kCenteredText))
        horizontal = eAlignCentre;
    else if (style != nullptr && style->HasFlag(CtrlLabelStyle::kRightAlignText))
        horizontal = eAlignRight;
    context.SaveState();
    context.SetFont(style != nullptr ? style->GetFont() : GetDefaultFont());
    const SColour colour = GetColour();
    // A caption wider than the label keeps its start and ends in "...".
    const VString shown = context.FitTextToWidth(Width(), m_pText != nullptr ? m_pText->Buffer() : "<nil>");
    context.DrawText(shown.Buffer(), colour, 0, 0, Width(), Height(), horizontal, eAlignMiddle);
    context.RestoreState();
}

void CtrlLabel::SerializeAsXML(VXMLFile& file)
{
    Ctrl::SerializeAsXML(file);
    if (file.IsSaving()) {
        // Unset text writes no attribute, so such a label comes back from the file with an empty
        // caption and draws blank instead of "<nil>".
        if (m_pText != nullptr)
            file.WriteAttribute("text", *m_pText);
    } else if (file.IsLoading()) {
        // A label read from a skin has a caption, empty when the element gives none.
        if (m_pText == nullptr)
            m_pText = VString::New();
        file.ReadAttribute("text", *m_pText);
    }
}

bool CtrlLabel::ReportLabelClick(int32_t eventID, const SPoint* point, int modifiers)
{
    // Without a listener no event is made, but the result is still true, so the caller cannot tell
    // the two cases apart.
    if (m_pListener != nullptr) {
        CtrlEvent* event = CtrlEvent::DefaultCtrlEvent(this, eventID, modifiers);
        if (point != nullptr)
            event->SetPoint(*point);
        m_pListener->ControlEvent(event);
    }
    return true;
}

bool CtrlLabel::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    return ReportLabelClick(CtrlEvent::kMouseLBD, &point, modifiers);
}

bool CtrlLabel::OnMouseRButtonDown(const SPoint& point, int modifiers)
{
    return ReportLabelClick(CtrlEvent::kMouseRBD, &point, modifiers);
}

// The release and the double click go out with the reset event's point (0, 0).
bool CtrlLabel::OnMouseLButtonUp(const SPoint&, int modifiers)
{
    return ReportLabelClick(CtrlEvent::kMouseLBU, nullptr, modifiers);
}

bool CtrlLabel::OnMouseLButtonDblClick(const SPoint&, int modifiers)
{
    return ReportLabelClick(CtrlEvent::kMouseLDC, nullptr, modifiers);
}

} // namespace VCtrl
