/*
 * Collects the steps that editor panels share: loading images and skins, finding controls, passing
 * round one right-click menu, placing a typed-value field and tidying text. The menu is the single
 * object in Styles, so a panel first takes it, which detaches it from its last user, then fills
 * and shows it, and releases it when the panel goes. A value item carries its control inside the
 * command event, and CommandControl gets it back out. Field placement and menu placement both rely
 * on PointInAncestor to convert positions into the panel's coordinates.
 */
#include "editor/EditorUtility.h"

#include <algorithm>

#include "core/Paths.h"
#include "editor/Styles.h"

#include "VCtrl/Ctrl.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/ICtrlRoot.h"

#include "VFoundation/VCmdEvent.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VString.h"

#include <cctype>

void EditorUtility::UpdateToolTipIfChildOf(VCtrl::Ctrl* control)
{
    if (control == nullptr)
        return;
    VCtrl::ICtrlRoot* root = control->RootCtrlInterface();
    if (root == nullptr)
        return;
    VCtrl::Ctrl* focus = VCtrl::Ctrl::FocusCtrl();
    if (focus == nullptr)
        return;
    // A focus outside this control leaves the tip untouched, since the root refreshes the focus
    // control's tip and not this control's.
    if (focus == control || control->IsADescendent(focus))
        root->UpdateFocusCtrlToolTip();
}

void EditorUtility::GetImage(VObjectRef<VImage>& image, const VString& subFolder, const VString& fileName)
{
    VString folder = Paths::GetResourcePath();
    if (!subFolder.IsEmpty())
        folder.AppendPathComponent(subFolder.Buffer());
    // The loader hands over a reference of its own, which the holder adopts.
    image = VObjectRef<VImage>(VImage::ImageFromPath(folder.Buffer(), fileName.Buffer()), true);
}

VCtrl::CtrlOptionMenu* EditorUtility::TakeSharedRightClickMenu(VCtrl::ICtrlListener* listener)
{
    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    if (menu == nullptr)
        return nullptr;
    // The extra reference lasts until the return, so detaching the menu from its parent cannot
    // destroy it while the lines below still use it.
    VObjectRef<VCtrl::CtrlOptionMenu> keep(menu);
    menu->SetTokenise(false);
    // An open menu is closed by the route its parent calls for: a menu panel is taken off the
    // root, under another parent the menu itself disappears. Without a parent there is nothing to
    // close.
    if (auto* panel = dynamic_cast<VCtrl::CtrlOptionMenuPanel*>(menu->GetParent()))
        panel->RemoveMenuFromRoot();
    else if (menu->GetParent() != nullptr)
        menu->Disappear();
    menu->RemoveAllItems();
    // Set last, so closing and emptying still happen under the previous listener.
    menu->SetListener(listener);
    return menu;
}

VCtrl::Ctrl* EditorUtility::ConnectRequired(VCtrl::Ctrl* parent, const char* name, VClass* controlClass,
                                            VCtrl::ICtrlListener* listener, const char* method)
{
    VCtrl::Ctrl* found = nullptr;
    if (parent != nullptr)
        VCtrl::Ctrl::Connect(&found, parent, name, 0, controlClass, listener);
    // A null parent and a failed lookup both leave the pointer null and are logged alike. The log
    // does not stop the caller, which has to test the result.
    if (found == nullptr)
        VLog::Trace("%s, missing control %s\n", method, name);
    return found;
}

void EditorUtility::ReleaseSharedRightClickMenu(VCtrl::ICtrlListener* listener)
{
    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    // The menu may have been taken by another panel since, and comparing listeners keeps that
    // panel's menu open. A null listener is refused because it would match a menu that has none.
    // Taking the menu with null leaves no pointer to the departing listener.
    if (menu != nullptr && listener != nullptr && menu->GetListener() == listener)
        TakeSharedRightClickMenu(nullptr);
}

bool EditorUtility::LoadPanelSkin(VCtrl::Ctrl& panel, const char* section, const char* fileName, bool keepName,
                                  bool keepRect)
{
    VString path = Paths::GetResourcePath();
    path.AppendPathComponent(section);
    path.AppendPathComponent(fileName);
    return panel.InitializeSkinFromXMLDefinitionFileNamed(path, keepName, keepRect, false);
}

SPoint EditorUtility::PointInAncestor(const VCtrl::Ctrl* control, const VCtrl::Ctrl* ancestor, const SPoint& point)
{
    SPoint at = point;
    // The ancestor's own position is not added. Point (3, 3) in a control at (10, 5), whose parent
    // lies at (100, 20) in the ancestor, becomes (113, 28). If the ancestor is not among the
    // parents, the walk runs to the topmost one and adds its position too.
    for (const VCtrl::Ctrl* c = control; c != nullptr && c != ancestor; c = c->GetParent()) {
        at.m_x += c->GetRect().m_origin.m_x;
        at.m_y += c->GetRect().m_origin.m_y;
    }
    return at;
}

void EditorUtility::CentreFieldEditorOn(const VCtrl::Ctrl& panel, VCtrl::CtrlTextBox& field, const VCtrl::Ctrl& control)
{
    // A control's rectangle is in its parent's coordinates, so the conversion starts at the
    // parent.
    const SPoint origin = PointInAncestor(control.GetParent(), &panel, control.GetRect().m_origin);
    // A field wider than the control hangs over on both sides: x 100, control width 40 and field
    // width 60 give 90.
    int x = origin.m_x + (control.Width() - field.Width()) / 2;
    const int y = origin.m_y + (control.Height() - field.Height()) / 2;
    // The inner max keeps the upper bound from going negative for a panel of width 0. In a panel
    // 200 wide, -10 becomes 0 and 250 becomes 199.
    x = std::max(0, std::min(x, std::max(0, panel.Width() - 1)));
    field.SetPosition(x, y);
}

void EditorUtility::OpenFieldEditor(VCtrl::Ctrl& panel, VCtrl::CtrlTextBox& field, const VCtrl::Ctrl& control,
                                    const VString& text)
{
    CentreFieldEditorOn(panel, field, control);
    field.SetText(text.Buffer());
    field.SetVisible(true);
    // Needed on reopening, because FieldEditor can put the field away by disabling it. Position,
    // text and state are all set before editing starts.
    field.SetUserEnableState(true);
    field.StartEdit();
    panel.Invalidate();
}

void EditorUtility::ShowValueMenu(VCtrl::CtrlOptionMenu& menu, VCtrl::Ctrl& panel, VCtrl::Ctrl& control,
                                  VFoundation::ICmdListener* listener, int editCommand, int resetCommand)
{
    // Items are appended to what the menu already holds, so it should come freshly emptied from
    // TakeSharedRightClickMenu.
    menu.AddItem(nullptr, "Edit value", VFoundation::CmdEvent(editCommand, SValue(&control), listener), true);
    menu.AddItem(nullptr, "Reset control", VFoundation::CmdEvent(resetCommand, SValue(&control), listener), true);
    // Converts the control's top-left corner, then adds half its size: a 40 by 20 control at (100,
    // 50) opens the menu at (120, 60).
    SPoint centre = PointInAncestor(&control, &panel, SPoint(0, 0));
    centre.m_x += control.Width() / 2;
    centre.m_y += control.Height() / 2;
    menu.Appear(centre, 0, &panel, 0, 0);
}

VCtrl::Ctrl* EditorUtility::CommandControl(VFoundation::CmdEvent& event)
{
    // Null comes back both for an event without an object and for an object that is not a control.
    if (VObject* object = event.GetValue().GetValue().ValueAsMutableObject())
        return dynamic_cast<VCtrl::Ctrl*>(object);
    return nullptr;
}

void EditorUtility::CloseFieldEditor(VCtrl::Ctrl& panel, VCtrl::CtrlTextBox* field)
{
    if (field != nullptr)
        field->SetVisible(false);
    panel.Invalidate();
}

VString EditorUtility::OneLineText(const VString& text)
{
    const std::string in = text.Buffer() != nullptr ? text.Buffer() : "";
    // Text without a break is returned as it is, with its outer and repeated spaces kept.
    if (in.find_first_of("\r\n") == std::string::npos)
        return text;
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        if (in[i] != '\n' && in[i] != '\r') {
            out.push_back(in[i++]);
            continue;
        }
        while (!out.empty() && (out.back() == ' ' || out.back() == '\t'))
            out.pop_back();
        // Swallows the break itself along with any further breaks and indentation, so "\r\n" or a
        // blank line counts as one break.
        while (i < in.size() && std::isspace(static_cast<unsigned char>(in[i])))
            ++i;
        // A space is added only between two pieces of text: "Slot \r\n  One\n" becomes "Slot One",
        // with nothing for the final break.
        if (!out.empty() && i < in.size())
            out.push_back(' ');
    }
    return VString(out.c_str());
}

std::string EditorUtility::LowerCaseWithoutSpaces(const VString& text)
{
    std::string typed;
    // The casts matter because isspace and tolower are undefined for negative char values, which
    // bytes above 127 can be. A null buffer gives an empty string.
    for (const char* c = text.Buffer(); c != nullptr && *c != '\0'; ++c)
        if (!std::isspace(static_cast<unsigned char>(*c)))
            typed.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
    return typed;
}
