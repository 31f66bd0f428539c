/*
 * Provides lists of named choices, the base class of the port converters and a process-wide list
 * of converters to be released at shut-down. EnumList pairs texts with optional values and keeps a
 * current index; VDSPPortConvert uses one for its snap modes and otherwise supplies neutral
 * defaults. Converters enter the global list through AddToConvertorList, and ReleaseConvertorList
 * gives them all up together. One mutex guards the list pointers, and some callers must already
 * hold it.
 */
#include "VDSP/VDSPPortConvert.h"

#include "ConvertSupport.h"

#include <mutex>
#include <vector>

namespace VDSP {

// ---------------------------------------------------------------------------
// EnumList

EnumList::EnumList() : m_index(0) {}

EnumList::~EnumList() = default;

int EnumList::GetCount() const
{
    return m_texts.Count();
}

int EnumList::Get() const
{
    return m_index;
}

void EnumList::Set(int index)
{
    const int last = GetCount() - 1;
    // The upper limit is applied before the lower one so that an empty list ends at 0: there last
    // is -1, so Set(5) goes to -1 and then to 0. The other order would leave -1.
    if (index > last)
        index = last;
    if (index < 0)
        index = 0;
    m_index = index;
}

// Gives the first item that matches, ignoring case, or -1 for null or unknown text. The current
// index is not changed.
void EnumList::ConvertFromText(int& index, const char* text) const
{
    index = -1;
    if (text == nullptr)
        return;
    // The whole typed text is compared, not only its first 63 characters.
    for (int i = 0; i < m_texts.Count(); ++i) {
        if (m_texts[i].IsEqualIgnoringCase(text)) {
            index = i;
            return;
        }
    }
}

void EnumList::ConvertFromText(int& index, const StringFixed<64>& text) const
{
    ConvertFromText(index, text.Buffer());
}

void EnumList::ConvertToText(char* out, int len) const
{
    ConvertToText(out, len, m_index);
}

void EnumList::ConvertToText(char* out, int len, int index) const
{
    // An index without an item shows as "-", which includes the current index 0 of an empty list.
    if (index < 0 || index >= m_texts.Count())
        ConvertSupport::CopyOut(out, len, "-");
    else
        ConvertSupport::CopyOut(out, len, m_texts[index].Buffer());
}

void EnumList::ConvertToText(StringFixed<64>& out, int index) const
{
    if (index < 0 || index >= m_texts.Count())
        out = "-";
    else
        out = m_texts[index];
}

int EnumList::AppendItem(int index, const char* text)
{
    // Items can only be added in order, which keeps an item's index equal to the number its caller
    // uses for it. With two items present only index 2 is accepted; others give -1 and change
    // nothing.
    if (index != m_texts.Count())
        return -1;
    if (!m_texts.Append(StringFixed<64>(text)))
        return -1;
    return index;
}

int EnumList::AppendItem(int index, const char* text, float value)
{
    // Texts and values must be equally long for an index to mean the same item in both, so once an
    // item has been added without a value, this overload refuses further ones.
    if (index != m_values.Count() || m_values.Count() != m_texts.Count())
        return -1;
    if (!m_values.Append(value))
        return -1;
    if (!m_texts.Append(StringFixed<64>(text))) {
        // Takes the value back out, so that a failed text does not leave the arrays with different
        // lengths.
        m_values.SetCount(m_values.Count() - 1);
        return -1;
    }
    return index;
}

void EnumList::UpdateItem(int index, const char* text)
{
    if (text == nullptr || index < 0 || index >= m_texts.Count())
        return;
    m_texts[index] = text;
}

float EnumList::GetValue(int index) const
{
    // An item added without a value also gives 0, the same as an index outside the list.
    return (index >= 0 && index < m_values.Count()) ? m_values[index] : 0.0f;
}

// ---------------------------------------------------------------------------
// EnumListUnit

EnumListUnit::EnumListUnit() : m_unit(0), m_unitStart(0) {}

void EnumListUnit::Set(int index)
{
    EnumList::Set(index);
    // Remembers the last choice at or above the unit start. With the start at 2, Set(3) makes the
    // unit 3, and a later Set(0) changes the index but leaves the unit at 3.
    if (m_index >= m_unitStart)
        m_unit = m_index;
}

void EnumListUnit::SetUnitStart(int index)
{
    // The remembered unit is not worked out again here; it changes with the next Set that reaches
    // the new start.
    m_unitStart = index;
}

int EnumListUnit::GetUnit() const
{
    return m_unit;
}

// ---------------------------------------------------------------------------
// VDSPPortConvert

V_DEFINE_CLASS(VDSPPortConvert, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDSPPortConvert)

VDSPPortConvert::VDSPPortConvert(VClass* pClass) : VObject(pClass != nullptr ? pClass : TheClass())
{
    // Index 0 is taken here, so further modes are appended from index 1.
    m_snapModes.AppendItem(0, "Off");
}

VDSPPortConvert::~VDSPPortConvert() = default;

int VDSPPortConvert::GetSnapModeCount()
{
    return m_snapModes.GetCount();
}

int VDSPPortConvert::GetSnapMode()
{
    return m_snapModes.Get();
}

void VDSPPortConvert::SetSnapMode(int mode)
{
    m_snapModes.Set(mode);
}

// Unknown text gives -1; passing that on to SetSnapMode selects mode 0, because Set limits the
// index.
int VDSPPortConvert::ConvertModeFromText(const char* text)
{
    int index = -1;
    m_snapModes.ConvertFromText(index, text);
    return index;
}

void VDSPPortConvert::ConvertModeToText(char* out, int len)
{
    ConvertModeToText(m_snapModes.Get(), out, len);
}

void VDSPPortConvert::ConvertModeToText(int mode, char* out, int len)
{
    m_snapModes.ConvertToText(out, len, mode);
}

float VDSPPortConvert::GetSnapValue(float value)
{
    return value;
}

float VDSPPortConvert::GetDisplayPosition(float range, float position)
{
    (void)range;
    return position;
}

float VDSPPortConvert::GetMouseScale(bool fine)
{
    (void)fine;
    return 1.0f / 300.0f;
}

int VDSPPortConvert::EnumCount() const
{
    return 0;
}

// ---------------------------------------------------------------------------
// The converter list

namespace {

// The untyped pointer lets slots of different types share one vector; the cleaner stored beside it
// is the function that gets it back.
struct ListedSlot
{
    void (*cleaner)(void*);
    void* slot;
};

// Plain statics with trivial destructors: nothing of them runs at exit, and
// what they point to is freed by the library's shut-down.
std::mutex s_convertorListLock;
VPtrArrayTmpl<VDSPPortConvert>* s_convertorList = nullptr;
std::vector<ListedSlot>* s_listedSlots = nullptr;

// The caller must hold s_convertorListLock, as the test and the creation are not guarded here.
VPtrArrayTmpl<VDSPPortConvert>* ConvertorListLocked()
{
    if (s_convertorList == nullptr)
        s_convertorList = new VPtrArrayTmpl<VDSPPortConvert>(false);
    return s_convertorList;
}

} // namespace

namespace Detail {

// The mutex is not recursive. Until UnlockConvertorList, the same thread must not call
// GetConvertorList, ReleaseConvertorList or AddToConvertorList without a cleaner, since each of
// them locks it again.
void LockConvertorList()
{
    s_convertorListLock.lock();
}

void UnlockConvertorList()
{
    s_convertorListLock.unlock();
}

} // namespace Detail

VPtrArrayTmpl<VDSPPortConvert>* GetConvertorList()
{
    std::lock_guard<std::mutex> lock(s_convertorListLock);
    return ConvertorListLocked();
}

// Each entry costs one Release in ReleaseConvertorList, so the caller's reference passes to the
// list and a converter must not be added twice on a single reference. A slot given without a
// cleaner is ignored.
VDSPPortConvert* AddToConvertorList(VDSPPortConvert* convertor, void (*slotCleaner)(void*), void* slot)
{
    if (convertor == nullptr)
        return nullptr;
    // Called with the lock held by ListedConvertor, without it otherwise.
    const bool locked = slotCleaner != nullptr;
    if (!locked)
        s_convertorListLock.lock();
    ConvertorListLocked()->AddPtr(convertor);
    if (slotCleaner != nullptr) {
        if (s_listedSlots == nullptr)
            s_listedSlots = new std::vector<ListedSlot>();
        s_listedSlots->push_back({slotCleaner, slot});
    }
    if (!locked)
        s_convertorListLock.unlock();
    return convertor;
}

void ReleaseConvertorList()
{
    VPtrArrayTmpl<VDSPPortConvert>* list = nullptr;
    std::vector<ListedSlot>* slots = nullptr;
    {
        // The pointers are detached under the lock and the work is done outside it, so a cleaner
        // or destructor that takes the lock does not block. A second call finds null and does
        // nothing.
        std::lock_guard<std::mutex> lock(s_convertorListLock);
        list = s_convertorList;
        slots = s_listedSlots;
        s_convertorList = nullptr;
        s_listedSlots = nullptr;
    }
    // Cleaners run while the converters still exist, before the references are released below.
    if (slots != nullptr) {
        for (const ListedSlot& entry : *slots)
            entry.cleaner(entry.slot);
        delete slots;
    }
    if (list != nullptr) {
        for (int i = 0; i < list->Count(); ++i)
            if (VDSPPortConvert* convertor = list->PtrAtIndex(i))
                convertor->Release();
        list->Release();
    }
}

} // namespace VDSP
