#include "DocumentDigest.h"

#include "FuzzSupport.h"

#include "VFoundation/IXMLFileIO.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"
#include "VFoundation/VXMLFileIOTinyXml.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace brontel::fuzz {

namespace {

// The digest's own code is no input's path and no code under test: it stays
// out of the coverage libFuzzer follows and out of the sanitizers' checks.
#define NOT_TRACED __attribute__((no_sanitize("coverage", "address", "undefined")))

thread_local bool t_bDigesting = false;
// Where the next document opened for writing at a path puts its digest
// (DigestFileForm), instead of the file.
thread_local VString* t_pFileFormTarget = nullptr;

const char* const kSpoilt = "no digest";

// Two 64-bit hashes of the stream of calls that build the tree.
class StreamHash
{
public:
    void Reset()
    {
        m_a = 0xcbf29ce484222325ull;
        m_b = 0x84222325cbf29ce4ull;
    }
    void Add(char tag) { Byte(static_cast<unsigned char>(tag)); }
    // With its end: no two string sequences give the same bytes.
    NOT_TRACED void Add(const char* text)
    {
        for (const char* c = text; *c != '\0'; ++c)
            Byte(static_cast<unsigned char>(*c));
        Byte(0);
    }
    uint64_t A() const { return m_a; }
    uint64_t B() const { return m_b; }
    std::string Text() const
    {
        char text[40];
        std::snprintf(text, sizeof text, "%016" PRIx64 "%016" PRIx64, m_a, m_b);
        return text;
    }

private:
    NOT_TRACED void Byte(unsigned char byte)
    {
        m_a = (m_a ^ byte) * 0x100000001b3ull;
        m_b = (m_b + byte + 1) * 0x9e3779b97f4a7c15ull;
        m_b ^= m_b >> 29;
    }

    uint64_t m_a = 0;
    uint64_t m_b = 0;
};

// A mirror of the TinyXML back end writing to a string: the same answers to
// every call a writer makes (so the writer takes the same path), a hash of
// what the tree would hold instead of the tree. Writing always appends, so
// the current node is always the last child of its parent. A call it cannot
// answer as the tree would (looking back into what was written, an attribute
// written twice) spoils the digest: Fingerprint then takes the text.
class DigestWriter final : public IXMLFileIO
{
public:
    DigestWriter()
    {
        m_path.reserve(32);
        m_attributes.reserve(256);
        m_values.reserve(4096);
    }

    // Documents read or written to a file go to the XML back end (DigestIO).
    bool OpenFileForRead(const char*) override { return Refuse(); }
    bool LoadFile(const char*, const void*, size_t) override { return Refuse(); }
    bool ReadFileFromString(const VString&) override { return Refuse(); }
    bool OpenFileForWrite(const char*) override { return Refuse(); }
    bool WriteFileToString(VString& target, bool) override
    {
        Clear();
        m_pTarget = &target;
        StartWriting();
        return true;
    }
    bool CloseFile() override
    {
        if (m_path.empty())
            return false;
        const bool writing = m_liMode == kModeWriting;
        if (writing && m_pTarget != nullptr)
            *m_pTarget = Digest().c_str();
        const bool closed = !writing || m_pTarget != nullptr;
        Clear();
        return closed;
    }
    bool Clear() override
    {
        m_liMode = kModeClosed;
        m_path.clear();
        m_attributes.clear();
        m_values.clear();
        m_liLevel = 0;
        m_bChildrenPending = false;
        m_pTarget = nullptr;
        m_bSpoilt = false;
        m_hash.Reset();
        return true;
    }

    NOT_TRACED bool OpenChildren() override
    {
        m_bChildrenPending = true;
        return true;
    }
    NOT_TRACED bool CloseChildren() override { return m_bChildrenPending || CloseChild(); }
    bool OpenFirstChild() override
    {
        if (m_path.empty() || m_liMode == kModeClosed)
            return false;
        // Going back to a child already written: only a tree can answer.
        if (m_path.back().hasChildren)
            m_bSpoilt = true;
        return false;
    }
    bool OpenNextSibling() override
    {
        if (m_bChildrenPending)
            return TakePending(OpenFirstChild());
        return false;
    }
    NOT_TRACED bool OpenFirstChildElement(const char* name) override
    {
        return !m_path.empty() && name != nullptr && AppendChild(IXMLFileIO::kNodeElement, name);
    }
    NOT_TRACED bool OpenNextSiblingElement(const char* name) override
    {
        if (m_bChildrenPending)
            return TakePending(OpenFirstChildElement(name));
        return !m_path.empty() && name != nullptr && AppendSibling(IXMLFileIO::kNodeElement, name);
    }
    const char* GetNodeName() override { return m_path.empty() ? "" : Value(m_path.back()); }
    bool OpenFirstChildText() override { return !m_path.empty() && AppendChild(IXMLFileIO::kNodeText, ""); }
    bool OpenNextSiblingText() override
    {
        if (m_bChildrenPending)
            return TakePending(OpenFirstChildText());
        return !m_path.empty() && AppendSibling(IXMLFileIO::kNodeText, "");
    }
    NOT_TRACED bool CloseChild() override
    {
        if (m_path.size() < 2)
            return false;
        Leave();
        --m_liLevel;
        m_hash.Add(')');
        return true;
    }

    NOT_TRACED bool WriteAttribute(const char* name, const char* value) override
    {
        if (m_path.empty() || name == nullptr || value == nullptr || m_path.back().type != kNodeElement)
            return false;
        // A second value replaces the first in the tree: the stream would differ where the text does not.
        const uint64_t key = NameKey(name);
        for (size_t a = m_path.back().firstAttribute; a < m_attributes.size(); ++a)
            if (m_attributes[a] == key)
                m_bSpoilt = true;
        m_attributes.push_back(key);
        m_hash.Add('A');
        m_hash.Add(name);
        m_hash.Add(value);
        return true;
    }
    bool ReadAttribute(const char*, const char*&) override
    {
        // The attributes written are not kept.
        m_bSpoilt = true;
        return false;
    }
    NOT_TRACED bool WriteText(const char* text) override
    {
        if (m_path.empty() || text == nullptr || m_path.back().type != kNodeText)
            return false;
        if (m_path.back().hasText)
            m_bSpoilt = true;
        m_path.back().hasText = true;
        m_hash.Add('X');
        m_hash.Add(text);
        SetValue(m_path.back(), text);
        return true;
    }
    bool ReadText(const char*& text) override
    {
        if (m_path.empty() || m_path.back().type != kNodeText)
            return false;
        text = Value(m_path.back());
        return true;
    }

    int GetLevel() override { return m_liLevel; }
    NOT_TRACED int GetMode() override { return m_liMode; }
    NOT_TRACED bool IsValid() override { return !m_path.empty(); }
    int GetNodeType() override { return m_path.empty() ? kNodeUnknown : m_path.back().type; }

private:
    struct Node
    {
        int type = kNodeDocument;
        // Its name or text, from here in m_values (up to a zero), which
        // ends there when it is left: no allocation per node.
        size_t value = 0;
        bool hasChildren = false;
        bool hasText = false;
        // Its attributes' names are m_attributes from here on.
        size_t firstAttribute = 0;
    };

    NOT_TRACED static uint64_t NameKey(const char* name)
    {
        uint64_t key = 0xcbf29ce484222325ull;
        for (const char* c = name; *c != '\0'; ++c)
            key = (key ^ static_cast<unsigned char>(*c)) * 0x100000001b3ull;
        return key;
    }
    NOT_TRACED void Leave()
    {
        m_attributes.resize(m_path.back().firstAttribute);
        m_values.resize(m_path.back().value);
        m_path.pop_back();
    }
    const char* Value(const Node& node) const { return m_values.c_str() + node.value; }
    NOT_TRACED void SetValue(Node& node, const char* value)
    {
        m_values.resize(node.value);
        m_values.append(value);
        m_values.push_back('\0');
    }

    bool Refuse()
    {
        Clear();
        return false;
    }
    void StartWriting()
    {
        m_liMode = kModeWriting;
        m_path.push_back(Node());
        SetValue(m_path.back(), "");
    }
    static bool CanHoldChildren(int type) { return type == kNodeDocument || type == kNodeElement; }
    bool TakePending(bool opened)
    {
        if (opened)
            m_bChildrenPending = false;
        return opened;
    }
    NOT_TRACED void Enter(int type, const char* value)
    {
        m_path.push_back(Node{type, m_values.size(), false, false, m_attributes.size()});
        SetValue(m_path.back(), value);
        m_hash.Add(type == kNodeElement ? 'E' : 'T');
        if (type == kNodeElement)
            m_hash.Add(value);
    }
    NOT_TRACED bool AppendChild(int type, const char* value)
    {
        if (m_liMode != kModeWriting) {
            m_bSpoilt = true;
            return false;
        }
        if (!CanHoldChildren(m_path.back().type))
            return false;
        m_path.back().hasChildren = true;
        Enter(type, value);
        ++m_liLevel;
        return true;
    }
    NOT_TRACED bool AppendSibling(int type, const char* value)
    {
        if (m_liMode != kModeWriting) {
            m_bSpoilt = true;
            return false;
        }
        if (m_path.size() < 2 || !CanHoldChildren(m_path[m_path.size() - 2].type))
            return false;
        Leave();
        m_hash.Add(')');
        Enter(type, value);
        return true;
    }
    std::string Digest() const { return m_bSpoilt ? kSpoilt : "digest " + m_hash.Text(); }

    std::vector<Node> m_path;
    std::vector<uint64_t> m_attributes;
    std::string m_values;
    int m_liMode = kModeClosed;
    int m_liLevel = 0;
    bool m_bChildrenPending = false;
    bool m_bSpoilt = false;
    VString* m_pTarget = nullptr;
    StreamHash m_hash;
};

// Documents written to a string are digested; documents read, or written to
// a file, while a digest is taken (a message handled on the way, say) go to
// the XML back end as always.
class DigestIO final : public IXMLFileIO
{
public:
    // The writer's buffers come from the thread's spare writers: a fresh
    // one per document (there is one per VXMLFile) cost a fresh, filled
    // and faulted-in block under AddressSanitizer each time.
    DigestIO() : m_digest(TakeWriter()) {}
    ~DigestIO() override
    {
        m_digest.Clear();
        t_spareWriters.emplace_back(&m_digest);
    }
    DigestIO(const DigestIO&) = delete;
    DigestIO& operator=(const DigestIO&) = delete;

    bool OpenFileForRead(const char* path) override { return ToFiles().OpenFileForRead(path); }
    bool LoadFile(const char* name, const void* buffer, size_t length) override
    {
        return ToFiles().LoadFile(name, buffer, length);
    }
    bool ReadFileFromString(const VString& source) override { return ToFiles().ReadFileFromString(source); }
    bool OpenFileForWrite(const char* path) override
    {
        if (VString* target = std::exchange(t_pFileFormTarget, nullptr))
            return WriteFileToString(*target, true);
        return ToFiles().OpenFileForWrite(path);
    }
    bool WriteFileToString(VString& target, bool fileForm) override
    {
        if (m_pFiles != nullptr)
            m_pFiles->Clear();
        m_pActive = &m_digest;
        return m_digest.WriteFileToString(target, fileForm);
    }
    bool CloseFile() override { return m_pActive->CloseFile(); }
    bool Clear() override { return m_pActive->Clear(); }
    NOT_TRACED bool OpenChildren() override
    {
        return Digesting() ? m_digest.OpenChildren() : m_pActive->OpenChildren();
    }
    NOT_TRACED bool CloseChildren() override
    {
        return Digesting() ? m_digest.CloseChildren() : m_pActive->CloseChildren();
    }
    bool OpenFirstChild() override { return m_pActive->OpenFirstChild(); }
    bool OpenNextSibling() override { return m_pActive->OpenNextSibling(); }
    NOT_TRACED bool OpenFirstChildElement(const char* name) override
    {
        return Digesting() ? m_digest.OpenFirstChildElement(name) : m_pActive->OpenFirstChildElement(name);
    }
    NOT_TRACED bool OpenNextSiblingElement(const char* name) override
    {
        return Digesting() ? m_digest.OpenNextSiblingElement(name) : m_pActive->OpenNextSiblingElement(name);
    }
    const char* GetNodeName() override { return m_pActive->GetNodeName(); }
    bool OpenFirstChildText() override { return m_pActive->OpenFirstChildText(); }
    bool OpenNextSiblingText() override { return m_pActive->OpenNextSiblingText(); }
    NOT_TRACED bool CloseChild() override { return Digesting() ? m_digest.CloseChild() : m_pActive->CloseChild(); }
    NOT_TRACED bool WriteAttribute(const char* name, const char* value) override
    {
        return Digesting() ? m_digest.WriteAttribute(name, value) : m_pActive->WriteAttribute(name, value);
    }
    bool ReadAttribute(const char* name, const char*& value) override { return m_pActive->ReadAttribute(name, value); }
    NOT_TRACED bool WriteText(const char* text) override { return m_pActive->WriteText(text); }
    bool ReadText(const char*& text) override { return m_pActive->ReadText(text); }
    int GetLevel() override { return m_pActive->GetLevel(); }
    NOT_TRACED int GetMode() override { return Digesting() ? m_digest.GetMode() : m_pActive->GetMode(); }
    NOT_TRACED bool IsValid() override { return Digesting() ? m_digest.IsValid() : m_pActive->IsValid(); }
    int GetNodeType() override { return m_pActive->GetNodeType(); }

private:
    // The hot calls go to the digest writer directly while it is the one.
    NOT_TRACED bool Digesting() const { return m_pActive == &m_digest; }
    IXMLFileIO& ToFiles()
    {
        m_digest.Clear();
        if (m_pFiles == nullptr)
            m_pFiles = std::make_unique<VXMLFileIOTinyXml>();
        m_pActive = m_pFiles.get();
        return *m_pFiles;
    }

    static DigestWriter& TakeWriter()
    {
        if (t_spareWriters.empty())
            return *new DigestWriter();
        DigestWriter* writer = t_spareWriters.back().release();
        t_spareWriters.pop_back();
        return *writer;
    }
    static thread_local std::vector<std::unique_ptr<DigestWriter>> t_spareWriters;

    DigestWriter& m_digest;
    std::unique_ptr<VXMLFileIOTinyXml> m_pFiles;
    IXMLFileIO* m_pActive = &m_digest;
};

thread_local std::vector<std::unique_ptr<DigestWriter>> DigestIO::t_spareWriters;

// The library's XML back end, or the digest one while this thread digests.
class ChoosingFactory final : public IXMLFileIOFactory
{
public:
    IXMLFileIO* New() override
    {
        if (t_bDigesting)
            return new DigestIO();
        return m_xml.New();
    }

private:
    VXMLFileIOTinyXmlFactory m_xml;
};

ChoosingFactory* g_pFactory = nullptr;

} // namespace

void InstallDigestBackEnd()
{
    if (g_pFactory != nullptr && VXMLFile::GetIXMLFileIOFactory() == g_pFactory)
        return;
    g_pFactory = new ChoosingFactory();
    VXMLFile::SetIXMLFileIOFactory(g_pFactory);
}

DigestScope::DigestScope() : m_bWas(t_bDigesting)
{
    // A later library start-up may have put its own back end in.
    InstallDigestBackEnd();
    t_bDigesting = true;
}

DigestScope::~DigestScope()
{
    t_bDigesting = m_bWas;
}

std::string DigestDocument(VObject& object, const char* name)
{
    DigestScope digesting;
    return SaveDocument(object, name);
}

std::string DigestFileForm(const char* path, const std::function<bool(VXMLFile&)>& write)
{
    DigestScope digesting;
    VString text;
    VXMLFile file;
    t_pFileFormTarget = &text;
    const bool opened = file.OpenFileForWrite(path, "root");
    // Taken by the open, or never.
    const bool taken = t_pFileFormTarget == nullptr;
    t_pFileFormTarget = nullptr;
    if (!opened || !taken)
        return std::string();
    const bool written = write(file);
    if (!file.CloseFile() || !written || text.Buffer() == nullptr || kSpoilt == std::string(text.Buffer()))
        return std::string();
    return text.Buffer();
}

std::string Fingerprint(const std::function<std::string()>& write)
{
    std::string digest;
    {
        DigestScope digesting;
        digest = write();
    }
    return digest != kSpoilt ? digest : write();
}

std::string Fingerprint(VObject& object, const char* name)
{
    return Fingerprint([&] { return SaveDocument(object, name); });
}

bool CheckRoundTrip(VObject& object, const char* name, const std::string& fingerprint, const char* refused,
                    const char* differs, std::string* after)
{
    // With the name: the same document read as another kind is another check.
    static SeenFingerprints passed;
    if (after != nullptr)
        *after = fingerprint;
    if (passed.Contains(name, fingerprint))
        return false;
    const std::string saved = SaveDocument(object, name);
    Check(LoadDocument(saved, object, name), refused, saved);
    const std::string now = Fingerprint(object, name);
    if (now != fingerprint) {
        const std::string again = SaveDocument(object, name);
        Check(again == saved, differs, saved, again);
    }
    if (after != nullptr)
        *after = now;
    passed.Insert(name, fingerprint);
    return true;
}

SeenFingerprints::SeenFingerprints(size_t slots)
{
    // A power of two, for the mask.
    size_t size = 16;
    while (size < slots)
        size *= 2;
    m_slots.assign(size, Key{0, 0});
}

SeenFingerprints::Key SeenFingerprints::KeyOf(const char* kind, const std::string& fingerprint)
{
    StreamHash hash;
    hash.Reset();
    hash.Add(kind);
    hash.Add(fingerprint.c_str());
    // {0, 0} marks an empty slot.
    return Key{hash.A(), hash.B() | 1u};
}

size_t SeenFingerprints::Find(const Key& key) const
{
    const size_t mask = m_slots.size() - 1;
    size_t slot = static_cast<size_t>(key.a ^ (key.b >> 7)) & mask;
    while ((m_slots[slot].a != 0 || m_slots[slot].b != 0) && (m_slots[slot].a != key.a || m_slots[slot].b != key.b))
        slot = (slot + 1) & mask;
    return slot;
}

bool SeenFingerprints::Contains(const char* kind, const std::string& fingerprint) const
{
    const Key key = KeyOf(kind, fingerprint);
    const Key& found = m_slots[Find(key)];
    return found.a == key.a && found.b == key.b;
}

void SeenFingerprints::Insert(const char* kind, const std::string& fingerprint)
{
    const Key key = KeyOf(kind, fingerprint);
    const size_t slot = Find(key);
    if (m_slots[slot].a == key.a && m_slots[slot].b == key.b)
        return;
    if (2 * (m_used + 1) > m_slots.size()) {
        std::fill(m_slots.begin(), m_slots.end(), Key{0, 0});
        m_used = 0;
        m_slots[Find(key)] = key;
    } else {
        m_slots[slot] = key;
    }
    ++m_used;
}

CheckedDocument::CheckedDocument(VObject& object, const char* name, bool keepText)
    : m_object(object), m_name(name), m_bKeepText(keepText), m_checked(Fingerprint(object, name))
{
    if (m_bKeepText)
        m_text = SaveDocument(object, name);
}

bool CheckedDocument::Changed()
{
    m_now = Fingerprint(m_object, m_name);
    return m_now != m_checked;
}

void CheckedDocument::CheckUnchanged(const char* what)
{
    if (!Changed())
        return;
    Fail(what, m_bKeepText ? m_text : "(the " + std::string(m_name) + " as it was, " + m_checked.substr(0, 40) + ")",
         SaveDocument(m_object, m_name));
}

void CheckedDocument::CheckRoundTrip(const char* refused, const char* differs, bool always)
{
    if (!Changed() && !always)
        return;
    // The fingerprint the check ends with is the object's as it is now.
    std::string after;
    brontel::fuzz::CheckRoundTrip(m_object, m_name, m_now, refused, differs, &after);
    m_now = after;
    Take();
}

void CheckedDocument::Retake()
{
    Changed();
    Take();
}

void CheckedDocument::Take()
{
    m_checked = m_now;
    if (m_bKeepText)
        m_text = SaveDocument(m_object, m_name);
}

} // namespace brontel::fuzz
