#pragma once
// In-place text editing: while a text box is being edited, a native
// single-line field lies over it. CtrlPopupEditBox owns that field for the
// one box being edited (all boxes share one, CtrlTextBox::ms_pPopupEditBox);
// the field's protocol (what ends an edit, the events the box's listener
// gets, the editing keys) is PopupEditFieldLogic, the same on every window
// system; the window system supplies the field's window through a factory,
// and tests install a fake one.
//
// User-interface thread only.

#include "VCtrl/TextEditModel.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VGeometry.h"
#include "VFoundation/VObject.h"

#include <string>
#include <vector>

class VString;

namespace VApplication {
class VFont;
}

namespace VCtrl {

class CtrlTextBox;
class ICtrlRoot;

// The field's window, as the popup sees it.
class IPopupEditField
{
public:
    virtual ~IPopupEditField() = default;
    // The text typed so far, UTF-8; false when it cannot be read.
    virtual bool GetText(VString& out) = 0;
    // Takes the field off the screen and gives the keyboard back to the
    // root's view, which redraws. Nothing reaches the field afterwards.
    virtual void Remove() = 0;
};

// The window system's clipboard text.
class IEditClipboard
{
public:
    virtual ~IEditClipboard() = default;
    virtual bool SetText(const std::string& utf8) = 0;
    virtual bool GetText(std::string& utf8) = 0;
    // The window system's own (the X CLIPBOARD selection on Linux).
    static IEditClipboard& System();
};

// How a field looks: from the box's style, or white with black text
// without one.
struct PopupEditFieldLook
{
    VApplication::VFont* font = nullptr;  // not retained; null without a style
    double pointSize = 0.0;               // 0.83 of the font's size
    SColour background{255, 255, 255, 255};
    SColour text{0, 0, 0, 255};
    SColour focus{0, 0, 0, 0};            // the 1-pixel frame; clear draws none
    bool centred = false;

    static PopupEditFieldLook For(CtrlTextBox* box);
};

// The protocol of one field, shared by every window system's field.
class PopupEditFieldLogic
{
public:
    // Nothing is owned; the clipboard must outlive the logic.
    PopupEditFieldLogic(ICtrlRoot* root, CtrlTextBox* box, IEditClipboard& clipboard);

    TextEditModel& Model() { return m_model; }
    const TextEditModel& Model() const { return m_model; }
    CtrlTextBox* GetTextBox() const { return m_pTextBox; }
    bool IsPassword() const { return m_bPassword; }
    bool IsFinished() const { return m_bFinished; }
    // What the field shows: the text, or one '*' per character of a password.
    std::string ShownText() const;
    // The caret and selection offsets into ShownText.
    size_t ShownOffset(size_t textOffset) const;
    // The other way: the text offset of a place in ShownText.
    size_t TextOffset(size_t shownOffset) const;

    // Ends the edit, once: without accept the box's listener hears lost
    // focus (11); then the shared popup's LooseFocus. The commit code goes
    // with the value-changed event as its extra code.
    void CancelEditing(bool accept, int32_t commitCode = 0);
    // A key press with the library's key code and modifiers; true when the
    // field used it (keys it does not use go on to the host).
    bool KeyDown(int key, int modifiers);
    // Characters typed (UTF-8, from the input method).
    void TypeText(const std::string& utf8);
    // The keyboard focus left the field. A change a grab makes (a menu or a
    // drag holding the keyboard for a moment) does not end the edit.
    void FocusLost(bool causedByGrab);

private:
    ICtrlRoot* m_pRoot;
    CtrlTextBox* m_pTextBox;
    IEditClipboard& m_clipboard;
    TextEditModel m_model;
    bool m_bPassword;
    bool m_bFinished = false;
};

class CtrlPopupEditBox : public VObject
{
    V_DECLARE_CLASS(CtrlPopupEditBox)
public:
    CtrlPopupEditBox();
    ~CtrlPopupEditBox() override;
    CtrlPopupEditBox(const CtrlPopupEditBox&) = delete;
    CtrlPopupEditBox& operator=(const CtrlPopupEditBox&) = delete;
    // The class record makes none.
    static CtrlPopupEditBox* New() { return nullptr; }

    // Opens a field over the box at that rectangle (window coordinates). An
    // edit still open on another box is committed first.
    void Create(const SRect& rect, ICtrlRoot* root, CtrlTextBox* box);
    // Ends the edit: the modal control cleared, the box's OnEndEdit, with
    // accept the field's text through SetText and value-changed (9) to the
    // listener; then the field removed and the box invalidated. Nothing
    // without a field and a box.
    void LooseFocus(bool accept);
    // The same; the value-changed event carries the commit code as its extra
    // code (kCommittedByKey: Return or Enter ended the edit).
    void LooseFocus(bool accept, int32_t commitCode);
    static constexpr int32_t kCommittedByKey = 1;

    CtrlTextBox* GetTextBox() const { return m_pTextBox; }
    IPopupEditField* GetField() const { return m_pField; }
    // Set from the box's style when editing starts; the popup does not read it.
    void SetStyleFlag(bool flag) { m_bStyleFlag = flag; }
    bool GetStyleFlag() const { return m_bStyleFlag; }

    // Where fields come from; null restores the window system's. Answers the
    // previous factory. A factory may answer null (no window system).
    typedef IPopupEditField* (*FieldFactory)(ICtrlRoot* root, const SRect& rect, CtrlTextBox* box);
    static FieldFactory SetFieldFactory(FieldFactory factory);

private:
    // Removed fields wait here: a field usually ends its own edit from inside
    // its event handler, so it is deleted later, not under its own feet.
    void DeleteRetiredFields();

    SRect m_rect;
    CtrlTextBox* m_pTextBox = nullptr;
    bool m_bStyleFlag = false;
    IPopupEditField* m_pField = nullptr;
    std::vector<IPopupEditField*> m_retired;
};

// The window system's field (src/linux: an X11 child window of the root's
// view; src/win32: an EDIT child of the root's window); null when there is
// none.
IPopupEditField* CreatePlatformEditField(ICtrlRoot* root, const SRect& rect, CtrlTextBox* box);

} // namespace VCtrl
