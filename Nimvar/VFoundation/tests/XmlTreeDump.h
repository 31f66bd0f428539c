#pragma once
// The tree a document reads as, in the written form of the shared tables
// (XmlReadCases.h): elements with their attributes in order, text, comments,
// unknown nodes and declarations. On Linux TinyXML's own tree of the bytes
// the back end took; on Windows the XmlLite back end's tree, walked.

#include <string>

#ifdef _WIN32
#include "VFoundation/VXMLFileIOXmlLite.h"
#else
#include "VFoundation/VXMLFileIOTinyXml.h"

#include <tinyxml.h>
#endif

namespace xmltree {

#ifdef _WIN32
// The nodes below the current one.
inline void DumpChildren(VXMLFileIOXmlLite& io, std::string& out)
{
    if (!io.OpenFirstChild())
        return;
    do {
        switch (io.GetNodeType()) {
        case IXMLFileIO::kNodeElement: {
            out += "<";
            out += io.GetNodeName();
            const char* name = nullptr;
            const char* value = nullptr;
            for (int i = 0; io.GetAttributeAt(i, name, value); ++i)
                out += std::string(" ") + name + "[" + value + "]";
            out += ">";
            DumpChildren(io, out);
            out += "</>";
            break;
        }
        case IXMLFileIO::kNodeText:
            out += std::string("T(") + io.GetNodeName() + ")";
            break;
        case IXMLFileIO::kNodeComment:
            out += std::string("C(") + io.GetNodeName() + ")";
            break;
        case IXMLFileIO::kNodeUnknown:
            out += std::string("U(") + io.GetNodeName() + ")";
            break;
        case IXMLFileIO::kNodeDeclaration:
            out += "D";
            break;
        default:
            out += "?";
        }
    } while (io.OpenNextSibling());
    io.CloseChild();
}

// The tree the back end reads from the bytes (up to the first zero byte), or "refused".
inline std::string TreeOf(const std::string& bytes)
{
    VXMLFileIOXmlLite io;
    if (!io.LoadFile(nullptr, bytes.data(), bytes.size()))
        return "refused";
    std::string tree;
    DumpChildren(io, tree);
    return tree;
}
#else
inline void Dump(const TiXmlNode* node, std::string& out)
{
    switch (node->Type()) {
    case TiXmlNode::TINYXML_ELEMENT:
        out += "<";
        out += node->Value();
        for (const TiXmlAttribute* a = node->ToElement()->FirstAttribute(); a != nullptr; a = a->Next())
            out += std::string(" ") + a->Name() + "[" + a->Value() + "]";
        out += ">";
        for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling())
            Dump(child, out);
        out += "</>";
        break;
    case TiXmlNode::TINYXML_TEXT:
        out += std::string("T(") + node->Value() + ")";
        break;
    case TiXmlNode::TINYXML_COMMENT:
        out += std::string("C(") + node->Value() + ")";
        break;
    case TiXmlNode::TINYXML_UNKNOWN:
        out += std::string("U(") + node->Value() + ")";
        break;
    case TiXmlNode::TINYXML_DECLARATION:
        out += "D";
        break;
    default:
        out += "?";
    }
}

// The tree TinyXML reads from the bytes (up to the first zero byte) when the
// back end takes them, or "refused".
inline std::string TreeOf(const std::string& bytes)
{
    VXMLFileIOTinyXml io;
    if (!io.LoadFile(nullptr, bytes.data(), bytes.size()))
        return "refused";
    TiXmlDocument document;
    document.Parse(bytes.c_str());
    std::string tree;
    for (const TiXmlNode* child = document.FirstChild(); child != nullptr; child = child->NextSibling())
        Dump(child, tree);
    return tree;
}
#endif

} // namespace xmltree
