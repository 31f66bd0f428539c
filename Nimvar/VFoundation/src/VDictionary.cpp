/*
 * A dictionary of objects kept in two parallel arrays, where the key at index i belongs to the
 * value at index i. Lookup finds an equivalent key and uses its index in the value array, so both
 * arrays must change together. In XML each entry travels as a VDictionaryPair element holding the
 * key and then the value, and loading also accepts an older layout of two named arrays. Objects
 * read from XML are created by class name, and the reader drops its own reference once they have
 * been handed over.
 */
#include "VFoundation/VDictionary.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <cstring>

namespace {

const char kPairClassName[] = "VDictionaryPair";

// The class an element stands for: its "class" attribute, else its name.
const char* ElementClassName(VXMLFile& file)
{
    const char* className = nullptr;
    if (file.ReadAttribute("class", className) && className != nullptr)
        return className;
    className = file.GetNodeName();
    return className != nullptr ? className : "";
}

// Makes an object of the current element's class and lets it read the
// element; null (traced) when that cannot be done.
VObject* ReadPairMember(VXMLFile& file)
{
    const char* className = ElementClassName(file);
    VClass* record = VClass::ClassForClassName(className);
    if (record == nullptr)
    {
        VLog::Trace("VDictionaryPair::SerializeAsXML - No class for className '%s'\n", className);
        return nullptr;
    }
    VObject* object = record->NewInstance();
    if (object == nullptr)
    {
        VLog::Trace("VDictionaryPair::SerializeAsXML - Error allocating new object of class: %s\n", className);
        return nullptr;
    }
    try
    {
        object->SerializeAsXML(file);
    }
    catch (...)
    {
        // The caller never sees the object when reading throws, so it is released here. On success
        // the caller receives the reference and must release it.
        object->Release();
        throw;
    }
    return object;
}

} // namespace

// ---------------------------------------------------------------------------
// VDictionary

V_DEFINE_CLASS(VDictionary, VObject)

VString* VDictionary::ms_memberName_keyArray = nullptr;
VString* VDictionary::ms_memberName_valueArray = nullptr;

// The null checks let a repeated call keep the names already created.
void VDictionary::InitializeClass()
{
    // Documents carry the second form; the record says so as well.
    if (ms_theClass != nullptr)
        ms_theClass->SetVersion(kXMLVersion);
    if (ms_memberName_keyArray == nullptr)
        ms_memberName_keyArray = VString::NewString("keyArray");
    if (ms_memberName_valueArray == nullptr)
        ms_memberName_valueArray = VString::NewString("valueArray");
}

void VDictionary::UninitializeClass()
{
    if (ms_memberName_keyArray != nullptr)
        ms_memberName_keyArray->Release();
    // Resetting the pointer lets a later InitializeClass create the name again, and keeps the
    // accessor from returning a released string.
    ms_memberName_keyArray = nullptr;
    if (ms_memberName_valueArray != nullptr)
        ms_memberName_valueArray->Release();
    ms_memberName_valueArray = nullptr;
}

const VString& VDictionary::KeyArrayMemberName()
{
    // Called for its effect rather than its result, before the static name is read. If the name is
    // still unset, the empty string stands in for it.
    TheClass();
    return ms_memberName_keyArray != nullptr ? *ms_memberName_keyArray : VString::EmptyString();
}

const VString& VDictionary::ValueArrayMemberName()
{
    TheClass();
    return ms_memberName_valueArray != nullptr ? *ms_memberName_valueArray : VString::EmptyString();
}

VDictionary::VDictionary() : VObject(TheClass()) {}

VDictionary::~VDictionary() = default;

void VDictionary::DeepCopyContents(const VDictionary* other)
{
    // A self-copy must stop here, before the arrays are asked to copy from themselves.
    if (other == this)
        return;
    // A null source is treated as an empty dictionary.
    if (other == nullptr)
    {
        RemoveAllObjects();
        return;
    }
    m_keys.DeepCopyContents(&other->m_keys);
    m_values.DeepCopyContents(&other->m_values);
}

VDictionary* VDictionary::Copy() const
{
    VDictionary* copy = New();
    copy->DeepCopyContents(this);
    return copy;
}

void VDictionary::RemoveAllObjects()
{
    m_keys.RemoveAllObjects();
    m_values.RemoveAllObjects();
}

// Returns null when no equivalent key exists. No reference is added here for the caller, who must
// retain the object to keep it beyond the entry's life.
VObject* VDictionary::ObjectForKeyMutable(const VObject* key) const
{
    const int index = m_keys.IndexOfEquivalentObject(key);
    if (index < 0 || index >= m_values.Count())
        return nullptr;
    return m_values.ObjectAtIndex(index);
}

bool VDictionary::SetObjectForKey(VObject* value, const VObject* key)
{
    // A null value would leave a key without a value (and an entry that no
    // document can carry), so it is refused like a null key.
    if (key == nullptr || value == nullptr)
        return false;
    const int index = m_keys.IndexOfEquivalentObject(key);
    if (index >= 0)
    {
        // For a key already present just the value is replaced; the stored key object stays, so a
        // key never gets a second entry.
        if (index < m_values.Count())
            return m_values.ReplaceObjectAtIndex(value, index);
        return false;
    }
    // The dictionary stores its own copy of the key, so the caller's key object is not tied to the
    // entry.
    VObject* keyCopy = key->Copy();
    if (keyCopy == nullptr)
        return false;
    bool added = false;
    try
    {
        added = m_keys.AddObject(keyCopy);
        if (added && !m_values.AddObject(value))
        {
            // The key just added is the last one. Taking it out again keeps the arrays the same
            // length; otherwise the next value added would pair with the wrong key.
            m_keys.RemoveObjectAtIndex(m_keys.Count() - 1);
            added = false;
        }
    }
    catch (...)
    {
        keyCopy->Release();
        throw;
    }
    // This drops the reference obtained from Copy; an added key lives on through the array's own
    // reference.
    keyCopy->Release();
    return added;
}

void VDictionary::GetDescription(VString& out) const
{
    const char* name = ClassName();
    out.Format("[%s]\n items: %i\n", name != nullptr ? name : "<nil>", m_keys.Count());
    VString part;
    m_keys.GetDescription(part);
    out << "keyArray:\n" << part << "\n";
    m_values.GetDescription(part);
    out << "valueArray:\n" << part;
}

// Saving writes the version, the count and one pair element per entry. Loading does not clear the
// dictionary first: pairs read in the newer form are merged into the entries already present.
void VDictionary::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    if (file.IsSaving())
    {
        file.WriteAttribute("version", kXMLVersion);
        const int count = m_keys.Count();
        file.WriteAttribute("count", count);
        for (int i = 0; i < count; ++i)
        {
            // The pair is a temporary wrapper for one entry and is released whether or not writing
            // it throws.
            VDictionaryPair* pair = VDictionaryPair::New();
            pair->SetKey(m_keys.ObjectAtIndex(i));
            pair->SetValue(m_values.ObjectAtIndex(i));
            try
            {
                file.WriteObject(nullptr, pair);
            }
            catch (...)
            {
                pair->Release();
                throw;
            }
            pair->Release();
        }
        return;
    }
    if (!file.IsLoading())
        return;

    int version = 0;
    // The version attribute selects the layout: if it is missing or holds another number, the
    // older two-array form below is tried.
    if (file.ReadAttribute("version", version) && version == kXMLVersion)
    {
        int count = 0;
        // The count only tells whether there is anything to read. The loop below follows the
        // sibling elements, so a count of 2 with three pair elements still loads three.
        if (!file.ReadAttribute("count", count) || count <= 0)
            return;
        if (!file.OpenFirstChildElement(nullptr))
        {
            VLog::Trace("VObjectArray::SerializeAsXML - Error opening first child element\n");
            return;
        }
        do
        {
            const char* className = ElementClassName(file);
            if (std::strcmp(className, kPairClassName) != 0)
            {
                VLog::Trace("VObjectArray::SerializeAsXML - Inappropriate class element in VDictionary '%s'\n",
                            className);
                // In a do-while loop, continue goes to the condition, so this moves on to the next
                // sibling instead of looking at the same element again.
                continue;
            }
            VDictionaryPair* pair = VDictionaryPair::New();
            try
            {
                pair->SerializeAsXML(file);
                // A pair missing its key or value is skipped. If a key occurs twice in the
                // document, the later value replaces the earlier one.
                if (pair->Key() != nullptr && pair->Value() != nullptr)
                    SetObjectForKey(pair->Value(), pair->Key());
            }
            catch (...)
            {
                pair->Release();
                throw;
            }
            pair->Release();
        } while (file.OpenNextSiblingElement(nullptr));
        // Closes the level opened by OpenFirstChildElement, so the caller continues from the
        // dictionary's own element.
        file.CloseChild();
        return;
    }

    // The older form: the two arrays as named members. They are taken only
    // when both came back with one value per key, so a damaged element
    // leaves the dictionary as it was.
    VObjectArray* keys = VObjectArray::NewObjectArray();
    VObjectArray* values = VObjectArray::NewObjectArray();
    try
    {
        const bool keysRead = file.ReadObject(KeyArrayMemberName().Buffer(), keys);
        const bool valuesRead = file.ReadObject(ValueArrayMemberName().Buffer(), values);
        bool complete = keysRead && valuesRead && keys->Count() == values->Count();
        // Equal counts are not enough: two keys with the values v1 and null make the whole element
        // incomplete, and neither entry is taken.
        for (int i = 0; complete && i < keys->Count(); ++i)
            complete = keys->ObjectAtIndex(i) != nullptr && values->ObjectAtIndex(i) != nullptr;
        if (complete)
        {
            m_keys.CopyContents(keys);
            m_values.CopyContents(values);
        }
        else if (keysRead || valuesRead)
        {
            VLog::Trace("VDictionary::SerializeAsXML - Key and value arrays do not match, entries not read\n");
        }
    }
    catch (...)
    {
        keys->Release();
        values->Release();
        throw;
    }
    keys->Release();
    values->Release();
}

// ---------------------------------------------------------------------------
// VDictionaryPair

V_DEFINE_CLASS(VDictionaryPair, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDictionaryPair)

VDictionaryPair::VDictionaryPair() : VObject(TheClass()) {}

VDictionaryPair::~VDictionaryPair() = default;

// Key and value are written without names, so their order alone tells them apart: the first child
// is the key, the second the value. Loading leaves a member as it was when its element cannot be
// read, and VDictionary then skips a new pair that is still incomplete.
void VDictionaryPair::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    if (file.IsSaving())
    {
        file.WriteObject(nullptr, m_key.Get());
        file.WriteObject(nullptr, m_value.Get());
        return;
    }
    if (!file.IsLoading())
        return;

    if (!file.OpenFirstChildElement(nullptr))
    {
        VLog::Trace("VDictionaryPair::SerializeAsXML - Error opening first child element\n");
        return;
    }
    VObject* key = ReadPairMember(file);
    // Without a key the value is not even read, since the entry could not be stored.
    if (key == nullptr)
    {
        file.CloseChild();
        return;
    }
    m_key.Exchange(key);
    // The pair holds the key after Exchange, so the reference received from ReadPairMember is
    // given up here.
    key->Release();
    if (!file.OpenNextSiblingElement(nullptr))
    {
        VLog::Trace("VDictionaryPair::SerializeAsXML - Error opening second child element\n");
        file.CloseChild();
        return;
    }
    VObject* value = ReadPairMember(file);
    // An unreadable value has already been traced by ReadPairMember; the key stays set and the
    // child level still gets closed below.
    if (value != nullptr)
    {
        m_value.Exchange(value);
        value->Release();
    }
    // Each return after a successful open closes the child level, because the dictionary's loop
    // next asks for the sibling of the pair element, not of its key or value.
    file.CloseChild();
}
