#pragma once
// A small item of coloured text, shown by list, table and tree cells. Texts
// are recycled: the last release puts a text into a lock-free pool (so it may
// happen on any thread), and NewText hands pooled texts out again as their
// last user left them.

#include "VFoundation/VColour.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <atomic>
#include <cstdint>

template <class T>
class VObjectRingBufferTmpl;

namespace VApplication {

class VText : public VObject
{
    V_DECLARE_CLASS(VText)
public:
    // Horizontal placement of a text.
    enum eAlignment : int32_t { eAlignLeft = 0, eAlignCentre = 1, eAlignRight = 2 };

    VText();
    ~VText() override;
    VText(const VText&) = delete;
    VText& operator=(const VText&) = delete;

    // A pooled text when there is one (colour, text and object as its last
    // user left them), else a new one.
    static VText* NewText();
    static VText* New() { return NewText(); }

    // The release that finds the count at 1 pools the text while the pool
    // exists and has room.
    void Release() const override;

    // Releases every pooled text and frees the pool.
    static void ReleaseAllRecycledTexts();
    static int GetRecycledTextsCount();
    // The pool's size.
    static constexpr unsigned kRecycledTextsCapacity = 8192;

    const SColour& GetColour() const { return m_colour; }
    void SetColour(const SColour& colour) { m_colour = colour; }
    // The empty string when no text is set.
    const VString& GetText() const;
    void SetText(const char* text);
    // The attached object (no reference passes), or null.
    VObject* GetObject() const { return m_object.Get(); }
    // Retains the object and releases the previous one.
    void SetObject(VObject* object) { m_object.Exchange(object); }
    bool IsRecycled() const { return m_bRecycled.load(std::memory_order_acquire); }

private:
    SColour m_colour;
    VString* m_pText = nullptr;
    VObjectRef<VObject> m_object;
    mutable std::atomic<bool> m_bRecycled{false};

    static std::atomic<VObjectRingBufferTmpl<VText>*> ms_recycledTexts;
};

} // namespace VApplication
