#pragma once
// The host's menu requests: the instrument's keyboard accelerator fills a
// list of them, and the standalone host turns each into a VAppMenu (and
// stores it in the request).

#include "VFoundation/VString.h"

#include <vector>

namespace VCtrl {

class VAppMenu;

class VAppMenuRequestorItem
{
public:
    VAppMenuRequestorItem() = default;
    VAppMenuRequestorItem(const char* text, int commandId, int key = -1, bool shift = false,
                          bool commandKey = false, bool option = false, bool control = false)
        : m_text(text), m_commandId(commandId), m_key(key), m_shift(shift), m_commandKey(commandKey),
          m_option(option), m_control(control)
    {
    }

    VString m_text;
    int m_commandId = 0;
    // A character code; -1 for none.
    int m_key = -1;
    bool m_shift = false;
    bool m_commandKey = false;
    bool m_option = false;
    bool m_control = false;
};

class VAppMenuRequestor
{
public:
    // In display order.
    std::vector<VAppMenuRequestorItem> m_items;
    VString m_title;
    // The menu the host built from the request; not owned.
    VAppMenu* m_menu = nullptr;
};

} // namespace VCtrl
