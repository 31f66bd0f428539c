#pragma once
// The library's clipboard object. It holds one object inside this process;
// the instrument keeps its own clipboard for model objects. A text can also
// go to the system clipboard: on Windows as ANSI text (the UTF-8 bytes as
// they are) and as Unicode text, on Linux as the X CLIPBOARD selection.

#include "VFoundation/VObject.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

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
    // Holds a copy of the object (its Copy), the clipboard's the only
    // reference to it; null changes nothing.
    void SetCopyOfObject(const VObject* object);

    // Puts the text on the system clipboard; true when it is there. Linux:
    // under the UI lock, while the library's X connection is open.
    static bool CopyStringToSystemClipboard(const VString& text);

    // The default clipboard: on Windows made on the first request, on Linux
    // never made by the library. The class finaliser releases it.
    static VClipboard* GetDefaultClipboard();

private:
    VObjectRef<VObject> m_object;

    static VClipboard* ms_pDefaultClipboard;
};

} // namespace VApplication
