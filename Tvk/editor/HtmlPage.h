#pragma once
// Text for the small HTML pages the instrument writes for the user's browser.

#include <string>

namespace HtmlPage {

// The text with "&", "<", ">" and both quotes as entities, usable in
// element text and in attribute values alike.
std::string Escaped(const std::string& text);

} // namespace HtmlPage
