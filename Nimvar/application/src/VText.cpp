/*
 * Holds a text object whose instances are recycled through a shared ring buffer instead of being
 * freed each time. Release offers the last reference to the pool, and NewText takes from there
 * before it allocates. InitializeClass has to run first for recycling; without a pool, both work
 * as plain allocation and release.
 */
#include "application/VText.h"

#include "VFoundation/TRingBuffer.h"

namespace VApplication {

V_DEFINE_CLASS(VText, VObject)

std::atomic<VObjectRingBufferTmpl<VText>*> VText::ms_recycledTexts{nullptr};

void VText::InitializeClass()
{
    if (ms_recycledTexts.load() == nullptr)
        ms_recycledTexts.store(new VObjectRingBufferTmpl<VText>(kRecycledTextsCapacity));
}

void VText::UninitializeClass()
{
    ReleaseAllRecycledTexts();
}

VText::VText() : VObject(TheClass()) {}

VText::~VText()
{
    if (m_pText != nullptr)
        m_pText->Release();
}

VText* VText::NewText()
{
    VObjectRingBufferTmpl<VText>* pool = ms_recycledTexts.load(std::memory_order_acquire);
    VText* recycled = nullptr;
    if (pool != nullptr && pool->Pop(&recycled) && recycled != nullptr) {
        // The constructor does not run again, so the object still carries the string from its
        // earlier use.
        recycled->m_bRecycled.store(false, std::memory_order_release);
        return recycled;
    }
    return new VText();
}

void VText::Release() const
{
    VObjectRingBufferTmpl<VText>* pool = ms_recycledTexts.load(std::memory_order_acquire);
    if (pool != nullptr && RetainCount() == 1 && !m_bRecycled.load(std::memory_order_acquire)) {
        // Marked before the push: once pooled, another thread may pop the text and clear the mark,
        // and a later store here would undo that.
        m_bRecycled.store(true, std::memory_order_release);
        if (!pool->Push(const_cast<VText*>(this)))
            m_bRecycled.store(false, std::memory_order_release);
    }
    VObject::Release();
}

void VText::ReleaseAllRecycledTexts()
{
    // Detached first, so releases made while the pool empties find no pool to go back to.
    VObjectRingBufferTmpl<VText>* pool = ms_recycledTexts.exchange(nullptr);
    if (pool == nullptr)
        return;
    // Pooled texts are still marked, so these releases destroy them.
    pool->RemoveAllObjects();
    pool->Release();
}

int VText::GetRecycledTextsCount()
{
    VObjectRingBufferTmpl<VText>* pool = ms_recycledTexts.load(std::memory_order_acquire);
    return pool != nullptr ? pool->UsedCount() : 0;
}

const VString& VText::GetText() const
{
    return m_pText != nullptr ? *m_pText : VString::EmptyString();
}

void VText::SetText(const char* text)
{
    if (m_pText == nullptr)
        m_pText = VString::New();
    *m_pText = text != nullptr ? text : "";
}

} // namespace VApplication
