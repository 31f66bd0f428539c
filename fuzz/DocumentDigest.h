#pragma once
// Documents written as digests. Building, printing and freeing a whole
// document tree to compare two states costs more than the load under test;
// the digest back end follows the same calls without building anything and
// prints a short text instead: equal documents give equal digests, and two
// different documents (nearly) never do. A digest is compared only with
// another digest; a mismatch is confirmed on the full texts before anything
// is reported.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class VObject;
class VXMLFile;

namespace brontel::fuzz {

// Installs the back end chooser (once; StartLibrary calls it).
void InstallDigestBackEnd();

// While one lives, every document this thread writes to a string is written
// as its digest; documents read, and other threads, use the XML back end.
class DigestScope
{
public:
    DigestScope();
    ~DigestScope();
    DigestScope(const DigestScope&) = delete;
    DigestScope& operator=(const DigestScope&) = delete;

private:
    bool m_bWas;
};

// The digest of the object's document as the child named name of "root".
std::string DigestDocument(VObject& object, const char* name);

// The digest of what write puts into a document as if opened for writing at
// path, whose extension chooses the form some writers take, as a file's
// does; nothing is written to the path. "" when write answers false, or
// when the calls it makes cannot be digested.
std::string DigestFileForm(const char* path, const std::function<bool(VXMLFile&)>& write);

// What states are compared by: the digest, or the text itself when the
// document cannot be digested (it writes an attribute twice, say).
std::string Fingerprint(VObject& object, const char* name);
// The same for a document write gives as text.
std::string Fingerprint(const std::function<std::string()>& write);

// The object, whose fingerprint is given, saves, and what it saves reads
// back (into the same object) to the same text; refused and differs name the
// two faults. A state that passed before is not read back again (false): the
// check depends on nothing else. after, when given, gets the object's
// fingerprint as the check leaves it.
bool CheckRoundTrip(VObject& object, const char* name, const std::string& fingerprint, const char* refused,
                    const char* differs, std::string* after = nullptr);

// Fingerprints (with a kind) already met, kept as 128-bit hashes in a table
// made once: remembering one allocates nothing. libFuzzer runs an input
// again, and may scan the heap for leaks, whenever it ends with more
// allocations than frees, so a set that grew by a node with every new state
// doubled the cost of most inputs that change the state. Bounded: it forgets
// everything when half full.
class SeenFingerprints
{
public:
    explicit SeenFingerprints(size_t slots = size_t(1) << 17);
    bool Contains(const char* kind, const std::string& fingerprint) const;
    void Insert(const char* kind, const std::string& fingerprint);

private:
    struct Key
    {
        uint64_t a;
        uint64_t b;
    };
    static Key KeyOf(const char* kind, const std::string& fingerprint);
    // The slot holding the key, or the empty slot where it would go.
    size_t Find(const Key& key) const;

    std::vector<Key> m_slots;
    size_t m_used = 0;
};

// An object that lives across inputs, and its document as last checked: what
// an input changed is found by fingerprint. The text is kept for reports
// when asked (a save each time the object changes).
class CheckedDocument
{
public:
    CheckedDocument(VObject& object, const char* name, bool keepText = true);

    // Whether the object's document differs from the one checked.
    bool Changed();
    // Fails with both texts when the object's document changed.
    void CheckUnchanged(const char* what);
    // When the document changed (or always): CheckRoundTrip, and the new one
    // is the one checked.
    void CheckRoundTrip(const char* refused, const char* differs, bool always = false);
    // The document as it is now is the one checked.
    void Retake();

private:
    // The fingerprint last taken (m_now) is the one checked.
    void Take();

    VObject& m_object;
    const char* m_name;
    bool m_bKeepText;
    std::string m_checked;
    std::string m_text;
    std::string m_now;
};

} // namespace brontel::fuzz
