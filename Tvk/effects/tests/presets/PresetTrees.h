#pragma once
// Document trees for the preset database and picker tests: the user's
// presets folder and the system presets folder of the sandbox, filled with
// small files by the tests, and an option menu written out as lines.

#include "InstrumentFixture.h"

#include "effects/PresetDatabase.h"

#include "VCtrl/CtrlOptionMenu.h"

#include "VFoundation/VValue.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace presettest {

class PresetTrees : public brontel::test::InstrumentFixture
{
protected:
    // <documents>/Orvandel/Brontel/Presets
    std::string User() { return Sandbox().Documents() + "/Orvandel/Brontel/Presets"; }
    // <system>/Orvandel/Brontel/System/Presets
    std::string System() const { return SandboxRoot() + "/System/Presets"; }
    std::string Factory() const { return System() + "/Factory"; }

    // The folder with its parents.
    static void MakeFolder(const std::string& path)
    {
        for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
            ::mkdir(path.substr(0, slash).c_str(), 0755);
        ::mkdir(path.c_str(), 0755);
    }
    // A file with its folders; the path is returned.
    static std::string Touch(const std::string& path, const std::string& contents = "x")
    {
        MakeFolder(path.substr(0, path.rfind('/')));
        sandbox::WriteFile(path, contents);
        return path;
    }
};

// A path list's elements as texts.
inline std::vector<std::string> Texts(PresetDatabase::PathList& list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list.Count(); ++i)
        texts.push_back(list.ObjectAtIndex(i) != nullptr ? list.ObjectAtIndex(i)->Buffer() : "<null>");
    return texts;
}

// One line per item: the path of sub-menu titles and the item's text, then
// for a command item " #command value", for a divider "-", for a sub-menu
// ">" (its items follow).
inline void DescribeMenu(VCtrl::CtrlOptionMenu& menu, const std::string& prefix, std::vector<std::string>& lines)
{
    for (int i = 0; i < menu.Count(); ++i) {
        VCtrl::CtrlOptionMenuItem* item = menu.GetItemAtIndex(i);
        if (item == nullptr)
            continue;
        if (item->IsKindOfClass(VCtrl::CtrlOptionMenuDivider::TheClass())) {
            lines.push_back(prefix + "-");
            continue;
        }
        const std::string name = prefix + item->GetText().Buffer();
        if (VCtrl::CtrlOptionMenu* sub = item->GetSubMenu()) {
            lines.push_back(name + " >" + (item->IsEnabled() ? "" : " (disabled)"));
            DescribeMenu(*sub, name + "/", lines);
            continue;
        }
        const CmdEvent& event = item->GetClickEvent();
        lines.push_back(name + " #" + std::to_string(event.GetCmdID()) + " " +
                        event.GetValue().GetValue().ValueAsString().Buffer() + (item->IsEnabled() ? "" : " (disabled)"));
    }
}

inline std::vector<std::string> DescribeMenu(VCtrl::CtrlOptionMenu& menu)
{
    std::vector<std::string> lines;
    DescribeMenu(menu, "", lines);
    return lines;
}

} // namespace presettest
