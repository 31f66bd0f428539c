#pragma once
// A credits roll: text lines and pictures that move up through the box one
// pixel per tick, entering at the bottom edge and starting again from below
// once everything has passed.

#include "VCtrl/Ctrl.h"

#include "application/VText.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VObjectArray.h"

#include <cstdint>

class VImage;

namespace VCtrl {

using VApplication::VText;

// One entry of the roll: a VString (a text line) or a VImage (a picture).
class CtrlAutoScrollBoxItem : public VObject
{
    V_DECLARE_CLASS(CtrlAutoScrollBoxItem)
public:
    enum eItemType : int32_t { kTextItem = 0, kImageItem = 1 };

    // Throws a VException for a null object; retains any other.
    CtrlAutoScrollBoxItem(VObject* object, const SColour& colour, VText::eAlignment position);
    ~CtrlAutoScrollBoxItem() override;
    // Without object; loading gives it one.
    static CtrlAutoScrollBoxItem* New();

    void SerializeAsXML(VXMLFile& file) override;

    virtual void SetPosition(VText::eAlignment position) { m_itemPosition = position; }
    virtual void SetColour(const SColour& colour) { m_colour = colour; }
    virtual int32_t GetItemType() const { return m_itemType; }
    virtual VText::eAlignment GetItemPosition() const { return m_itemPosition; }
    virtual const SColour& GetColour() const { return m_colour; }
    // Not retained for the caller.
    virtual VObject* GetObject() const { return m_object; }

    static const char* const ms_scrollBoxItemTag;
    static const char* const ms_typeTag;
    static const char* const ms_alignmentTag;
    static const char* const ms_leftTag;
    static const char* const ms_centerTag;
    static const char* const ms_rightTag;

private:
    CtrlAutoScrollBoxItem();

    VObject* m_object = nullptr;
    SColour m_colour{0, 0, 0, 255};
    int32_t m_itemType = kTextItem;
    VText::eAlignment m_itemPosition = VText::eAlignLeft;
};

class CtrlAutoScrollBox : public Ctrl
{
    V_DECLARE_CLASS(CtrlAutoScrollBox)
public:
    static constexpr int kTextLineHeight = 14;
    static constexpr int kTextBoxHeight = 20;

    CtrlAutoScrollBox();
    ~CtrlAutoScrollBox() override;
    static CtrlAutoScrollBox* New() { return new CtrlAutoScrollBox(); }

    using Ctrl::SerializeAsXML;
    void SerializeAsXML(VXMLFile& file) override;
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    bool OnMouseWheel(const SPoint& point, float delta, int modifiers) override;
    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override;
    bool Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener) override;
    // Scrolls one pixel on ticks under the box's own identifier.
    bool OnTimer(int id) override;

    virtual void AddTextToList(const char* text, const SColour& colour, VText::eAlignment alignment);
    // A null item is ignored; with release the list takes over the caller's reference.
    virtual void AddItemToList(CtrlAutoScrollBoxItem* item, bool release);
    // The total height is counted again only by StartAnimation, Init or loading.
    virtual void ClearItemList();
    // Back to the start; starts no timer.
    virtual void StartAnimation(int unused);
    virtual void StopAnimation();
    virtual void SetBackgroundImage(VImage* image);

    void ComputeTotalHeight();
    int32_t GetScrollOffset() const { return m_scrollOffset; }
    int32_t GetTotalHeight() const { return m_totalHeight; }
    VObjectArrayTmpl<CtrlAutoScrollBoxItem>* GetItemList() const { return m_itemList; }
    VImage* GetBackgroundImage() const { return m_backgroundImage; }

    static const char* const ms_imBackgroundTag;

private:
    VObjectArrayTmpl<CtrlAutoScrollBoxItem>* m_itemList = nullptr;
    int32_t m_scrollOffset = 0;
    VImage* m_backgroundImage = nullptr;
    int32_t m_totalHeight = 0;
};

} // namespace VCtrl
