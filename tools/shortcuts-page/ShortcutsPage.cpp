/*
 * Turns the instrument's menus into an XHTML page of keyboard shortcuts. One function collects the
 * menu descriptions; the other takes any such list and builds the page as one string, so made-up
 * menus can be fed to it as well. The key texts are not composed here: each description is
 * replayed into a VAppMenu and read back from that menu's platform model. Whatever does not come
 * from the literals passes through HtmlPage::Escaped before it joins the page.
 */
#include "ShortcutsPage.h"

#include "editor/HtmlPage.h"
#include "editor/KeyboardAccelerator.h"
#include "model/Defines.h"

#include "VCtrl/VAppMenu.h"

#include <cstdio>

namespace shortcutspage {

std::vector<VCtrl::VAppMenuRequestor> InstrumentMenus()
{
    std::vector<VCtrl::VAppMenuRequestor> menus;
    KeyboardAccelerator accelerator;
    accelerator.Initialize(&menus, nullptr);
    return menus;
}

std::string PageText(const std::vector<VCtrl::VAppMenuRequestor>& menus)
{
    char title[128];
    // A longer name is cut at 127 characters, and the string is still terminated.
    std::snprintf(title, sizeof(title), "%s keyboard shortcuts", Defines::kName);
    const std::string escapedTitle = HtmlPage::Escaped(title);
    // The page is XML as well as HTML: meta and hr close themselves, so an XML parser can read it
    // back.
    std::string page = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE html>\n"
                       "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n"
                       "<head>\n<meta charset=\"UTF-8\" />\n<title>" +
                       escapedTitle +
                       "</title>\n<style>\n"
                       "body { font-family: sans-serif; max-width: 40em; margin: 2em auto; color: #222; }\n"
                       "h2 { border-bottom: 1px solid #ccc; padding-bottom: 0.2em; margin-top: 1.6em; }\n"
                       "table { border-collapse: collapse; width: 100%; }\n"
                       "td { padding: 0.2em 0.5em; }\n"
                       "td.keys { text-align: right; }\n"
                       "kbd { background: #f2f2f2; border: 1px solid #ccc; border-radius: 3px; padding: 0 0.3em; }\n"
                       "hr { border: 0; border-top: 1px solid #ddd; }\n"
                       "</style>\n</head>\n<body>\n<h1>" +
                       escapedTitle +
                       "</h1>\n<p>The menus of the standalone application and their keys. Hold the keys joined "
                       "by + together and press the last one.</p>\n";
    for (const VCtrl::VAppMenuRequestor& request : menus) {
        // The keys as the window's own menus show them.
        VCtrl::VAppMenu menu(request.m_title, 0, nullptr, false);
        for (const VCtrl::VAppMenuRequestorItem& item : request.m_items)
            menu.AppendMenuItem(item.m_text, item.m_commandId, false, item.m_key, item.m_shift, item.m_control,
                                item.m_option, item.m_commandKey);
        page += "<h2>" + HtmlPage::Escaped(menu.PlatformMenu()->m_title) + "</h2>\n<table>\n";
        for (const VCtrl::VAppMenuItemModel& shown : menu.PlatformMenu()->m_items) {
            // A separator's row has one cell across both columns and no keys cell, so it must not
            // reach the code below.
            if (shown.m_separator) {
                page += "<tr class=\"separator\"><td colspan=\"2\"><hr /></td></tr>\n";
                continue;
            }
            const std::string keys = shown.ShortcutText();
            page += "<tr><td class=\"command\">" + HtmlPage::Escaped(shown.m_title) + "</td><td class=\"keys\">";
            // An item without keys keeps its empty second cell, so the row still has two columns,
            // but no empty key box is drawn.
            if (!keys.empty())
                page += "<kbd>" + HtmlPage::Escaped(keys) + "</kbd>";
            page += "</td></tr>\n";
        }
        page += "</table>\n";
    }
    page += "</body>\n</html>\n";
    return page;
}

} // namespace shortcutspage
