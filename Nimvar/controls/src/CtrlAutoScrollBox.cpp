/*
 * Shows a column of images and text lines that climbs through a clipped box and starts over once
 * it has passed. Items hold one retained object apiece, and the box keeps them in a list beside a
 * total height, which is its own height plus that of the items. OnTimer lowers the scroll offset
 * by one and Draw shifts the origin by it, so that the column seems to rise. The two stay in step
 * as long as Draw moves down by the same amounts that RollItemHeight counts. Init sets the base of
 * the total and therefore comes before any item is added.
 */
#include "VCtrl/CtrlAutoScrollBox.h"

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlStyle.h"
#include "VCtrl/IGraphicsContext.h"

#include "RetainedMember.h"

#include "VFoundation/VException.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <cstring>

namespace VCtrl {

V_DEFINE_CLASS(CtrlAutoScrollBoxItem, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlAutoScrollBoxItem)
V_DEFINE_CLASS(CtrlAutoScrollBox, Ctrl)

const char* const CtrlAutoScrollBoxItem::ms_scrollBoxItemTag = "scroll_box_item";
const char* const CtrlAutoScrollBoxItem::ms_typeTag = "type";
const char* const CtrlAutoScrollBoxItem::ms_alignmentTag = "align";
const char* const CtrlAutoScrollBoxItem::ms_leftTag = "left";
const char* const CtrlAutoScrollBoxItem::ms_centerTag = "center";
const char* const CtrlAutoScrollBoxItem::ms_rightTag = "right";
const char* const CtrlAutoScrollBox::ms_imBackgroundTag = "imBackground";

namespace {

const SColour kRollBlack(0, 0, 0, 255);

// The height an item adds to the roll: its image's, a text line's, or none.
int RollItemHeight(const VObject* object)
{
    // An item without an object takes no room, just as Draw skips it.
    if (object == nullptr)
        return 0;
    if (object->IsKindOfClass(VImage::TheClass()))
        return static_cast<const VImage*>(object)->Height();
    // Text counts as one fixed line, whatever its font or length.
    if (object->IsKindOfClass(VString::TheClass()))
        return CtrlAutoScrollBox::kTextLineHeight;
    // Objects of other classes are not drawn either, so they must not lengthen the roll.
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// The item

CtrlAutoScrollBoxItem::CtrlAutoScrollBoxItem() : VObject(TheClass()) {}

// The item takes its own reference, and the caller still has to release the one it holds. The null
// test comes before Retain, so a throw leaves no reference behind.
CtrlAutoScrollBoxItem::CtrlAutoScrollBoxItem(VObject* object, const SColour& colour, VText::eAlignment position)
    : VObject(TheClass()), m_itemPosition(position)
{
    if (object == nullptr)
        throw VException(0, this, "CtrlAutoScrollBoxItem::CtrlAutoScrollBoxItem(VObject *) - Object is NULL", -1);
    object->Retain();
    m_object = object;
    // Whatever is not an image is marked as text. Drawing and saving test the object's class again
    // and do not rely on this mark.
    m_itemType = object->IsKindOfClass(VImage::TheClass()) ? kImageItem : kTextItem;
    m_colour = colour;
}

CtrlAutoScrollBoxItem* CtrlAutoScrollBoxItem::New()
{
    return new CtrlAutoScrollBoxItem();
}

CtrlAutoScrollBoxItem::~CtrlAutoScrollBoxItem()
{
    ReleaseRetained(m_object);
}

// Serves both directions: the colour call handles loading and saving itself, and the rest splits
// on IsLoading.
void CtrlAutoScrollBoxItem::SerializeAsXML(VXMLFile& file)
{
    file.SerializeColourAttribute("colText", m_colour, kRollBlack);
    if (!file.IsLoading()) {
        // The type written comes from the object. An item without one is saved as text with no
        // content and loads back as an empty line.
        const bool isImage = m_object != nullptr && m_object->IsKindOfClass(VImage::TheClass());
        file.WriteAttribute(ms_typeTag, isImage ? static_cast<int>(kImageItem) : static_cast<int>(kTextItem));
        if (isImage)
            file.WriteImageAttribute(ms_scrollBoxItemTag, static_cast<VImage*>(m_object));
        else if (m_object != nullptr && m_object->IsKindOfClass(VString::TheClass()))
            file.WriteAttribute(ms_scrollBoxItemTag, *static_cast<const VString*>(m_object));
        // A position outside the three cases writes no attribute, and loading then falls back to
        // left.
        const char* alignment = nullptr;
        switch (m_itemPosition) {
        case VText::eAlignLeft:
            alignment = ms_leftTag;
            break;
        case VText::eAlignCentre:
            alignment = ms_centerTag;
            break;
        case VText::eAlignRight:
            alignment = ms_rightTag;
            break;
        }
        if (alignment != nullptr)
            file.WriteAttribute(ms_alignmentTag, alignment);
        return;
    }
    const char* alignment = nullptr;
    // Left is set first, so a missing or unknown name ends there and ms_leftTag needs no test.
    m_itemPosition = VText::eAlignLeft;
    if (file.ReadAttribute(ms_alignmentTag, alignment) && alignment != nullptr) {
        if (std::strcmp(alignment, ms_centerTag) == 0)
            m_itemPosition = VText::eAlignCentre;
        else if (std::strcmp(alignment, ms_rightTag) == 0)
            m_itemPosition = VText::eAlignRight;
    }
    // Drops the old object first, so that loading into a filled item does not leak it.
    ReleaseRetained(m_object);
    int type = -1;
    // The reset gives a failed read one known result, whatever it did to the variable.
    if (!file.ReadAttribute(ms_typeTag, type))
        type = -1;
    if (type == kImageItem) {
        m_itemType = kImageItem;
        VImage* image = nullptr;
        file.ReadImageAttribute(ms_scrollBoxItemTag, image);
        // If the read gave no image, the item stays empty: it adds no height and is not drawn.
        m_object = image;
    } else {
        m_itemType = kTextItem;
        // The string is made before the read, so a text item has an object even when the attribute
        // is missing.
        VString* text = VString::NewString("");
        if (!file.ReadAttribute(ms_scrollBoxItemTag, *text))
            *text = "";
        m_object = text;
    }
}

// ---------------------------------------------------------------------------
// The box

void CtrlAutoScrollBox::InitializeClass()
{
    // Loading makes the items by class name.
    CtrlAutoScrollBoxItem::TheClass();
}

void CtrlAutoScrollBox::UninitializeClass() {}

// The box starts without a style, which is why Draw tests m_pStyle before it asks for a font.
CtrlAutoScrollBox::CtrlAutoScrollBox() : Ctrl(TheClass(), nullptr)
{
    m_itemList = new VObjectArrayTmpl<CtrlAutoScrollBoxItem>();
}

CtrlAutoScrollBox::~CtrlAutoScrollBox()
{
    ReleaseRetained(m_itemList);
    ReleaseRetained(m_backgroundImage);
}

// The base call comes first because Height() depends on the rectangle it sets. Assigning the total
// here discards any item heights counted earlier.
bool CtrlAutoScrollBox::Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener)
{
    const bool result = Ctrl::Init(id, rect, parent, listener);
    m_totalHeight = Height();
    return result;
}

// Null text becomes an empty line that still takes a full line's height. The item retains the
// string, so the local reference can go at the end.
void CtrlAutoScrollBox::AddTextToList(const char* text, const SColour& colour, VText::eAlignment alignment)
{
    VObjectRef<VString> string(VString::NewString(text != nullptr ? text : ""), true);
    AddItemToList(new CtrlAutoScrollBoxItem(string.Get(), colour, alignment), true);
}

// With release set, the caller's reference passes to the box and the list keeps the item alive. A
// null item is ignored.
void CtrlAutoScrollBox::AddItemToList(CtrlAutoScrollBoxItem* item, bool release)
{
    if (item == nullptr)
        return;
    m_itemList->AddObject(item);
    m_totalHeight += RollItemHeight(item->GetObject());
    if (release)
        item->Release();
}

void CtrlAutoScrollBox::ClearItemList()
{
    m_itemList->RemoveAllObjects();
}

// Rewinds to the start, with the first item just below the box, and measures again in case the
// height or the list has changed.
void CtrlAutoScrollBox::StartAnimation(int)
{
    m_scrollOffset = 0;
    ComputeTotalHeight();
}

// The roll has to travel the box's height plus its own. With a box of 100 and one image of 40 the
// total is 140: at offset -140 the image's top is at 100 - 140 = -40 and its bottom at 0, just out
// of sight.
void CtrlAutoScrollBox::ComputeTotalHeight()
{
    m_totalHeight = Height();
    for (int i = 0; i < m_itemList->Count(); ++i) {
        const CtrlAutoScrollBoxItem* item = m_itemList->ObjectAtIndex(i);
        if (item != nullptr)
            m_totalHeight += RollItemHeight(item->GetObject());
    }
}

// The timer goes by the control's own id, the same one OnTimer checks.
void CtrlAutoScrollBox::StopAnimation()
{
    TimerKill(GetID(), this);
}

void CtrlAutoScrollBox::SetBackgroundImage(VImage* image)
{
    ExchangeRetained(m_backgroundImage, image);
}

void CtrlAutoScrollBox::SerializeAsXML(VXMLFile& file)
{
    Ctrl::SerializeAsXML(file);
    file.SerializeObject("itemList", m_itemList);
    file.SerializeImageAttribute(ms_imBackgroundTag, m_backgroundImage);
    // Measured last, when both the box's size and its items have been read.
    if (file.IsLoading())
        ComputeTotalHeight();
}

bool CtrlAutoScrollBox::OnTimer(int id)
{
    if (id != GetID())
        return false;
    // A hidden box accepts the tick but does not move, so the roll resumes where it stopped.
    if (!IsHierarchyVisible())
        return true;
    --m_scrollOffset;
    // The offset runs from 0 down to 1 - m_totalHeight, then wraps. With a total of 140, the tick
    // that would reach -140 gives 0.
    if (-m_scrollOffset >= m_totalHeight)
        m_scrollOffset = 0;
    Invalidate();
    return true;
}

void CtrlAutoScrollBox::Draw(IGraphicsContext& context)
{
    // The roll covers the children.
    Ctrl::Draw(context, 0, 0x7FFF);
    const int width = Width();
    const int height = Height();
    context.SaveState();
    context.SetClipRect(0, 0, width, height);
    if (m_backgroundImage != nullptr)
        context.DrawImage(m_backgroundImage, SPoint(0, 0), SSize(width, height), SPoint(0, 0),
                          SSize(m_backgroundImage->Width(), m_backgroundImage->Height()));
    else
        context.DrawRectSolid(0, 0, width, height, kRollBlack);
    // Shifted after the background is drawn, so that the background stands still while the items
    // move.
    context.OffsetOrigin(0, m_scrollOffset);
    if (m_pStyle != nullptr)
        context.SetFont(m_pStyle->GetFont());
    // The first item starts at the bottom edge, which is why the total includes the box's height.
    int y = height;
    for (int i = 0; i < m_itemList->Count(); ++i) {
        CtrlAutoScrollBoxItem* item = m_itemList->ObjectAtIndex(i);
        VObject* object = item != nullptr ? item->GetObject() : nullptr;
        if (object == nullptr)
            continue;
        const int position = item->GetItemPosition();
        if (object->IsKindOfClass(VImage::TheClass())) {
            VImage* image = static_cast<VImage*>(object);
            const int w = image->Width();
            const int h = image->Height();
            // Stays -1 for an unknown alignment, and the range test below then skips the drawing.
            // For a width of 200 and an image of 50, centre gives 100 - 25 = 75 and right gives
            // 150.
            int x = -1;
            if (position == VText::eAlignLeft)
                x = 0;
            else if (position == VText::eAlignCentre)
                x = width / 2 - w / 2;
            else if (position == VText::eAlignRight)
                x = width - w;
            if (position >= VText::eAlignLeft && position <= VText::eAlignRight)
                context.DrawImage(image, SPoint(x, y), SSize(w, h), SPoint(0, 0), SSize(w, h));
            // Moves on even if the image was not drawn, since the total counted its height.
            y += h;
        } else if (object->IsKindOfClass(VString::TheClass())) {
            // Text gets the box's full width and is aligned inside it. The cast needs both
            // alignment enums to use the same values.
            if (position >= VText::eAlignLeft && position <= VText::eAlignRight)
                context.DrawText(static_cast<VString*>(object)->Buffer(), item->GetColour(), 0, y, width,
                                 kTextBoxHeight, static_cast<eStringHorizontalAlignment>(position), eAlignMiddle);
            y += kTextLineHeight;
        }
    }
    // Undoes the shift by the same amount before the saved clip comes back.
    context.OffsetOrigin(0, -m_scrollOffset);
    context.RestoreState();
}

// The click counts as handled even when no listener is there to receive it.
bool CtrlAutoScrollBox::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    if (m_pListener != nullptr) {
        CtrlEvent* event = CtrlEvent::DefaultCtrlEvent(this, CtrlEvent::kMouseLBD, modifiers);
        event->SetPoint(point);
        m_pListener->ControlEvent(event);
    }
    return true;
}

// The remaining mouse input is declined.
bool CtrlAutoScrollBox::OnMouseLButtonUp(const SPoint&, int) { return false; }
bool CtrlAutoScrollBox::OnMouseRButtonDown(const SPoint&, int) { return false; }
bool CtrlAutoScrollBox::OnMouseRButtonUp(const SPoint&, int) { return false; }
bool CtrlAutoScrollBox::OnMouseMove(const SPoint&, int) { return false; }
bool CtrlAutoScrollBox::OnMouseLButtonDblClick(const SPoint&, int) { return false; }
bool CtrlAutoScrollBox::OnMouseWheel(const SPoint&, float, int) { return false; }

} // namespace VCtrl
