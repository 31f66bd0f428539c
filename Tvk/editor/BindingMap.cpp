#include "editor/BindingMap.h"

#include "core/IMemoryManagerDelegate.h"
#include "core/Message.h"
#include "core/MessagePort.h"
#include "editor/IBindingMapDelegate.h"
#include "editor/Options.h"

#include "model/ModelDocumentSupport.h"

#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>
#include <thread>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#else
#include <cstdlib>
#endif

V_DEFINE_CLASS(BindingMap, SelfSerializableObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(BindingMap)

namespace BindingMapMemory {

// Zeroed memory whose pages are all made and writable before the block is
// handed out, so that the audio thread never meets a fresh page in it. The
// kernel makes the pages in one pass: a first write per page costs a fault
// each, over a thousand for one set of lists. The pages come zeroed and zero
// bytes are the empty state of what lives in them, so nothing writes them
// again here: a second pass over 4 MB would only cost time (and on a virtual
// machine with shadow page tables, an exit per page).
class ResidentBlock
{
public:
    explicit ResidentBlock(size_t bytes) : m_size(bytes)
    {
#if defined(__linux__)
        void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (data == MAP_FAILED)
            throw std::bad_alloc();
        m_data = data;
#else
        m_data = std::calloc(1, bytes);
        if (m_data == nullptr)
            throw std::bad_alloc();
        // A large zeroed block comes as fresh pages that are made at their
        // first write (and the compiler drops a memset of zeros after
        // calloc): one write per page makes them all now.
        constexpr size_t kSmallestPageSize = 4096;
        volatile unsigned char* const data = static_cast<unsigned char*>(m_data);
        for (size_t offset = 0; offset < bytes; offset += kSmallestPageSize)
            data[offset] = 0;
#endif
    }

    ~ResidentBlock()
    {
#if defined(__linux__)
        ::munmap(m_data, m_size);
#else
        std::free(m_data);
#endif
    }

    ResidentBlock(const ResidentBlock&) = delete;
    ResidentBlock& operator=(const ResidentBlock&) = delete;

    void* Data() const { return m_data; }

private:
    void* m_data = nullptr;
    size_t m_size = 0;
};

} // namespace BindingMapMemory

// What lives in a resident block is used as the zero bytes it starts with.
static_assert(std::is_trivially_copyable<BindingMap::BindingList>::value &&
                  std::is_trivially_destructible<BindingMap::BindingList>::value,
              "a list is plain data whose zero bytes are the empty list");
static_assert(std::is_trivially_default_constructible<std::atomic<uint64_t>>::value &&
                  sizeof(std::atomic<uint64_t>) == sizeof(uint64_t),
              "a snapshot word is a plain word whose zero bytes hold 0");

namespace {

constexpr int kHostListBase = BindingMap::kNumberOfMIDILists;
constexpr int kNumberOfEffectSlots = 3;
// Source values closer than this to each other are the same value.
constexpr float kSourceResolution = 0.000001f;

int MIDIListIndex(unsigned channel, unsigned controller)
{
    return static_cast<int>(channel) * BindingMap::kNumberOfControllers + static_cast<int>(controller);
}

int HostListIndex(unsigned parameter)
{
    return kHostListBase + static_cast<int>(parameter);
}

// Where a binding stored in the list with that index comes from.
void MarkAsStoredIn(BindingRecord& record, int listIndex)
{
    record.midi = listIndex < kHostListBase;
    record.majorIndex = record.midi ? listIndex / BindingMap::kNumberOfControllers : listIndex - kHostListBase;
    record.minorIndex = record.midi ? listIndex % BindingMap::kNumberOfControllers : -1;
}

int ListIndexOf(const BindingRecord& record)
{
    return record.midi ? record.majorIndex * BindingMap::kNumberOfControllers + record.minorIndex
                       : kHostListBase + record.majorIndex;
}

// A source value as the bindings use it: 0..1, never NaN, and the ends exact,
// so that a controller at 127 reaches Max whatever rounding its scaling met.
float SourceValue(float value)
{
    if (!(value > kSourceResolution))
        return 0.0f;
    if (value >= 1.0f - kSourceResolution)
        return 1.0f;
    return value;
}

bool IsEffectTarget(int messageType, int engine, int pad, int layer, int chainEngine, int chainPad, int chainLayer)
{
    return messageType >= MessageType::e_setFXParameter && messageType <= MessageType::e_setFXLevel &&
           engine == chainEngine && pad == chainPad && layer == chainLayer;
}

// The new slot of the effect that was in the given slot; false when the
// table does not name it.
bool RenumberedSlot(int slot, const int* table, int& renumbered)
{
    for (int n = 0; n < kNumberOfEffectSlots; ++n) {
        if (slot == table[n]) {
            renumbered = n;
            return true;
        }
    }
    return false;
}

bool RenumberEffectRecord(BindingRecord& record, const int* table, int engine, int pad, int layer)
{
    if (!record.hasPrototype || !IsEffectTarget(record.messageType, record.indices[0], record.indices[1],
                                                record.indices[2], engine, pad, layer))
        return false;
    int slot = 0;
    if (!RenumberedSlot(record.GetValue(0).ValueAsInt(), table, slot))
        return false;
    record.SetValue(0, SValue(slot));
    return true;
}

// Whether the binding found by its prototype also carries the message's
// fixed values: a binding that stuffs value 1 or 2 tells its target apart by
// the values before it (the parameter number, the modulation source).
bool CarriesSameFixedValues(const BindingRecord& record, const Message& message)
{
    if (record.stuffer == &Binding::StuffToValue1)
        return record.GetValue(0) == message.GetValue0();
    if (record.stuffer == &Binding::StuffToValue2)
        return record.GetValue(0) == message.GetValue0() && record.GetValue(1) == message.GetValue1();
    return true;
}

void WriteText(char* buffer, const char* text)
{
    std::memcpy(buffer, text, std::strlen(text) + 1);
}

// The host's 7-character name of a parameter's single binding.
void FormatHostName(const char* path, const char* name, char* buffer)
{
    constexpr size_t kMaxNameLength = 7;
    const size_t nameLength = std::strlen(name);
    if (std::strncmp(path, "Synth", 5) != 0) {
        const size_t n = std::min(nameLength, kMaxNameLength);
        std::memcpy(buffer, name, n);
        buffer[n] = '\0';
        return;
    }
    buffer[0] = 'S';
    // The engine number of "Synth %d"; a path without one must not leave the byte unset.
    buffer[1] = '?';
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c >= '0' && *c <= '9') {
            buffer[1] = *c;
            break;
        }
    }
    const char last = nameLength > 0 ? name[nameLength - 1] : '\0';
    if (nameLength > 4 && last >= '0' && last <= '9') {
        std::memcpy(buffer + 2, name, 4);
        buffer[6] = last;
        buffer[7] = '\0';
        return;
    }
    const size_t n = std::min<size_t>(nameLength, 5);
    std::memcpy(buffer + 2, name, n);
    buffer[2 + n] = '\0';
}

// ---- document keys

// A whole non-negative number as "%d" writes it (no sign, no leading zero);
// the text after it, or null.
const char* ParseNumber(const char* text, int& value)
{
    if (*text < '0' || *text > '9' || (text[0] == '0' && text[1] >= '0' && text[1] <= '9'))
        return nullptr;
    long long read = 0;
    while (*text >= '0' && *text <= '9') {
        read = read * 10 + (*text++ - '0');
        if (read > INT_MAX)
            return nullptr;
    }
    value = static_cast<int>(read);
    return text;
}

// The text after the word (ignoring case, as element names are matched), or null.
const char* ParseWord(const char* text, const char* word)
{
    const size_t length = std::strlen(word);
    return text != nullptr && strncasecmp(text, word, length) == 0 ? text + length : nullptr;
}

// "Auto%dBinding%d" or "MIDI%dCC%dBinding%d": the list and the position.
bool ParseBindingKey(const char* key, int& listIndex, int& position)
{
    int major = 0;
    int minor = 0;
    const char* rest = nullptr;
    if (const char* text = ParseWord(key, "Auto")) {
        text = ParseNumber(text, major);
        rest = ParseWord(text, "Binding");
        if (rest == nullptr || major >= BindingMap::kNumberOfHostParameters)
            return false;
        listIndex = HostListIndex(static_cast<unsigned>(major));
    } else if (const char* text = ParseWord(key, "MIDI")) {
        text = ParseNumber(text, major);
        text = text != nullptr ? ParseWord(text, "CC") : nullptr;
        text = text != nullptr ? ParseNumber(text, minor) : nullptr;
        rest = ParseWord(text, "Binding");
        if (rest == nullptr || major >= BindingMap::kNumberOfMIDIChannels ||
            minor >= BindingMap::kNumberOfControllers)
            return false;
        listIndex = MIDIListIndex(static_cast<unsigned>(major), static_cast<unsigned>(minor));
    } else {
        return false;
    }
    rest = ParseNumber(rest, position);
    return rest != nullptr && *rest == '\0';
}

void FormatCountKey(char* key, size_t size, int listIndex)
{
    if (listIndex >= kHostListBase)
        std::snprintf(key, size, "HostBindingCount%d", listIndex - kHostListBase);
    else
        std::snprintf(key, size, "MIDI%dCC%dBindingCount", listIndex / BindingMap::kNumberOfControllers,
                      listIndex % BindingMap::kNumberOfControllers);
}

void FormatBindingKey(char* key, size_t size, int listIndex, int position)
{
    if (listIndex >= kHostListBase)
        std::snprintf(key, size, "Auto%dBinding%d", listIndex - kHostListBase, position);
    else
        std::snprintf(key, size, "MIDI%dCC%dBinding%d", listIndex / BindingMap::kNumberOfControllers,
                      listIndex % BindingMap::kNumberOfControllers, position);
}

// Documents list host parameters first, then MIDI controllers.
int DocumentOrder(int listIndex)
{
    return listIndex >= kHostListBase ? listIndex - kHostListBase : listIndex + BindingMap::kNumberOfHostParameters;
}

// A value from a document: 0..1, and 0 when it is no finite number.
float HostValueFromDocument(const SValue& value)
{
    const float read = value.ValueAsFloat();
    if (!std::isfinite(read) || read < 0.0f)
        return 0.0f;
    return read > 1.0f ? 1.0f : read;
}

} // namespace

// ---------------------------------------------------------------------------
// One complete set of lists. Only the synth side changes the live one; a
// load fills a new one on its own thread. Destroyed on the editor thread.

class BindingMap::Set : public VObject
{
public:
    // Every page is made here, on the making thread, so that storing a
    // binding later touches no fresh memory on the audio thread. The zeroed
    // lists are empty lists already.
    Set() : m_memory(sizeof(BindingList) * kNumberOfLists), m_lists(static_cast<BindingList*>(m_memory.Data())) {}

    BindingList& List(int index) { return m_lists[index]; }
    const BindingList& List(int index) const { return m_lists[index]; }

    void Clear()
    {
        for (int index = 0; index < kNumberOfLists; ++index)
            m_lists[index].count = 0;
    }

    // The first equal record of the lists first..end-1, or false.
    BindingRecord* FindEqual(const BindingRecord& record, int first, int end, int* listIndex = nullptr)
    {
        for (int index = first; index < end; ++index) {
            BindingList& list = m_lists[index];
            for (int i = 0; i < list.count; ++i) {
                if (list.records[i].HasSameTarget(record)) {
                    if (listIndex != nullptr)
                        *listIndex = index;
                    return &list.records[i];
                }
            }
        }
        return nullptr;
    }

    // Removes the first equal record, MIDI lists first.
    bool RemoveFirstEqual(const BindingRecord& record)
    {
        int index = 0;
        BindingRecord* found = FindEqual(record, 0, kNumberOfLists, &index);
        if (found == nullptr)
            return false;
        BindingList& list = m_lists[index];
        const int position = static_cast<int>(found - list.records);
        std::memmove(static_cast<void*>(found), found + 1, sizeof(BindingRecord) * (list.count - position - 1));
        --list.count;
        return true;
    }

    // One target, one binding: an equal one goes first; then the record is
    // stored when the list has room. True when it was stored.
    bool Add(int listIndex, BindingRecord& record)
    {
        RemoveFirstEqual(record);
        BindingList& list = m_lists[listIndex];
        if (list.count >= kMaxBindingsPerList)
            return false;
        MarkAsStoredIn(record, listIndex);
        list.records[list.count++] = record;
        return true;
    }

    // The records in list order (MIDI lists, then host lists). Not on the audio thread.
    void AppendRecords(std::vector<BindingRecord>& records) const
    {
        for (int index = 0; index < kNumberOfLists; ++index)
            records.insert(records.end(), m_lists[index].records, m_lists[index].records + m_lists[index].count);
    }

    uint64_t m_uGeneration = 0;

private:
    BindingMapMemory::ResidentBlock m_memory;
    BindingList* m_lists;
};

// ---------------------------------------------------------------------------
// The bindings as other threads see them: plain words that the synth side
// rewrites after every change, under a sequence count (odd while writing)
// that readers check before and after copying, retrying when it moved. The
// writer never waits for a reader.

class BindingMap::Snapshot
{
public:
    static constexpr int kRecordWords = static_cast<int>(sizeof(BindingRecord) / sizeof(uint64_t));

    // The synth side writes the words without meeting a fresh page; they
    // start as the zeroes the mapping holds.
    Snapshot()
        : m_memory(sizeof(std::atomic<uint64_t>) * static_cast<size_t>(kMaxBindings) * kRecordWords),
          m_words(static_cast<std::atomic<uint64_t>*>(m_memory.Data()))
    {
        for (int i = 0; i < kNumberOfHostParameters; ++i) {
            m_hostCounts[i].store(0, std::memory_order_relaxed);
            m_hostFirsts[i].store(0, std::memory_order_relaxed);
        }
    }

    // Synth side: no allocation, no wait.
    void Publish(const Set& set)
    {
        const uint64_t sequence = m_sequence.load(std::memory_order_relaxed);
        m_sequence.store(sequence + 1, std::memory_order_relaxed);
        int count = 0;
        for (int index = 0; index < kNumberOfLists; ++index) {
            const BindingList& list = set.List(index);
            if (index >= kHostListBase) {
                m_hostCounts[index - kHostListBase].store(list.count, std::memory_order_release);
                m_hostFirsts[index - kHostListBase].store(count, std::memory_order_release);
            }
            for (int i = 0; i < list.count; ++i)
                StoreRecord(count++, list.records[i]);
        }
        m_count.store(count, std::memory_order_release);
        m_generation.store(set.m_uGeneration, std::memory_order_release);
        m_sequence.store(sequence + 2, std::memory_order_release);
    }

    uint64_t ReadGeneration() const
    {
        uint64_t generation = 0;
        Read([&] { generation = m_generation.load(std::memory_order_acquire); });
        return generation;
    }

    void ReadAll(std::vector<BindingRecord>& records) const
    {
        Read([&] {
            const int count = std::min(m_count.load(std::memory_order_acquire), kMaxBindings);
            records.resize(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i)
                LoadRecord(i, records[static_cast<size_t>(i)]);
        });
    }

    // The number of bindings of a host parameter, and the first of them.
    int ReadHostList(int parameter, BindingRecord& first) const
    {
        int count = 0;
        Read([&] {
            count = m_hostCounts[parameter].load(std::memory_order_acquire);
            const int index = m_hostFirsts[parameter].load(std::memory_order_acquire);
            if (count > 0 && index >= 0 && index < kMaxBindings)
                LoadRecord(index, first);
        });
        return count;
    }

private:
    template <class Body>
    void Read(Body body) const
    {
        for (;;) {
            const uint64_t before = m_sequence.load(std::memory_order_acquire);
            if ((before & 1) == 0) {
                body();
                // The copy's loads are acquire loads: none of them moves past this check.
                if (m_sequence.load(std::memory_order_acquire) == before)
                    return;
            }
            std::this_thread::yield();
        }
    }

    void StoreRecord(int index, const BindingRecord& record)
    {
        uint64_t words[kRecordWords];
        std::memcpy(words, &record, sizeof words);
        std::atomic<uint64_t>* target = &m_words[static_cast<size_t>(index) * kRecordWords];
        for (int w = 0; w < kRecordWords; ++w)
            target[w].store(words[w], std::memory_order_release);
    }

    void LoadRecord(int index, BindingRecord& record) const
    {
        uint64_t words[kRecordWords];
        const std::atomic<uint64_t>* source = &m_words[static_cast<size_t>(index) * kRecordWords];
        for (int w = 0; w < kRecordWords; ++w)
            words[w] = source[w].load(std::memory_order_acquire);
        std::memcpy(&record, words, sizeof words);
    }

    std::atomic<uint64_t> m_sequence{0};
    std::atomic<uint64_t> m_generation{0};
    std::atomic<int> m_count{0};
    std::atomic<int> m_hostCounts[kNumberOfHostParameters];
    std::atomic<int> m_hostFirsts[kNumberOfHostParameters];
    BindingMapMemory::ResidentBlock m_memory;
    std::atomic<uint64_t>* m_words;
};

// ---------------------------------------------------------------------------

BindingMap::BindingMap(MessagePort* port, IBindingMapDelegate* delegate, IMemoryManagerDelegate* memory)
    : SelfSerializableObject(TheClass()), m_pPort(port), m_pDelegate(delegate), m_pMemory(memory)
{
    V_GUARD_BEGIN
    for (std::atomic<float>& value : m_hostValues)
        value.store(0.0f, std::memory_order_relaxed);
    m_pSnapshot.reset(new Snapshot());
    m_pLiveSet = new Set();
    m_bBindingsLocked.store(Options::ReadBoolean(VString(OptionKeys::kOptionKeyBindingsLocked), false),
                            std::memory_order_relaxed);
    V_GUARD_END("BindingMap")
}

BindingMap::~BindingMap()
{
    try {
        for (Set* set : {m_pLiveSet, m_pLoadedSet.exchange(nullptr), m_pRetiredSet.exchange(nullptr),
                         m_pSpareSet.exchange(nullptr)})
            if (set != nullptr)
                set->Release();
        m_pLiveSet = nullptr;
    } catch (const VException& exception) {
        // A destructor cannot pass it on; log it like every other guard.
        VMethodGuard_LogVException("~BindingMap", exception);
    } catch (...) {
        VMethodGuard_LogUnknownException("~BindingMap");
    }
}

// ---- host parameter values

void BindingMap::SetVSTParameter(int parameter, float value)
{
    if (parameter >= 0 && parameter < kNumberOfHostParameters)
        m_hostValues[parameter].store(value, std::memory_order_relaxed);
}

float BindingMap::GetVSTParameter(int parameter) const
{
    if (parameter < 0 || parameter >= kNumberOfHostParameters)
        return 0.0f;
    return m_hostValues[parameter].load(std::memory_order_relaxed);
}

// ---- synth side

void BindingMap::PublishLiveBindings()
{
    m_pSnapshot->Publish(*m_pLiveSet);
}

bool BindingMap::HandBack(Set* set)
{
    // The next load fills it again: nothing is freed and no page is made.
    Set* empty = nullptr;
    if (m_pSpareSet.compare_exchange_strong(empty, set, std::memory_order_acq_rel))
        return true;
    if (m_pMemory == nullptr)
        return false;
    VObjectRef<VObject> reference(set, true);
    if (m_pMemory->ReturnVObjectToPool(reference))
        return true;
    // Still ours: the reference about to go must not be the last.
    set->Retain();
    return false;
}

void BindingMap::InstallLoadedBindings()
{
    V_GUARD_BEGIN
    // A replaced set that is still here goes first; until it has, a new set
    // waits rather than replace another one that could not be let go of.
    if (Set* retired = m_pRetiredSet.exchange(nullptr, std::memory_order_acq_rel)) {
        if (!HandBack(retired)) {
            m_pRetiredSet.store(retired, std::memory_order_release);
            return;
        }
    }
    Set* loaded = m_pLoadedSet.exchange(nullptr, std::memory_order_acq_rel);
    if (loaded == nullptr)
        return;
    Set* replaced = m_pLiveSet;
    m_pLiveSet = loaded;
    PublishLiveBindings();
    if (!HandBack(replaced))
        m_pRetiredSet.store(replaced, std::memory_order_release);
    V_GUARD_END("InstallLoadedBindings")
}

void BindingMap::AddHostBinding(unsigned parameter, Binding& binding)
{
    V_GUARD_BEGIN
    if (parameter >= static_cast<unsigned>(kNumberOfHostParameters))
        return;
    BindingRecord record{};
    record.Assign(binding);
    if (m_pLiveSet->Add(HostListIndex(parameter), record)) {
        binding.SetMIDI(false);
        binding.SetMajorIndex(static_cast<int>(parameter));
        binding.SetMinorIndex(-1);
    }
    PublishLiveBindings();
    V_GUARD_END("AddHostBinding")
}

void BindingMap::AddMIDICCBinding(unsigned channel, unsigned controller, Binding& binding)
{
    V_GUARD_BEGIN
    if (channel >= static_cast<unsigned>(kNumberOfMIDIChannels) ||
        controller >= static_cast<unsigned>(kNumberOfControllers))
        return;
    BindingRecord record{};
    record.Assign(binding);
    if (m_pLiveSet->Add(MIDIListIndex(channel, controller), record)) {
        binding.SetMIDI(true);
        binding.SetMajorIndex(static_cast<int>(channel));
        binding.SetMinorIndex(static_cast<int>(controller));
    }
    PublishLiveBindings();
    V_GUARD_END("AddMIDICCBinding")
}

void BindingMap::HuntDownAndKillPreviousBindings(const Binding& binding)
{
    V_GUARD_BEGIN
    BindingRecord record{};
    record.Assign(binding);
    if (m_pLiveSet->RemoveFirstEqual(record))
        PublishLiveBindings();
    V_GUARD_END("HuntDownAndKillPreviousBindings")
}

void BindingMap::RemoveBinding(Binding& binding)
{
    V_GUARD_BEGIN
    HuntDownAndKillPreviousBindings(binding);
    V_GUARD_END("RemoveBinding")
}

void BindingMap::RemoveAllBindings()
{
    V_GUARD_BEGIN
    m_pLiveSet->Clear();
    PublishLiveBindings();
    V_GUARD_END("RemoveAllBindings")
}

void BindingMap::UpdateMatchingBinding(Binding& binding)
{
    V_GUARD_BEGIN
    BindingRecord record{};
    record.Assign(binding);
    const int first = record.midi ? 0 : kHostListBase;
    const int end = record.midi ? kHostListBase : kNumberOfLists;
    int listIndex = 0;
    BindingRecord* stored = m_pLiveSet->FindEqual(record, first, end, &listIndex);
    if (stored == nullptr)
        return;
    // The binding stays in its list: a source that disagreed with the list
    // would break the map's order for every reader.
    MarkAsStoredIn(record, listIndex);
    *stored = record;
    PublishLiveBindings();
    V_GUARD_END("UpdateMatchingBinding")
}

void BindingMap::UpdateEffectMessages(const int* table, int engine, int pad, int layer)
{
    V_GUARD_BEGIN
    if (table == nullptr)
        return;
    bool changed = false;
    for (int index = 0; index < kNumberOfLists; ++index) {
        BindingList& list = m_pLiveSet->List(index);
        for (int i = 0; i < list.count; ++i)
            changed = RenumberEffectRecord(list.records[i], table, engine, pad, layer) || changed;
    }
    if (changed)
        PublishLiveBindings();
    V_GUARD_END("UpdateEffectMessages")
}

void BindingMap::ProcessEffectBinding(Binding& binding, const int* table, int engine, int pad, int layer)
{
    V_GUARD_BEGIN
    const Message* prototype = binding.GetMessagePrototype();
    if (prototype != nullptr &&
        IsEffectTarget(prototype->GetMessageType(), prototype->GetEngineIndex(), prototype->GetPadIndex(),
                       prototype->GetLayerIndex(), engine, pad, layer))
        UpdateEffectBinding(binding, table);
    V_GUARD_END("ProcessEffectBinding")
}

void BindingMap::UpdateEffectBinding(Binding& binding, const int* table)
{
    V_GUARD_BEGIN
    Message* prototype = binding.GetMessagePrototype();
    int slot = 0;
    if (prototype != nullptr && table != nullptr &&
        RenumberedSlot(prototype->GetValue0().ValueAsInt(), table, slot))
        prototype->GetValue0().SetValueToInt(slot);
    V_GUARD_END("UpdateEffectBinding")
}

void BindingMap::ProcessBindings(BindingList& list, float value)
{
    V_GUARD_BEGIN
    if (m_pPort == nullptr)
        return;
    const float v = SourceValue(value);
    for (int i = 0; i < list.count; ++i) {
        BindingRecord& binding = list.records[i];
        // Nothing to send, or no way to put the value in.
        if (!binding.hasPrototype || binding.stuffer == nullptr)
            continue;
        if (binding.type == Binding::e_latching && std::fabs(v - binding.lastInput) < kSourceResolution)
            continue;
        if (binding.type == Binding::e_trigger && v < 1.0f)
            continue;
        Message* message = m_pPort->GetMessage(Message::TheClass());
        if (message == nullptr)
            continue;

        float output = v;
        switch (binding.type) {
        case Binding::e_continuous:
            output = (binding.max - binding.min) * v + binding.min;
            binding.lastInput = v;
            break;
        case Binding::e_momentary:
            output = 1.0f - binding.lastInput;
            binding.lastInput = v;
            break;
        case Binding::e_latching:
            output = v >= 0.5f ? 1.0f : 0.0f;
            binding.lastInput = v;
            break;
        default:
            break;
        }

        binding.WritePrototypeTo(*message);
        binding.stuffer(output, message);
        if (binding.targetMode && binding.enterTargetMode) {
            if (m_pDelegate != nullptr)
                message->SetIndicies(m_pDelegate->GetCurrentEngineIndex(), 0, 0,
                                     m_pDelegate->GetCurrentPatternOfCurrentEngineIndex(),
                                     message->GetTrackIndex(), message->GetStepIndex());
            else
                message->MakeIndiciesRelative();
        }
        // Not to be echoed back to the host as an edit.
        message->SetFromBinding(true);
        if (binding.editorOnly)
            m_pPort->PostMessageToEditor(message);
        else
            m_pPort->PostMessageToSynth(message);
        message->Release();
    }
    V_GUARD_END("ProcessBindings")
}

void BindingMap::ProcessHostAutomation(unsigned parameter, float value)
{
    V_GUARD_BEGIN
    if (parameter < static_cast<unsigned>(kNumberOfHostParameters))
        ProcessBindings(m_pLiveSet->List(HostListIndex(parameter)), value);
    V_GUARD_END("ProcessHostAutomation")
}

void BindingMap::ProcessMIDICC(unsigned channel, unsigned controller, float value)
{
    V_GUARD_BEGIN
    if (channel < static_cast<unsigned>(kNumberOfMIDIChannels) &&
        controller < static_cast<unsigned>(kNumberOfControllers))
        ProcessBindings(m_pLiveSet->List(MIDIListIndex(channel, controller)), value);
    V_GUARD_END("ProcessMIDICC")
}

int BindingMap::GetIndexOfHostBindingWithMatchingPrototype(const Message* message, Binding& binding)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return -1;
    for (int parameter = 0; parameter < kNumberOfHostParameters; ++parameter) {
        const BindingList& list = m_pLiveSet->List(HostListIndex(static_cast<unsigned>(parameter)));
        for (int i = 0; i < list.count; ++i) {
            const BindingRecord& record = list.records[i];
            // Without a popper the value could not be read back.
            if (record.popper == nullptr || !record.PrototypeMatches(*message) ||
                !CarriesSameFixedValues(record, *message))
                continue;
            record.CopyFieldsTo(binding);
            if (Message* prototype = binding.GetMessagePrototype())
                record.WritePrototypeTo(*prototype);
            return parameter;
        }
    }
    return -1;
    V_GUARD_END("GetIndexOfHostBindingWithMatchingPrototype")
}

// ---- other threads

bool BindingMap::LoadedSetWaits() const
{
    if (m_uLoadedGeneration == 0)
        return false;
    if (m_pSnapshot->ReadGeneration() < m_uLoadedGeneration)
        return true;
    // Installed: the snapshot is at least as new from now on.
    std::vector<BindingRecord>().swap(m_loadedRecords);
    m_uLoadedGeneration = 0;
    return false;
}

void BindingMap::ReadRecords(std::vector<BindingRecord>& records) const
{
    std::lock_guard<std::mutex> lock(m_readerLock);
    if (LoadedSetWaits())
        records = m_loadedRecords;
    else
        m_pSnapshot->ReadAll(records);
}

void BindingMap::GetHostParameterName(int parameter, char* buffer) const
{
    V_GUARD_BEGIN
    if (buffer == nullptr)
        return;
    int count = 0;
    BindingRecord first{};
    if (parameter >= 0 && parameter < kNumberOfHostParameters) {
        std::lock_guard<std::mutex> lock(m_readerLock);
        if (LoadedSetWaits()) {
            for (const BindingRecord& record : m_loadedRecords) {
                if (!record.midi && record.majorIndex == parameter && count++ == 0)
                    first = record;
            }
        } else {
            count = m_pSnapshot->ReadHostList(parameter, first);
        }
    }
    if (count == 0)
        WriteText(buffer, "None");
    else if (count > 1)
        WriteText(buffer, "Multi");
    else
        FormatHostName(first.path, first.name, buffer);
    V_GUARD_END("GetHostParameterName")
}

int BindingMap::GetIndexOfHostBindingWithMatchingPrototype(const Binding& binding) const
{
    V_GUARD_BEGIN
    const Message* prototype = binding.GetMessagePrototype();
    if (prototype == nullptr)
        return -1;
    std::vector<BindingRecord> records;
    ReadRecords(records);
    for (const BindingRecord& record : records) {
        if (!record.midi && record.PrototypeMatches(*prototype) &&
            std::strcmp(record.name, binding.GetName().GetString()) == 0)
            return record.majorIndex;
    }
    return -1;
    V_GUARD_END("GetIndexOfHostBindingWithMatchingPrototype")
}

void BindingMap::CopyBindings(BindingArray& destination) const
{
    V_GUARD_BEGIN
    std::vector<BindingRecord> records;
    ReadRecords(records);
    destination.reserve(destination.size() + records.size());
    for (const BindingRecord& record : records) {
        destination.emplace_back();
        record.CopyTo(destination.back());
    }
    V_GUARD_END("CopyBindings")
}

void BindingMap::AppendBindings(const BindingArray& source, BindingArray& destination) const
{
    V_GUARD_BEGIN
    // Not through a range insert: the source may be the destination.
    const size_t count = source.size();
    destination.reserve(destination.size() + count);
    for (size_t i = 0; i < count; ++i)
        destination.push_back(source[i]);
    V_GUARD_END("AppendBindings")
}

// ---- document

void BindingMap::SerializeAsXML(VXMLFile& file)
{
    V_GUARD_BEGIN
    if (file.IsSaving())
        Save(file);
    else if (file.IsLoading())
        Load(file);
    V_GUARD_END("SerializeAsXML")
}

void BindingMap::Save(VXMLFile& file) const
{
    VObjectRef<VObjectArrayTmpl<VValue>> values(VObjectArrayTmpl<VValue>::NewTyped(), true);
    for (int parameter = 0; parameter < kNumberOfHostParameters; ++parameter) {
        VObjectRef<VValue> value(new VValue(GetVSTParameter(parameter)), true);
        values->AddObject(value.Get());
    }
    file.WriteObject("HostParameters", values.Get());

    std::vector<BindingRecord> records;
    ReadRecords(records);
    // The records stand in list order; documents take the host lists first.
    std::stable_sort(records.begin(), records.end(), [](const BindingRecord& a, const BindingRecord& b) {
        return DocumentOrder(ListIndexOf(a)) < DocumentOrder(ListIndexOf(b));
    });
    Binding binding;
    char key[64];
    for (size_t start = 0; start < records.size();) {
        const int listIndex = ListIndexOf(records[start]);
        size_t end = start;
        while (end < records.size() && ListIndexOf(records[end]) == listIndex)
            ++end;
        FormatCountKey(key, sizeof key, listIndex);
        file.WriteAttribute(key, static_cast<int>(end - start));
        for (size_t i = start; i < end; ++i) {
            records[i].CopyTo(binding);
            FormatBindingKey(key, sizeof key, listIndex, static_cast<int>(i - start));
            file.WriteObject(key, binding);
        }
        start = end;
    }
}

void BindingMap::Load(VXMLFile& file)
{
    // Host values: entry i of the "HostParameters" array, 0 when absent or unreadable.
    float hostValues[kNumberOfHostParameters] = {};
    if (ModelDocument::OpenChildObject(file, "VObjectArray", "HostParameters")) {
        if (file.OpenFirstChildElement(nullptr)) {
            int entry = 0;
            do {
                if (strcasecmp(ModelDocument::ElementClassName(file), "VValue") != 0)
                    continue;
                SValue value;
                if (entry < kNumberOfHostParameters && ModelDocument::ReadScalarValue(file, value))
                    hostValues[entry] = HostValueFromDocument(value);
                ++entry;
            } while (entry < kNumberOfHostParameters && file.OpenNextSiblingElement(nullptr));
            file.CloseChild();
        }
        file.CloseChild();
    }

    // The bindings, found in one pass over the children: a key that appears
    // twice counts once (its first element), as a look-up by key would find.
    struct Entry
    {
        int listIndex;
        int position;
        BindingRecord record;
    };
    std::vector<Entry> entries;
    if (file.OpenFirstChildElement(nullptr)) {
        do {
            const char* key = nullptr;
            Entry entry{};
            if (strcasecmp(ModelDocument::ElementClassName(file), "Binding") != 0 ||
                !file.ReadAttribute("name", key) || key == nullptr ||
                !ParseBindingKey(key, entry.listIndex, entry.position))
                continue;
            Binding binding;
            binding.SerializeAsXML(file);
            entry.record.Assign(binding);
            entries.push_back(entry);
        } while (file.OpenNextSiblingElement(nullptr));
        file.CloseChild();
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.listIndex != b.listIndex)
            return DocumentOrder(a.listIndex) < DocumentOrder(b.listIndex);
        return a.position < b.position;
    });

    VObjectRef<Set> set(TakeSpareSet(), true);
    char key[64];
    for (size_t start = 0; start < entries.size();) {
        const int listIndex = entries[start].listIndex;
        size_t end = start;
        while (end < entries.size() && entries[end].listIndex == listIndex)
            ++end;
        int count = 0;
        FormatCountKey(key, sizeof key, listIndex);
        ModelDocument::ReadLimited(file, key, count, 0, INT_MAX);
        for (size_t i = start; i < end && entries[i].position < count; ++i) {
            if (i > start && entries[i].position == entries[i - 1].position)
                continue;
            // As when learning: an equal binding elsewhere goes, a full list takes no more.
            set->Add(listIndex, entries[i].record);
        }
        start = end;
    }

    std::vector<BindingRecord> records;
    set->AppendRecords(records);
    Set* loaded = set.Get();
    loaded->Retain();
    HandOver(loaded, records, hostValues);
}

void BindingMap::HandOver(Set* loaded, std::vector<BindingRecord>& records, const float* hostValues)
{
    std::lock_guard<std::mutex> lock(m_readerLock);
    loaded->m_uGeneration = ++m_uLastGeneration;
    m_loadedRecords.swap(records);
    m_uLoadedGeneration = loaded->m_uGeneration;
    for (int parameter = 0; parameter < kNumberOfHostParameters; ++parameter)
        m_hostValues[parameter].store(hostValues[parameter], std::memory_order_relaxed);
    // Both are off the synth side's hands: nothing there uses them any more.
    if (Set* retired = m_pRetiredSet.exchange(nullptr, std::memory_order_acq_rel))
        KeepOrRelease(retired);
    if (Set* superseded = m_pLoadedSet.exchange(loaded, std::memory_order_acq_rel))
        KeepOrRelease(superseded);
}

BindingMap::Set* BindingMap::TakeSpareSet()
{
    Set* spare = m_pSpareSet.exchange(nullptr, std::memory_order_acq_rel);
    if (spare == nullptr)
        return new Set();
    spare->Clear();
    return spare;
}

void BindingMap::KeepOrRelease(Set* set)
{
    Set* empty = nullptr;
    if (!m_pSpareSet.compare_exchange_strong(empty, set, std::memory_order_acq_rel))
        set->Release();
}
