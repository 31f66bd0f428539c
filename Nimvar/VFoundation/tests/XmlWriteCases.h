/*
 * Pairs lists of document-writing calls with the three texts each list has to produce. Write opens
 * "root", replays a case's steps in order through an IXMLFileIO and closes "root" again. The steps
 * therefore describe only what lies inside the root, and must end with the cursor back on it.
 * Write compares nothing; the caller holds the back end's output against the texts in Cases(). All
 * state is the io object's open position, so a step means something only after the steps before
 * it.
 */
#pragma once
// Documents written through a back end's calls and the bytes TinyXML's writer
// gives for them: the file a document file holds, the indented form in memory
// and the compact form. Both back ends are held to the same bytes.

#include "VFoundation/IXMLFileIO.h"

#include <cstring>
#include <string>
#include <vector>

namespace xmlwrite {

// One call on the writer, kept as data so that the same list can be replayed on either back end.
struct Step
{
    enum Op
    {
        kChild,       // OpenFirstChildElement(a)
        // Stays at the same depth, so a run of siblings needs one kClose: the two Drum elements of
        // "kit" are left by a single one after the text is closed.
        kSibling,     // OpenNextSiblingElement(a)
        kText,        // OpenFirstChildText, WriteText(a)
        // The text becomes the current node like an element does. It follows the node that was
        // current, and a further kSibling continues from the text.
        kSiblingText, // OpenNextSiblingText, WriteText(a)
        kAttribute,   // WriteAttribute(a, b)
        kClose        // CloseChild
    };
    Op op;
    // Element name, attribute name or text, depending on op; kClose leaves it null.
    const char* a = nullptr;
    // The attribute's value; null for every op but kAttribute.
    const char* b = nullptr;
};

struct Case
{
    const char* name;
    std::vector<Step> steps;
    // Differs from indented only where text stands among elements, as in "mixed". Both end with a
    // line break, compact does not.
    const char* file;
    const char* indented;
    const char* compact;
};

// Runs the steps below the root element "root"; false when a call fails.
inline bool Write(IXMLFileIO& io, const std::vector<Step>& steps)
{
    // The steps rely on an open element: "values" begins by writing attributes, and they land on
    // this root.
    if (!io.OpenFirstChildElement("root"))
        return false;
    for (const Step& step : steps) {
        // Stays false for an op without a case below, so an unhandled step makes Write fail
        // instead of being skipped.
        bool done = false;
        switch (step.op) {
        case Step::kChild:
            done = io.OpenFirstChildElement(step.a);
            break;
        case Step::kSibling:
            done = io.OpenNextSiblingElement(step.a);
            break;
        case Step::kText:
            // The text is written only once its node is open; otherwise it would go to whatever
            // node was current.
            done = io.OpenFirstChildText() && io.WriteText(step.a);
            break;
        case Step::kSiblingText:
            done = io.OpenNextSiblingText() && io.WriteText(step.a);
            break;
        case Step::kAttribute:
            done = io.WriteAttribute(step.a, step.b);
            break;
        case Step::kClose:
            done = io.CloseChild();
            break;
        }
        // Stops at once and leaves the open elements open, so a document whose Write gave false is
        // not worth comparing.
        if (!done)
            return false;
    }
    return io.CloseChild();
}

// What the table pins down beyond nesting: a value holding a double quote is put in single quotes
// and still escaped, control characters become hexadecimal references, and "&#x41;" is escaped
// like plain text. Writing "plain" twice keeps its first place with the new value. An empty text
// node still counts as content, so d comes out as "<d></d>" and not "<d />".
inline const std::vector<Case>& Cases()
{
    using S = Step;
    // Built on the first call and kept until the program ends, so the returned reference and its
    // pointers to literals stay valid.
    static const std::vector<Case> cases = {
        {"kit",
         {{S::kChild, "Kit"}, {S::kAttribute, "name", "Default"}, {S::kAttribute, "tempo", "120"},
          {S::kChild, "Drum"}, {S::kAttribute, "id", "1"}, {S::kSibling, "Drum"}, {S::kAttribute, "id", "2"},
          {S::kText, "Snare & <rim>"}, {S::kClose}, {S::kClose}, {S::kChild, "Empty"}, {S::kClose}, {S::kClose}},
         "<root>\n"
         "    <Kit name=\"Default\" tempo=\"120\">\n"
         "        <Drum id=\"1\" />\n"
         "        <Drum id=\"2\">Snare &amp; &lt;rim&gt;</Drum>\n"
         "        <Empty />\n"
         "    </Kit>\n"
         "</root>\n",
         "<root>\n"
         "    <Kit name=\"Default\" tempo=\"120\">\n"
         "        <Drum id=\"1\" />\n"
         "        <Drum id=\"2\">Snare &amp; &lt;rim&gt;</Drum>\n"
         "        <Empty />\n"
         "    </Kit>\n"
         "</root>\n",
         "<root><Kit name=\"Default\" tempo=\"120\"><Drum id=\"1\" /><Drum id=\"2\">Snare &amp; &lt;rim&gt;</Drum>"
         "<Empty /></Kit></root>"},
        {"values",
         {{S::kAttribute, "plain", "a b"}, {S::kAttribute, "double", "say \"hi\""},
          {S::kAttribute, "both", "both \" and '"}, {S::kAttribute, "apos", "it's"},
          {S::kAttribute, "control", "two\nlines\tand\r"}, {S::kAttribute, "refs", "&#x41; &#65; &amp;"},
          {S::kAttribute, "utf8", "\xc3\xbc \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\xa5\x81"}, {S::kAttribute, "empty", ""},
          {S::kAttribute, "plain", "replaced"}, {S::kAttribute, "q&<", "odd name"}},
         "<root plain=\"replaced\" double='say &quot;hi&quot;' both='both &quot; and &apos;' apos=\"it&apos;s\" "
         "control=\"two&#x0A;lines&#x09;and&#x0D;\" refs=\"&amp;#x41; &amp;#65; &amp;amp;\" "
         "utf8=\"\xc3\xbc \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\xa5\x81\" empty=\"\" q&amp;&lt;=\"odd name\" />\n",
         "<root plain=\"replaced\" double='say &quot;hi&quot;' both='both &quot; and &apos;' apos=\"it&apos;s\" "
         "control=\"two&#x0A;lines&#x09;and&#x0D;\" refs=\"&amp;#x41; &amp;#65; &amp;amp;\" "
         "utf8=\"\xc3\xbc \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\xa5\x81\" empty=\"\" q&amp;&lt;=\"odd name\" />\n",
         "<root plain=\"replaced\" double='say &quot;hi&quot;' both='both &quot; and &apos;' apos=\"it&apos;s\" "
         "control=\"two&#x0A;lines&#x09;and&#x0D;\" refs=\"&amp;#x41; &amp;#65; &amp;amp;\" "
         "utf8=\"\xc3\xbc \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\xa5\x81\" empty=\"\" q&amp;&lt;=\"odd name\" />"},
        {"mixed",
         {{S::kText, "lead"}, {S::kSibling, "a"}, {S::kText, " x "}, {S::kClose}, {S::kSiblingText, "mid\n"},
          {S::kSibling, "b"}, {S::kChild, "c"}, {S::kSiblingText, "tail"}, {S::kClose}, {S::kSibling, "d"},
          {S::kText, ""}, {S::kClose}, {S::kClose}},
         // The file printer puts no line break before or after text among elements.
         "<root>lead\n"
         "    <a> x </a>mid&#x0A;\n"
         "    <b>\n"
         "        <c />tail\n"
         "    </b>\n"
         "    <d></d>\n"
         "</root>\n",
         "<root>\n"
         "    lead\n"
         "    <a> x </a>\n"
         "    mid&#x0A;\n"
         "    <b>\n"
         "        <c />\n"
         "        tail\n"
         "    </b>\n"
         "    <d></d>\n"
         "</root>\n",
         "<root>lead<a> x </a>mid&#x0A;<b><c />tail</b><d></d></root>"},
        {"deep",
         {{S::kChild, "l1"}, {S::kChild, "l2"}, {S::kChild, "l3"}, {S::kChild, "l4"}, {S::kAttribute, "k", "v"},
          {S::kSibling, "l4b"}, {S::kClose}, {S::kClose}, {S::kSibling, "l2b"}, {S::kText, "\xc3\xa9t\xc3\xa9"},
          {S::kClose}, {S::kClose}, {S::kClose}},
         "<root>\n"
         "    <l1>\n"
         "        <l2>\n"
         "            <l3>\n"
         "                <l4 k=\"v\" />\n"
         "                <l4b />\n"
         "            </l3>\n"
         "        </l2>\n"
         "        <l2b>\xc3\xa9t\xc3\xa9</l2b>\n"
         "    </l1>\n"
         "</root>\n",
         "<root>\n"
         "    <l1>\n"
         "        <l2>\n"
         "            <l3>\n"
         "                <l4 k=\"v\" />\n"
         "                <l4b />\n"
         "            </l3>\n"
         "        </l2>\n"
         "        <l2b>\xc3\xa9t\xc3\xa9</l2b>\n"
         "    </l1>\n"
         "</root>\n",
         "<root><l1><l2><l3><l4 k=\"v\" /><l4b /></l3></l2><l2b>\xc3\xa9t\xc3\xa9</l2b></l1></root>"},
    };
    return cases;
}

} // namespace xmlwrite
