#pragma once
// The base of every model object that is stored as a document of its own:
//   <root>
//     <ClassName name="ClassName" [version="n"]> ...SerializeAsXML... </ClassName>
//   </root>

#include "VFoundation/VObject.h"

class VString;

class SelfSerializableObject : public VObject
{
    V_DECLARE_CLASS(SelfSerializableObject)
public:
    // Null means this class's own record.
    explicit SelfSerializableObject(VClass* pClass = nullptr);
    ~SelfSerializableObject() override;
    // Only subclasses are made by name.
    static SelfSerializableObject* New() { return nullptr; }

    // False when the document could not be started or could not be written.
    bool SaveToFile(const VString& path) const;
    // False when the file cannot be read, is no XML, or has no root element
    // "root"; true otherwise, even when no element for the object was found
    // (the object is then unchanged).
    bool LoadFromFile(const VString& path);
};
