#pragma once
// The tree a document reads as, in the written form of the shared tables
// (XmlReadCases.h): elements with their attributes in order, text, comments,
// unknown nodes and declarations. On Linux TinyXML's own tree of the bytes
// the back end took; on Windows the XmlLite back end's tree, walked.
// And the document the back end writes of what it read: its elements and
// text, the nodes the writing calls make.

#include "VFoundation/VString.h"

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

// Copies the elements and text below the reader's current node below the
// writer's; comments and declarations have no writing call.
inline bool CopyChildren(VXMLFileIOXmlLite& from, IXMLFileIO& to)
{
    if (!from.OpenFirstChild())
        return true;
    bool first = true;
    do {
        if (from.GetNodeType() == IXMLFileIO::kNodeElement) {
            const char* name = from.GetNodeName();
            if (!(first ? to.OpenFirstChildElement(name) : to.OpenNextSiblingElement(name)))
                return false;
            const char* attribute = nullptr;
            const char* value = nullptr;
            for (int i = 0; from.GetAttributeAt(i, attribute, value); ++i)
                if (!to.WriteAttribute(attribute, value))
                    return false;
            if (!CopyChildren(from, to))
                return false;
        } else if (from.GetNodeType() == IXMLFileIO::kNodeText) {
            if (!(first ? to.OpenFirstChildText() : to.OpenNextSiblingText()) || !to.WriteText(from.GetNodeName()))
                return false;
        } else
            continue;
        first = false;
    } while (from.OpenNextSibling());
    return from.CloseChild() && (first || to.CloseChild());
}

// The document file the back end writes of the bytes it read, or "refused".
inline std::string WrittenAgain(const std::string& bytes)
{
    VXMLFileIOXmlLite reader;
    if (!reader.LoadFile(nullptr, bytes.data(), bytes.size()))
        return "refused";
    VXMLFileIOXmlLite writer;
    VString target;
    if (!writer.WriteFileToString(target, true) || !CopyChildren(reader, writer) || !writer.CloseFile())
        return "not written";
    return target.Buffer() != nullptr ? target.Buffer() : "";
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

// Copies the elements and text below the node below the writer's current
// node; comments and declarations have no writing call.
inline bool CopyChildren(const TiXmlNode* from, IXMLFileIO& to)
{
    bool first = true;
    for (const TiXmlNode* child = from->FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (child->Type() == TiXmlNode::TINYXML_ELEMENT) {
            if (!(first ? to.OpenFirstChildElement(child->Value()) : to.OpenNextSiblingElement(child->Value())))
                return false;
            for (const TiXmlAttribute* a = child->ToElement()->FirstAttribute(); a != nullptr; a = a->Next())
                if (!to.WriteAttribute(a->Name(), a->Value()))
                    return false;
            if (!CopyChildren(child, to))
                return false;
        } else if (child->Type() == TiXmlNode::TINYXML_TEXT) {
            if (!(first ? to.OpenFirstChildText() : to.OpenNextSiblingText()) || !to.WriteText(child->Value()))
                return false;
        } else
            continue;
        first = false;
    }
    return first || to.CloseChild();
}

// The document file the back end writes of the bytes it read, or "refused".
inline std::string WrittenAgain(const std::string& bytes)
{
    VXMLFileIOTinyXml reader;
    if (!reader.LoadFile(nullptr, bytes.data(), bytes.size()))
        return "refused";
    TiXmlDocument document;
    document.Parse(bytes.c_str());
    VXMLFileIOTinyXml writer;
    VString target;
    if (!writer.WriteFileToString(target, true) || !CopyChildren(&document, writer) || !writer.CloseFile())
        return "not written";
    return target.Buffer() != nullptr ? target.Buffer() : "";
}
#endif

} // namespace xmltree
