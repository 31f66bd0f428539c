/*
 * Implements a scrolling list of text lines with one selectable row, and the style that holds its
 * colours, option flags and slider style. Init creates the scroll bar and works out how many rows
 * fit, and CalcScrollBar then sets the bar from the line count. A click goes through SetSelection,
 * which scrolls the row into view and tells the listener, while the bar reports back through
 * ControlEvent to SetTopLine. The top line, the number of visible rows and the selection are
 * shared by these methods and decide what Draw paints. Init has to run first, since the row count
 * comes from the height it is given.
 */
#include "VCtrl/CtrlListBox.h"

#include "VCtrl/CtrlSlider.h"
#include "VCtrl/IGraphicsContext.h"

#include "RetainedMember.h"

#include "application/VText.h"

#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VDictionary.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VObjectContainer.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>

namespace VCtrl {

V_DEFINE_CLASS(CtrlListBoxStyle, CtrlStyle)
V_DEFINE_CLASS(CtrlListBox, Ctrl)

VString* CtrlListBoxStyle::ms_sSliderStyleTag = nullptr;
VString* CtrlListBoxStyle::ms_sOptNoBackFillTag = nullptr;
VString* CtrlListBoxStyle::ms_sOptNotEditableTag = nullptr;
VString* CtrlListBoxStyle::ms_sOptNoSelectionTag = nullptr;

// The same grey as kListGrey, which is defined further down; InitializeClass assigns it again.
// Draw uses it when the list has no style of the list box kind.
SColour CtrlListBox::ms_defaultHighlightColour(150, 150, 150, 255);

namespace {

const SColour kListBlack(0, 0, 0, 255);
const SColour kListWhite(255, 255, 255, 255);
const SColour kListGrey(150, 150, 150, 255);

} // namespace

// ---------------------------------------------------------------------------
// The style

void CtrlListBoxStyle::InitializeClass()
{
    // The slider style tag stands for the whole set: once it exists, the strings are not made a
    // second time.
    if (ms_sSliderStyleTag != nullptr)
        return;
    size_t count = 0;
    const ClassString* tags = Tags(count);
    MakeClassStrings(tags, count);
}

void CtrlListBoxStyle::UninitializeClass()
{
    size_t count = 0;
    const ClassString* tags = Tags(count);
    ReleaseClassStrings(tags, count);
}

const ClassString* CtrlListBoxStyle::Tags(size_t& count)
{
    static const ClassString tags[] = {
        {&ms_sSliderStyleTag, "sliderStyle"},
        {&ms_sOptNoBackFillTag, "optNoBackFill"},
        {&ms_sOptNotEditableTag, "optNotEditable"},
        {&ms_sOptNoSelectionTag, "optNoSelection"},
    };
    count = sizeof(tags) / sizeof(tags[0]);
    return tags;
}

CtrlListBoxStyle::CtrlListBoxStyle(CtrlSliderStyle* sliderStyle, uint32_t flags, VClass* pClass)
    : CtrlStyle(pClass != nullptr ? pClass : TheClass(), flags)
{
    SetSliderStyle(sliderStyle);
}

CtrlListBoxStyle* CtrlListBoxStyle::New()
{
    return new CtrlListBoxStyle(CtrlSliderStyle::GetDefaultVSliderStyle(), 0);
}

CtrlListBoxStyle::~CtrlListBoxStyle()
{
    ReleaseRetained(m_pSliderStyle);
}

void CtrlListBoxStyle::SetSliderStyle(CtrlSliderStyle* style)
{
    // The destructor gives the style up with ReleaseRetained, so a change must go through this
    // exchange and not through a plain assignment.
    ExchangeRetained(m_pSliderStyle, style);
}

const VString& CtrlListBoxStyle::GetStringForFlag(uint32_t bit)
{
    switch (bit) {
    case kOptNoBackFill:
        return StringOrEmpty(ms_sOptNoBackFillTag);
    case kOptNotEditable:
        return StringOrEmpty(ms_sOptNotEditableTag);
    case kOptNoSelection:
        return StringOrEmpty(ms_sOptNoSelectionTag);
    default:
        return CtrlStyle::GetStringForFlag(bit);
    }
}

void CtrlListBoxStyle::SerializeAsXML(VXMLFile& file)
{
    CtrlStyle::SerializeAsXML(file);
    // These four defaults are repeated in SetStyleFromDictionary; keep the two lists in step.
    file.SerializeColourAttribute("colText", m_colText, kListBlack);
    file.SerializeColourAttribute("colHighlight", m_colHighlight, kListGrey);
    file.SerializeColourAttribute("colBorder", m_colBorder, kListBlack);
    file.SerializeColourAttribute("colFill", m_colFill, kListWhite);
    if (file.IsSaving()) {
        if (m_pSliderStyle != nullptr)
            file.SerializeObject("sliderStyle", m_pSliderStyle);
        return;
    }
    if (!file.IsLoading())
        return;
    // Loading fills a fresh slider style, because the current one may be the default style that
    // New passes in, and reading into that would change it for its other users. If the element is
    // not read, the current style stays.
    VObjectRef<CtrlSliderStyle> read(CtrlSliderStyle::New(), true);
    // The nested style belongs to this one and is written with it, not on
    // its own from the registry.
    CtrlStyle::UnregisterStyle(read.Get());
    if (file.SerializeObject("sliderStyle", read.Get()))
        SetSliderStyle(read.Get());
}

VDictionary* CtrlListBoxStyle::GetStyleAsDictionary()
{
    // The four colours are added here; the nested slider style is carried by the XML form instead.
    VDictionary* dictionary = CtrlStyle::GetStyleAsDictionary();
    AddMemberToDictionary(dictionary, m_colText, &GetColTextTag());
    AddMemberToDictionary(dictionary, m_colHighlight, &GetColHighlightTag());
    AddMemberToDictionary(dictionary, m_colBorder, &GetColBorderTag());
    AddMemberToDictionary(dictionary, m_colFill, &GetColFillTag());
    return dictionary;
}

void CtrlListBoxStyle::SetStyleFromDictionary(const VDictionary* dictionary)
{
    if (dictionary == nullptr)
        return;
    CtrlStyle::SetStyleFromDictionary(dictionary);
    RestoreMemberFromDictionary(dictionary, m_colText, &GetColTextTag(), kListBlack);
    RestoreMemberFromDictionary(dictionary, m_colHighlight, &GetColHighlightTag(), kListGrey);
    RestoreMemberFromDictionary(dictionary, m_colBorder, &GetColBorderTag(), kListBlack);
    RestoreMemberFromDictionary(dictionary, m_colFill, &GetColFillTag(), kListWhite);
}

// ---------------------------------------------------------------------------
// The list

void CtrlListBox::InitializeClass()
{
    ms_defaultHighlightColour = kListGrey;
}

void CtrlListBox::UninitializeClass() {}

CtrlListBox::CtrlListBox(CtrlListBoxStyle* style, VClass* pClass)
    : Ctrl(pClass != nullptr ? pClass : TheClass(), style),
      // Thread-safe: the lines may be filled while the list draws them.
      m_pLines(new VObjectContainer(nullptr, 0, true))
{
}

CtrlListBox::~CtrlListBox()
{
    ReleaseRetained(m_pScrollBar);
    ReleaseRetained(m_pLines);
}

CtrlListBoxStyle* CtrlListBox::GetListBoxStyle() const
{
    // The base pointer can hold another kind of style. The test makes the cast valid, and callers
    // have to cope with null.
    if (m_pStyle != nullptr && m_pStyle->IsKindOfClass(CtrlListBoxStyle::TheClass()))
        return static_cast<CtrlListBoxStyle*>(m_pStyle);
    return nullptr;
}

int CtrlListBox::LineCount() const
{
    return m_pLines->Count();
}

bool CtrlListBox::Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener)
{
    // The bar is created once; a later Init only gives it a new place and size.
    if (m_pScrollBar == nullptr) {
        CtrlListBoxStyle* style = GetListBoxStyle();
        CtrlSliderStyle* barStyle =
            style != nullptr ? style->GetSliderStyle() : CtrlSliderStyle::GetDefaultVSliderStyle();
        m_pScrollBar = new CtrlSlider(barStyle);
        m_pScrollBar->SetDynamicCtrl(true);
    }
    const bool result = Ctrl::Init(id, rect, parent, listener);
    const int width = rect.m_size.m_width;
    const int height = rect.m_size.m_height;
    // The bar takes a strip at the right edge over the full height, with the list as both parent
    // and listener. In a list 200 wide, a bar 16 wide starts at x 184.
    m_pScrollBar->Init(kScrollBarID, SRect(width - m_scrollBarWidth, 0, m_scrollBarWidth, height), this, this);
    m_pScrollBar->SetVisible(m_bScrollable);
    // A partly visible last row is not counted: 100 pixels at 16 per line give 6 rows. The line
    // height must not be zero, and the result must be stored before CalcScrollBar reads it.
    m_visibleLines = height / m_lineHeight;
    CalcScrollBar();
    CtrlStyle* style = GetStyle();
    if (style != nullptr && style->HasFlag(CtrlListBoxStyle::kOptNotEditable))
        SetSelection(-1, false);
    return result;
}

void CtrlListBox::CalcScrollBar()
{
    if (m_pScrollBar == nullptr)
        return;
    const int n = LineCount();
    const int hidden = n - m_visibleLines;
    // An empty list counts as wholly visible, which avoids dividing by zero. The cap is for short
    // lists: 5 lines in 10 rows would otherwise give 2.0.
    m_pScrollBar->SetSliderPortion(n == 0 ? 1.0f
                                          : std::min(1.0f, static_cast<float>(m_visibleLines) / static_cast<float>(n)));
    m_bScrollable = hidden > 0;
    m_pScrollBar->SetValue(hidden < 1 ? 0.0f : static_cast<float>(m_topLine) / static_cast<float>(hidden));
    m_pScrollBar->SetVisible(m_bScrollable);
    Invalidate();
}

bool CtrlListBox::SetTopLine(int line)
{
    // The upper limit is applied before the lower one because hidden can be negative. With 3 lines
    // and 10 rows it is -7, so the line becomes -7 and then 0; the other way round it would end up
    // negative.
    const int hidden = LineCount() - m_visibleLines;
    if (line > hidden)
        line = hidden;
    line = std::max(line, 0);
    if (line != m_topLine) {
        m_topLine = line;
        Invalidate();
    }
    if (m_pScrollBar != nullptr && hidden > 0)
        m_pScrollBar->SetValue(static_cast<float>(m_topLine) / static_cast<float>(hidden));
    return true;
}

bool CtrlListBox::SetSelection(int index, bool send)
{
    // A negative index clears the selection without scrolling or sending an event.
    if (index < 0) {
        m_selection = -1;
        return true;
    }
    const int n = LineCount();
    // An index past the end selects the last line. In an empty list this gives -1, which is no
    // selection.
    if (index >= n)
        index = n - 1;
    if (index == m_selection)
        return true;
    m_selection = index;
    int top = m_topLine;
    if (index < top)
        top = index;
    if (index > top + m_visibleLines - 2)
        top = index - m_visibleLines + 1;
    SetTopLine(std::max(top, 0));
    if (send && m_pListener != nullptr)
        SendEvent(CtrlEvent::kCtrlValCh, 0);
    Invalidate();
    return true;
}

int CtrlListBox::IntValue() const
{
    return m_selection;
}

void CtrlListBox::SetValue(int value)
{
    // Setting the value from code does not notify the listener; a click does, if it changes the
    // selection.
    SetSelection(value, false);
}

void CtrlListBox::ControlEvent(CtrlEvent* event)
{
    if (event == nullptr || event->EventID() != CtrlEvent::kCtrlValCh)
        return;
    Ctrl* source = event->GetSource();
    if (source == nullptr || source->GetID() != kScrollBarID)
        return;
    // Reverses the fraction computed in SetTopLine and truncates to a whole line. A list that fits
    // has 0 hidden lines, so the top line stays 0 whatever the bar reports.
    const int hidden = std::max(0, LineCount() - m_visibleLines);
    SetTopLine(static_cast<int>(static_cast<float>(hidden) * source->FloatValue()));
}

bool CtrlListBox::OnMouseLButtonDown(const SPoint& point, int)
{
    CtrlStyle* style = GetStyle();
    if (style != nullptr && style->HasFlag(CtrlListBoxStyle::kOptNotEditable))
        return false;
    // The 2 matches the offset at which Draw places the highlight bar. With 16-pixel lines, y 17
    // falls in row 0 and y 18 in row 1, while 0 and 1 select nothing. A click below the last line
    // is brought back to it by SetSelection.
    if (point.m_y > 1)
        SetSelection(m_topLine + (point.m_y - 2) / m_lineHeight, true);
    return true;
}

bool CtrlListBox::OnMouseLButtonDblClick(const SPoint&, int)
{
    return false;
}

bool CtrlListBox::OnMouseWheel(const SPoint& point, float delta, int modifiers)
{
    if (m_pScrollBar == nullptr || !m_pScrollBar->IsVisible())
        return false;
    // The bar gets the point relative to its own origin, not to the list's.
    const SPoint& origin = m_pScrollBar->GetRect().m_origin;
    return m_pScrollBar->OnMouseWheel(SPoint(point.m_x - origin.m_x, point.m_y - origin.m_y), delta, modifiers);
}

bool CtrlListBox::OnKeyDown(int key, int modifiers)
{
    VLog::TraceDebug("KeyDown: %i, flags: %x\n", key, static_cast<unsigned>(modifiers));
    return false;
}

VMouseCursor* CtrlListBox::GetDragCursor(const ICtrlDragSource* source, const VObject* object)
{
    return Ctrl::GetDragCursor(source, object);
}

void CtrlListBox::Draw(IGraphicsContext& context)
{
    CtrlListBoxStyle* style = GetListBoxStyle();
    // Flags are taken from whatever style is set, but the colours need a style of the list box
    // kind and otherwise fall back to fixed ones.
    CtrlStyle* anyStyle = GetStyle();
    const bool defaultDrawing = anyStyle == nullptr || !anyStyle->HasFlag(CtrlStyle::kNoDefaultDrawing);
    const SRect whole(0, 0, Width(), Height());
    SRect clip = whole;
    if (m_pScrollBar != nullptr && m_pScrollBar->IsVisible())
        clip.m_size.m_width = std::max(0, Width() - m_scrollBarWidth);

    // The fill comes before the clip is set, so it also covers the strip behind the scroll bar.
    if (defaultDrawing && (anyStyle == nullptr || !anyStyle->HasFlag(CtrlListBoxStyle::kOptNoBackFill)))
        context.DrawRectSolid(whole, style != nullptr ? style->m_colFill : kListWhite);
    context.SetFont(GetDefaultFont());
    context.SaveState();
    context.SetClipRect(clip);
    const bool highlight = anyStyle == nullptr || !anyStyle->HasFlag(CtrlListBoxStyle::kOptNoSelection);
    const SColour& highlightColour = style != nullptr ? style->m_colHighlight : ms_defaultHighlightColour;
    {
        // The line array and its count are used only inside this block, together with the scope
        // given to GetObjects, because another thread may change the lines once it ends.
        VCriticalSectionScope scope;
        VObject* const* lines = m_pLines->GetObjects(scope);
        const int n = m_pLines->Count();
        for (int i = 0; i < m_visibleLines; ++i) {
            const int index = m_topLine + i;
            const int y = i * m_lineHeight;
            const bool onBar = index == m_selection && highlight;
            if (onBar)
                context.DrawRectSolid(2, 2 + y, Width() - 2, m_lineHeight - 1, highlightColour);
            // Rows past the end, null entries and objects that are not VText keep their place but
            // get no text. The class test is what makes the cast below valid.
            if (index >= n || lines[index] == nullptr || !lines[index]->IsMemberOfClass(VApplication::VText::TheClass()))
                continue;
            const auto* text = static_cast<const VApplication::VText*>(lines[index]);
            // A line's own colour may be lost on the bar (red on blue): the
            // style has no colour for selected text, so the bar's text is white.
            context.DrawText(text->GetText().Buffer(), onBar ? kListWhite : text->GetColour(), 4, 1 + y,
                             clip.m_size.m_width, m_lineHeight, eAlignLeft, eAlignMiddle);
        }
    }
    context.RestoreState();
    // Runs after RestoreState, so the clip that leaves out the scroll bar no longer applies to
    // what the base draws.
    Ctrl::Draw(context, 0, 0x7FFF);
    // The border is drawn last so that nothing above paints over it.
    if (defaultDrawing)
        context.DrawRect(whole, style != nullptr ? style->m_colBorder : kListBlack, eLineSolid, 1.0f);
}

} // namespace VCtrl
