#pragma once
// A map from key objects to value objects, matched by IsEqual, kept in the
// order the keys were first stored; and the XML carrier of one entry.

#include "VFoundation/VObject.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VObjectRef.h"

class VDictionary : public VObject
{
    V_DECLARE_CLASS(VDictionary)
public:
    // The version the XML form carries (and the class record is set to).
    static constexpr int kXMLVersion = 2;

    VDictionary();
    ~VDictionary() override;
    static VDictionary* New() { return new VDictionary(); }

    VDictionary(const VDictionary&) = delete;
    VDictionary& operator=(const VDictionary&) = delete;

    // Both key and value arrays become deep copies of the other's (null empties).
    virtual void DeepCopyContents(const VDictionary* other);

    // A new dictionary holding deep copies of the entries.
    VDictionary* Copy() const override;
    void SerializeAsXML(VXMLFile& file) override;
    void GetDescription(VString& out) const override;

    // The value stored for the first key IsEqual to the given one, or null.
    VObject* ObjectForKeyMutable(const VObject* key) const;
    // Replaces the value of an equal stored key (keeping that key object), or
    // appends a copy of the key with the value (retained). False for a null
    // key or value, or a key that cannot be copied.
    bool SetObjectForKey(VObject* value, const VObject* key);

    int Count() const { return m_keys.Count(); }
    // The entry at a position in storing order; null out of range.
    VObject* KeyAtIndex(int index) const { return m_keys.ObjectAtIndex(index); }
    VObject* ValueAtIndex(int index) const { return m_values.ObjectAtIndex(index); }
    // Drops every entry.
    void RemoveAllObjects();

    // "keyArray" and "valueArray": the member names of the older XML form.
    static const VString& KeyArrayMemberName();
    static const VString& ValueArrayMemberName();

private:
    VObjectArray m_keys;
    VObjectArray m_values;

    static VString* ms_memberName_keyArray;
    static VString* ms_memberName_valueArray;
};

class VDictionaryPair : public VObject
{
    V_DECLARE_CLASS(VDictionaryPair)
public:
    VDictionaryPair();
    ~VDictionaryPair() override;
    static VDictionaryPair* New() { return new VDictionaryPair(); }

    VDictionaryPair(const VDictionaryPair&) = delete;
    VDictionaryPair& operator=(const VDictionaryPair&) = delete;

    // Writes the key's object element, then the value's; reading makes both
    // by class name.
    void SerializeAsXML(VXMLFile& file) override;

    VObject* Key() const { return m_key.Get(); }
    VObject* Value() const { return m_value.Get(); }
    void SetKey(VObject* key) { m_key.Exchange(key); }
    void SetValue(VObject* value) { m_value.Exchange(value); }

private:
    VObjectRef<VObject> m_key;
    VObjectRef<VObject> m_value;
};
