#pragma once
// Documents and the trees TinyXML reads from them, in a short written form:
// <name a[value]>children</> for an element, T(text), C(comment), U(unknown
// tag), D for a declaration. Both back ends are held to the same trees.

namespace xmlread {

struct Case
{
    const char* name;
    const char* document;
    const char* tree;
};

inline const Case kRead[] = {
    {"elements", "<root><a/><b><c/></b></root>", "<root><a></><b><c></></></>"},
    {"attributes", "<root x=\"1\" y='two' z=\"a&amp;b&lt;&gt;&quot;&apos;\" e=\"\"/>",
     "<root x[1] y[two] z[a&b<>\"'] e[]></>"},
    {"spaces in tags", "<root   a = \"1\"  ><b\n/></root >", "<root a[1]><b></></>"},
    {"text condensed", "<root>  some \n\t text  </root>", "<root>T(some text)</>"},
    {"references in text", "<root>a &#x20; &#x0A;b \n c&#32;&#65;</root>", "<root>T(a   \nb c A)</>"},
    {"references in utf-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?><root a=\"&#233;\">&#x1F941;</root>",
     "D<root a[\xc3\xa9]>T(\xf0\x9f\xa5\x81)</>"},
    {"references after a byte order mark", "\xef\xbb\xbf<root>&#x1F941;</root>",
     "<root>T(\xf0\x9f\xa5\x81)</>"},
    {"attribute white space", "<root a=\"x&#x20;  y&#10;z\" b=\"tab&#9;\" c=\"l1\nl2\tt\"/>",
     "<root a[x   y\nz] b[tab\t] c[l1\nl2\tt]></>"},
    {"carriage returns", "<root a=\"1\r\n2\r3\">x\r\ny</root>", "<root a[1\r\n2\r3]>T(x y)</>"},
    {"utf-8", "<r\xc3\xbc n=\"\xe6\x97\xa5\xe6\x9c\xac\">\xc3\xa9t\xc3\xa9 \xf0\x9f\xa5\x81</r\xc3\xbc>",
     "<r\xc3\xbc n[\xe6\x97\xa5\xe6\x9c\xac]>T(\xc3\xa9t\xc3\xa9 \xf0\x9f\xa5\x81)</>"},
    {"byte order mark", "\xef\xbb\xbf<root/>", "<root></>"},
    {"declaration, comments, instruction",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- top -->\n<root><!-- in\n --><?pi data?>x</root>\n",
     "DC( top )<root>C( in\n )U(?pi data?)T(x)</>"},
    {"character data", "<root>a<![CDATA[ <raw> &amp; ]]>b</root>", "<root>T(a)T( <raw> &amp; )T(b)</>"},
    {"mixed", "<root>lead<a/> mid <b>x</b>tail</root>", "<root>T(lead)<a></>T(mid)<b>T(x)</>T(tail)</>"},
    {"blank text", "<root>\n  <a/>\n  &#x20;\n</root>", "<root><a></></>"},
    {"ascii in another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><root a=\"b\"/>",
     "D<root a[b]></>"},
};

// Refused by both.
inline const char* const kMalformed[] = {
    "",
    "   \n\t ",
    "plain text",
    "<root",
    "<root a=\"1>",
    "<root><a></root>",
    "<root></toor>",
    "<root><a x=\"1\" x=\"2\"/></root>",
    "<root>&bogus;",
    "<root><![CDATA[never closed</root>",
    "<root><!-- never closed</root>",
};

// Read by TinyXML in ways the XML rules do not allow, or (a character
// reference beyond ASCII in a document not declared UTF-8) cut to one byte:
// the Windows back end refuses them whole. The first three have no root
// element, which VXMLFile refuses on both.
inline const char* const kTinyXmlOnly[] = {
    "<!-- only a comment -->",
    "<?xml version=\"1.0\"?>",
    "</root>",
    "<root>&#233;</root>",
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><root a=\"&#x1F941;\"/>",
    "<root>&bogus;</root>",
    "<root a=1/>",
    "<root a=\"<\"/>",
    "<root/>trailing",
    "<a/><b/>",
    "<!DOCTYPE root><root/>",
    "<root>\xff</root>",
    "<root><!-- a -- b --></root>",
    "<root>]]></root>",
    "<root>&#0;</root>",
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><root a=\"\xe9\"/>",
};

} // namespace xmlread
