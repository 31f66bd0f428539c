#pragma once
// The single-line text box: shows one string (or one '*' per character of a
// password) on a plain fill, a background image or nothing, and is edited in
// place through the shared CtrlPopupEditBox. Strings dropped on an editable
// box become its text. CtrlSearchTextBox adds a clear button at the right.

#include "VCtrl/Ctrl.h"

#include "VFoundation/VColour.h"

#include <cstdint>

class VImage;

namespace VCtrl {

struct ClassString;
class CtrlPopupEditBox;

class CtrlTextBoxStyle : public CtrlStyle
{
    V_DECLARE_CLASS(CtrlTextBoxStyle)
public:
    enum eTextBoxStyleFlags : uint32_t {
        kCenteredText = 8,
        kOptEditable = 16,
        kOptNoBackground = 32,
        kOptGreyOutDisabled = 64,
        kDragable = 128,
        kOptSingleClickEdit = 256,
        kOptNoDragSendValue = 512,
        kOptSendValueWhenFocusLost = 1024,
        kOptSmartTile = 2048,
        kOptAlphaDisabled = 4096,
    };

    // The image and the cursor are retained; the font goes to SetFont.
    // pClass null means the style's own record.
    CtrlTextBoxStyle(const SColour& text, const SColour& selectedText, const SColour& background,
                     const SColour& border, VImage* backgroundImage, VFont* font, VMouseCursor* cursor,
                     int frameOption, int flags, VClass* pClass = nullptr);
    ~CtrlTextBoxStyle() override;
    static CtrlTextBoxStyle* New();

    void SerializeAsXML(VXMLFile& file) override;
    VDictionary* GetStyleAsDictionary() override;
    void SetStyleFromDictionary(const VDictionary* dictionary) override;
    const VString& GetStringForFlag(uint32_t bit) override;

    void SetBackgroundImage(VImage* image);
    void SetCursor(VMouseCursor* cursor);

    // Null: nothing in the library installs one.
    static CtrlTextBoxStyle* GetDefaultStyle() { return ms_defaultTextBoxStyle; }

    VImage* m_pImBackground = nullptr;
    VMouseCursor* m_pCursor = nullptr;
    SColour m_colText{0, 0, 0, 255};
    SColour m_colTextSelected{0, 0, 0, 255};
    SColour m_colBackground{255, 255, 255, 255};
    SColour m_colBorder{0, 0, 0, 255};
    // The frame of the box while it is typed in; clear draws none.
    SColour m_colFocus{0, 0, 0, 0};
    int32_t m_liFrameOption = 0;
    SPoint m_textOffset;

private:
    static const ClassString* Tags(size_t& count);

    static CtrlTextBoxStyle* ms_defaultTextBoxStyle;
    static VString* ms_pchImBackgroundTag;
    static VString* ms_pchColTextSelectedTag;
    static VString* ms_pchColBackgroundTag;
    static VString* ms_pchColFocusTag;
    static VString* ms_pchCenteredTextTag;
    static VString* ms_pchOptEditableTag;
    static VString* ms_pchOptNoBackgroundTag;
    static VString* ms_pchOptGreyOutDisabledTag;
    static VString* ms_pchDragableTag;
    static VString* ms_pchOptSingleClickEditTag;
    static VString* ms_pchOptNoDragSendValueTag;
    static VString* ms_pchOptSendValueWhenFocusLostTag;
    static VString* ms_pchOptSmartTileTag;
    static VString* ms_pchOptAlphaDisabledTag;
};

class CtrlTextBox : public Ctrl
{
    V_DECLARE_CLASS(CtrlTextBox)
public:
    // A null style means the class-wide default (itself null: unstyled).
    explicit CtrlTextBox(CtrlTextBoxStyle* style = nullptr, VClass* pClass = nullptr);
    ~CtrlTextBox() override;
    static CtrlTextBox* New() { return new CtrlTextBox(); }

    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    bool OnDroppedObject(const SPoint& point, int modifiers, VObject* object, ICtrlDragSource* source) override;
    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override;
    bool SetParent(Ctrl* parent) override;
    bool Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener) override;
    void SetEnabled(bool enabled) override;
    const VString& GetText() const override;
    bool SetText(const char* text) override;
    int IntValue() const override;
    const VString* StringValue() const override;
    using Ctrl::SetValue;
    void SetValue(int value) override;
    void SetValue(const VString& value) override;

    virtual void DrawBackground(IGraphicsContext& context);
    virtual bool CanParseThisBuffer(const char* text);
    // SetText that marks the box dirty in place of invalidating it.
    virtual bool StoreText(const char* text);
    virtual void SetDirty(bool dirty) { m_bDirty = dirty; }
    virtual bool GetDirty() const { return m_bDirty; }
    virtual bool InvalidateIfDirty();
    virtual void SetValue(const char* text);
    virtual bool StartEdit();
    virtual void SetIsPassword(bool password) { m_bPassword = password; }
    virtual bool GetIsPassword() const { return m_bPassword; }
    virtual void OnBeginEdit() {}
    virtual void OnEndEdit() {}

    // Ends an edit of this box, committing what was typed.
    void KillPopUp();
    bool IsEditing() const { return m_bEditing; }
    // The popup closed this box's editor.
    void EditorClosed() { m_bEditing = false; }
    const SRect& GetTextRect() const { return m_textRect; }
    // The style as a text-box style, or null.
    CtrlTextBoxStyle* GetTextBoxStyle() const;
    bool HasStyleFlag(uint32_t bit) const;
    // What may be shown of the text outside the box (tool tips): the text,
    // or the mask of a password.
    VString ShownText() const;

    // True while the edit field of any box is open: keys then belong to the
    // field, so hosts hold back their shortcuts.
    static bool IsEditingTextBox();

    static CtrlPopupEditBox* ms_pPopupEditBox;

protected:
    // The event with the point to the listener, when there is one.
    void NotifyAt(int32_t eventID, const SPoint& point, int modifiers, VObject* object = nullptr);

    bool m_bDirty = false;
    bool m_bFrame = false;
    bool m_bEditing = false;
    bool m_bPassword = false;
    VString* m_pText = nullptr;
    SRect m_textRect;

private:
    // The shared mask, one '*' per byte of a password.
    static VString* ms_pPasswordMask;
};

class CtrlSearchTextBox : public CtrlTextBox
{
    V_DECLARE_CLASS(CtrlSearchTextBox)
public:
    explicit CtrlSearchTextBox(CtrlTextBoxStyle* style = nullptr, VClass* pClass = nullptr);
    ~CtrlSearchTextBox() override;
    static CtrlSearchTextBox* New() { return new CtrlSearchTextBox(); }

    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override;
    bool Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener) override;
    void OnEndEdit() override;

    const SRect& GetClearButtonRect() const { return m_clearRect; }
    bool IsPressed() const { return m_bPressed; }

private:
    bool InClearButton(const SPoint& point) const;
    void Clear();

    SRect m_clearRect;
    bool m_bPressed = false;
    VImage* m_pClearImage = nullptr;
};

} // namespace VCtrl
