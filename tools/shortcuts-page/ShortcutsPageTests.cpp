// The keyboard shortcuts page: the one the build lays out in the factory
// root lists every menu, item and key of the instrument's menus as a Linux
// user presses them, and texts that are not plain survive the page intact.

#include "ShortcutsPage.h"

#include "editor/HtmlPage.h"

#include "VCtrl/VAppMenu.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

namespace {

// One line of the page: the menu, the item (a separator as "---") and its keys.
struct Line
{
    std::string menu;
    std::string item;
    std::string keys;
    // The tests compare whole vectors of lines with this, so a missing, extra or misplaced row
    // fails just as a wrong text does.
    bool operator==(const Line& other) const
    {
        return menu == other.menu && item == other.item && keys == other.keys;
    }
};

// gtest picks this up when it prints a failed comparison, so the rows show as text and not as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Line& line)
{
    return out << line.menu << " | " << line.item << " | " << line.keys;
}

// A missing element and one without text both give an empty string, so callers can pass the result
// of FirstChildElement without a check.
std::string TextOf(const TiXmlElement* element)
{
    const char* text = element != nullptr ? element->GetText() : nullptr;
    return text != nullptr ? text : "";
}

// The page's menus as a reader sees them; fails the test on a page that
// does not parse.
std::vector<Line> ReadLines(TiXmlDocument& page)
{
    std::vector<Line> lines;
    const TiXmlElement* html = page.RootElement();
    // The ASSERT macros need a function that returns void, so this one uses EXPECT and guards
    // against null by hand.
    EXPECT_NE(nullptr, html);
    const TiXmlElement* body = html != nullptr ? html->FirstChildElement("body") : nullptr;
    EXPECT_NE(nullptr, body);
    if (body == nullptr)
        return lines;
    // A heading and its table are siblings, so the last h2 seen names the rows of the table after
    // it.
    std::string menu;
    for (const TiXmlElement* e = body->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        if (std::string(e->Value()) == "h2")
            menu = TextOf(e);
        if (std::string(e->Value()) != "table")
            continue;
        for (const TiXmlElement* row = e->FirstChildElement("tr"); row != nullptr;
             row = row->NextSiblingElement("tr")) {
            const TiXmlElement* command = row->FirstChildElement("td");
            // The hr inside the first cell marks a separator; such a row has no second cell to
            // read.
            if (command != nullptr && command->FirstChildElement("hr") != nullptr) {
                lines.push_back({menu, "---", ""});
                continue;
            }
            const TiXmlElement* keys = command != nullptr ? command->NextSiblingElement("td") : nullptr;
            // An item without keys has no kbd element, which TextOf turns into an empty string.
            lines.push_back({menu, TextOf(command), keys != nullptr ? TextOf(keys->FirstChildElement("kbd")) : ""});
        }
    }
    return lines;
}

TEST(ShortcutsPage, TheLaidOutPageListsEveryMenuItemAndKeyOfTheInstrument)
{
    // The page is read from the build's output, so it must have been laid out before this test
    // runs.
    const std::string path = std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/Documentation/Shortcuts.html";
    TiXmlDocument page;
    ASSERT_TRUE(page.LoadFile(path.c_str())) << path << ": " << page.ErrorDesc();
    // Separators count as rows, and the modifier names have a fixed order: Shift before Ctrl, Ctrl
    // before Alt.
    const std::vector<Line> expected = {
        {"Preferences", "Brontel Preferences", "Ctrl+,"},
        {"File", "Open preset...", "Ctrl+O"},
        {"File", "Open kit...", "Shift+Ctrl+O"},
        {"File", "Open drum...", "Ctrl+Alt+O"},
        {"File", "---", ""},
        {"File", "Save preset...", "Ctrl+S"},
        {"File", "Save kit...", "Shift+Ctrl+S"},
        {"File", "Save drum...", "Ctrl+Alt+S"},
        {"Edit", "Undo", "Ctrl+Z"},
        {"Edit", "Redo", "Shift+Ctrl+Z"},
        {"Transport", "Play", "Space"},
        {"Transport", "Record", "R"},
        {"Transport", "Metronome", "M"},
        {"View", "Pattern", "1"},
        {"View", "Graphs", "2"},
        {"View", "Mapping", "3"},
    };
    EXPECT_EQ(expected, ReadLines(page));
    // The root is checked again because ReadLines records a missing one as a failure but lets the
    // test go on.
    const TiXmlElement* head = page.RootElement() != nullptr ? page.RootElement()->FirstChildElement("head") : nullptr;
    ASSERT_NE(nullptr, head);
    EXPECT_EQ("Brontel keyboard shortcuts", TextOf(head->FirstChildElement("title")));
}

TEST(ShortcutsPage, TextsWithMarkupCharactersReadBackAsWritten)
{
    // The ellipsis is given as its three UTF-8 bytes and must pass unchanged, while the five
    // markup characters turn into entities.
    const struct
    {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"Open kit...", "Open kit..."},
        {"Open kit\xE2\x80\xA6", "Open kit\xE2\x80\xA6"},
        {"Drums & kits", "Drums &amp; kits"},
        {"<b>Bold</b>", "&lt;b&gt;Bold&lt;/b&gt;"},
        {"\"Quoted\" 'too'", "&quot;Quoted&quot; &#39;too&#39;"},
    };
    std::vector<VCtrl::VAppMenuRequestor> menus(1);
    menus[0].m_title = "Tools & <More>";
    for (const auto& c : cases) {
        EXPECT_EQ(c.escaped, HtmlPage::Escaped(c.text));
        // The key K with the first two of the four flags set must read back as Shift+Ctrl+K.
        menus[0].m_items.emplace_back(c.text, 1, 'K', true, true, false, false);
    }
    // Neither of the last two items has keys; only the separator may come back as a rule.
    menus[0].m_items.emplace_back(VCtrl::VAppMenu::kAppMenuSeperator, -1);
    menus[0].m_items.emplace_back("No key", 2);

    const std::string text = shortcutspage::PageText(menus);
    TiXmlDocument page;
    // The encoding is named here so that the ellipsis bytes are read as UTF-8. Parse's own result
    // is not used; Error tells whether it worked.
    page.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    ASSERT_FALSE(page.Error()) << page.ErrorDesc();
    // Seven rows in all: the five cases, the separator and the item without keys.
    std::vector<Line> expected;
    for (const auto& c : cases)
        expected.push_back({"Tools & <More>", c.text, "Shift+Ctrl+K"});
    expected.push_back({"Tools & <More>", "---", ""});
    expected.push_back({"Tools & <More>", "No key", ""});
    EXPECT_EQ(expected, ReadLines(page));
}

} // namespace
