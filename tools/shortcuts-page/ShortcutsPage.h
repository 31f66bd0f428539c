#pragma once
// The keyboard shortcuts page of the factory documentation: the menus the
// instrument gives its standalone host, with each item's keys as a Linux
// user presses them (Ctrl for the command key, Alt for Option).

#include "VCtrl/VAppMenuRequestor.h"

#include <string>
#include <vector>

namespace shortcutspage {

// The menus exactly as the instrument describes them to a host.
std::vector<VCtrl::VAppMenuRequestor> InstrumentMenus();

// The page (XHTML, UTF-8): one heading and table per menu, in order, each
// item's text and keys, separators kept as rules.
std::string PageText(const std::vector<VCtrl::VAppMenuRequestor>& menus);

} // namespace shortcutspage
