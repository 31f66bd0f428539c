#pragma once
// Small helpers every editor panel leans on: the modifier-key tests, a
// tool-tip refresh, and how panels load their images from the resource
// folder.

#include "VFoundation/VObjectRef.h"
#include "VFoundation/VGeometry.h"

#include <string>

class VImage;
class VString;
namespace VCtrl {
class Ctrl;
class CtrlOptionMenu;
class ICtrlListener;
}

class EditorUtility
{
public:
    EditorUtility() = delete;

    // Modifier words are the control library's: 1 Shift, 2 Control, 4 Alt,
    // 8 Command.
    static bool IsShiftDown(int modifiers) { return (modifiers & 1) != 0; }
    static bool IsAltDown(int modifiers) { return (modifiers & 4) != 0; }
    // The modifier that adds to or removes from a selection.
    static bool IsNonContiguousSelectDown(int modifiers) { return (modifiers & 8) != 0; }

    // Refreshes the focus control's tool tip when the focus lies on the
    // control or inside it and the control is on a root.
    static void UpdateToolTipIfChildOf(VCtrl::Ctrl* control);

    // The control's top-left corner in the coordinates of an ancestor (its
    // own position plus those of the controls between them).
    static SPoint OffsetInAncestor(const VCtrl::Ctrl* control, const VCtrl::Ctrl* ancestor);
    // Typed text as the value converters read it: lower case, every white
    // space character removed.
    static std::string LowerCaseWithoutSpaces(const VString& text);

    // Loads resource folder/sub-folder/file name (no sub-folder when it is
    // empty) into the reference, which then holds exactly one reference to
    // the image, or null when the file cannot be read.
    static void GetImage(VObjectRef<VImage>& image, const VString& subFolder, const VString& fileName);

    // Loads a panel's own skin, resource folder/section/file name, into the panel.
    static bool LoadPanelSkin(VCtrl::Ctrl& panel, const char* section, const char* fileName, bool keepName,
                              bool keepRect);

    // The shared right-click menu ready for new items: tokenising off, closed
    // and taken from its last parent, emptied, with the listener as its
    // control listener. Null when there is no menu.
    static VCtrl::CtrlOptionMenu* TakeSharedRightClickMenu(VCtrl::ICtrlListener* listener);
    // A listener that goes closes the shared menu if it still reports to it.
    static void ReleaseSharedRightClickMenu(VCtrl::ICtrlListener* listener);
};
