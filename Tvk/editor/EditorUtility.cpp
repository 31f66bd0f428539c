#include "editor/EditorUtility.h"

#include "core/Paths.h"
#include "editor/Styles.h"

#include "VCtrl/Ctrl.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/ICtrlRoot.h"

#include "VFoundation/VImage.h"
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
    VObjectRef<VCtrl::CtrlOptionMenu> keep(menu);
    menu->SetTokenise(false);
    if (auto* panel = dynamic_cast<VCtrl::CtrlOptionMenuPanel*>(menu->GetParent()))
        panel->RemoveMenuFromRoot();
    else if (menu->GetParent() != nullptr)
        menu->Disappear();
    menu->RemoveAllItems();
    menu->SetListener(listener);
    return menu;
}

void EditorUtility::ReleaseSharedRightClickMenu(VCtrl::ICtrlListener* listener)
{
    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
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

SPoint EditorUtility::OffsetInAncestor(const VCtrl::Ctrl* control, const VCtrl::Ctrl* ancestor)
{
    SPoint offset(0, 0);
    if (control == nullptr)
        return offset;
    offset = control->GetRect().m_origin;
    for (const VCtrl::Ctrl* parent = control->GetParent(); parent != nullptr && parent != ancestor;
         parent = parent->GetParent()) {
        offset.m_x += parent->GetRect().m_origin.m_x;
        offset.m_y += parent->GetRect().m_origin.m_y;
    }
    return offset;
}

std::string EditorUtility::LowerCaseWithoutSpaces(const VString& text)
{
    std::string typed;
    for (const char* c = text.Buffer(); c != nullptr && *c != '\0'; ++c)
        if (!std::isspace(static_cast<unsigned char>(*c)))
            typed.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
    return typed;
}
