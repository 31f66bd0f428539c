#pragma once
// The library's clipboard object. It holds one object inside this process
// and exchanges nothing with the window system's clipboard; the instrument
// keeps its own clipboard for model objects.

#include "VFoundation/VObject.h"
#include "VFoundation/VObjectRef.h"

namespace VApplication {

class VClipboard : public VObject
{
    V_DECLARE_CLASS(VClipboard)
public:
    VClipboard();
    ~VClipboard() override;
    VClipboard(const VClipboard&) = delete;
    VClipboard& operator=(const VClipboard&) = delete;
    static VClipboard* New() { return new VClipboard(); }

    // The held object (no reference passes), or null.
    VObject* GetObject() const { return m_object.Get(); }
    // Retains the object and releases the one held before.
    void SetObject(VObject* object) { m_object.Exchange(object); }

    // The default clipboard: nothing makes one; the class finaliser releases it.
    static VClipboard* GetDefaultClipboard() { return ms_pDefaultClipboard; }

private:
    VObjectRef<VObject> m_object;

    static VClipboard* ms_pDefaultClipboard;
};

} // namespace VApplication
