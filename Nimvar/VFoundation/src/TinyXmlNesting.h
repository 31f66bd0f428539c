#pragma once
// How deep TinyXML would nest the elements of a text, found before the parser
// sees it (not part of the public interface). The parser recurses once per
// nested element and frees its tree the same way, so a hostile document could
// exhaust the stack; this scan follows the parser's own reading of every kind
// of tag, without recursion, so that it cannot be told a different story.

namespace TinyXmlNesting {

// Zero bytes a text must carry after its terminating one: the parser steps
// over a multi-byte character whole, and may so step past the terminator.
constexpr int kPaddingBytes = 8;

// Whether parsing the text (up to its first zero byte, followed by
// kPaddingBytes more zero bytes) would open more than limit elements inside
// one another before the parser stops.
bool NestsDeeperThan(const char* text, int limit);

} // namespace TinyXmlNesting
