#include "core/SelfSerializableObject.h"

#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

V_DEFINE_CLASS(SelfSerializableObject, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(SelfSerializableObject)

SelfSerializableObject::SelfSerializableObject(VClass* pClass) : VObject(pClass != nullptr ? pClass : TheClass()) {}

SelfSerializableObject::~SelfSerializableObject() = default;

bool SelfSerializableObject::SaveToFile(const VString& path) const
{
    V_GUARD_BEGIN
    VXMLFile file;
    if (!file.OpenFileForWrite(path.Buffer(), "root"))
        return false;
    // The element is named after the class and carries the class name as its "name".
    const bool written = file.WriteObject(ClassName(), const_cast<SelfSerializableObject&>(*this));
    // Closing writes the document; a failed write must not pass for a saved file.
    const bool saved = file.CloseFile();
    return written && saved;
    V_GUARD_END("SaveToFile")
}

bool SelfSerializableObject::LoadFromFile(const VString& path)
{
    V_GUARD_BEGIN
    VXMLFile file;
    if (!file.OpenFileForRead(path.Buffer(), "root"))
        return false;
    // Finding no element of this class leaves the object as it was.
    file.SerializeObject(ClassName(), *this);
    return true;
    V_GUARD_END("LoadFromFile")
}
