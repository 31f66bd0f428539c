#pragma once
// Small helpers every editor panel leans on: the modifier-key tests, a
// tool-tip refresh, and how panels load their images from the resource
// folder.

#include "VFoundation/VObjectRef.h"
#include "VFoundation/VGeometry.h"

#include <string>

class VClass;
namespace VFoundation {
class CmdEvent;
class ICmdListener;
}
class VImage;
class VString;
namespace VCtrl {
class Ctrl;
class CtrlOptionMenu;
class CtrlTextBox;
class ICtrlListener;
}
struct SPoint;

class EditorUtility
{
public:
    EditorUtility() = delete;

    // Modifier words are the control library's: 1 Shift, 2 Control, 4 Alt,
    // 8 Command.
    static bool IsShiftDown(int modifiers) { return (modifiers & 1) != 0; }
    static bool IsAltDown(int modifiers) { return (modifiers & 4) != 0; }
    // Linux desktops keep Super for themselves, so there Ctrl stands for the
    // command key in mouse gestures (Super still works where it reaches the
    // editor), and a Ctrl-click stays a left click.
#if defined(__APPLE__)
    static constexpr bool kCtrlStandsForCommand = false;
#else
    static constexpr bool kCtrlStandsForCommand = true;
#endif
    static constexpr int kCommandModifiers = kCtrlStandsForCommand ? (2 | 8) : 8;
    // The modifier that adds to or removes from a selection: the command key.
    static bool IsNonContiguousSelectDown(int modifiers) { return (modifiers & kCommandModifiers) != 0; }

    // Refreshes the focus control's tool tip when the focus lies on the
    // control or inside it and the control is on a root.
    static void UpdateToolTipIfChildOf(VCtrl::Ctrl* control);

    // Typed text as the value converters read it: lower case, every white
    // space character removed.
    static std::string LowerCaseWithoutSpaces(const VString& text);

    // A label that may hold line breaks (a slot's name is two lines) as one
    // line: each break, with the white space around it, becomes one space;
    // none is left at either end.
    static VString OneLineText(const VString& text);

    // Loads resource folder/sub-folder/file name (no sub-folder when it is
    // empty) into the reference, which then holds exactly one reference to
    // the image, or null when the file cannot be read.
    static void GetImage(VObjectRef<VImage>& image, const VString& subFolder, const VString& fileName);

    // Loads a panel's own skin, resource folder/section/file name, into the panel.
    static bool LoadPanelSkin(VCtrl::Ctrl& panel, const char* section, const char* fileName, bool keepName,
                              bool keepRect);

    // Connect with control ID 0; a control the skin lacks (or of another
    // class) is logged as missing for the method and answered null.
    static VCtrl::Ctrl* ConnectRequired(VCtrl::Ctrl* parent, const char* name, VClass* controlClass,
                                        VCtrl::ICtrlListener* listener, const char* method);

    // The shared right-click menu ready for new items: tokenising off, closed
    // and taken from its last parent, emptied, with the listener as its
    // control listener. Null when there is no menu.
    static VCtrl::CtrlOptionMenu* TakeSharedRightClickMenu(VCtrl::ICtrlListener* listener);
    // A listener that goes closes the shared menu if it still reports to it.
    static void ReleaseSharedRightClickMenu(VCtrl::ICtrlListener* listener);

    // A point of the control's own coordinates in those of an ancestor: the
    // positions of the control and its parents below the ancestor added.
    static SPoint PointInAncestor(const VCtrl::Ctrl* control, const VCtrl::Ctrl* ancestor, const SPoint& point);
    // The typed-value field of a panel centred on a control, its left edge
    // kept within the panel (0 .. width - 1); the top is not moved.
    static void CentreFieldEditorOn(const VCtrl::Ctrl& panel, VCtrl::CtrlTextBox& field, const VCtrl::Ctrl& control);
    // The field centred on the control, showing the text, enabled and editing.
    static void OpenFieldEditor(VCtrl::Ctrl& panel, VCtrl::CtrlTextBox& field, const VCtrl::Ctrl& control,
                                const VString& text);
    // The control a command carries (the value menu's items do), or null.
    static VCtrl::Ctrl* CommandControl(VFoundation::CmdEvent& event);

    // The shared menu's two value items, "Edit value" and "Reset control",
    // carrying the control to the listener, opened at the control's centre
    // in the panel's coordinates.
    static void ShowValueMenu(VCtrl::CtrlOptionMenu& menu, VCtrl::Ctrl& panel, VCtrl::Ctrl& control,
                              VFoundation::ICmdListener* listener, int editCommand, int resetCommand);
    // The field hidden again (a null field is skipped); the panel redraws.
    static void CloseFieldEditor(VCtrl::Ctrl& panel, VCtrl::CtrlTextBox* field);
};
