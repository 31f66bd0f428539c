#pragma once
// Every MIDI-learn and host-automation binding of one instrument, and the
// running of them: a moved MIDI controller or host parameter becomes one
// message per binding on that source. The map also keeps the 32 host
// parameter values, names the host parameters after their bindings, finds the
// host parameter that shows a target, renumbers effect targets when a chain
// is reordered, and is the body of the binding document.
//
// Threads. The live lists belong to the synth side: only the audio thread
// (or, while no audio runs, the one thread that stands in for it) walks or
// changes them, so processing, learning and removal take no lock and never
// allocate: every list has room for 8 bindings from the start, and bindings
// are plain records that are stored, moved and dropped without making or
// freeing an object.
//
// Everyone else reads a snapshot that the synth side publishes after every
// change of the lists (not after a binding merely processes a value): copies
// for the editor, saves and host parameter names. A load (binding document or
// whole state) builds a whole new set of lists on the loading thread and
// hands it over; the synth side installs it with one pointer exchange
// (InstallLoadedBindings, at the start of every unlocked block). Until then readers see the
// loaded set, so a save right after a load writes what was loaded. A replaced
// set becomes the spare that the next load empties and fills (the sets are
// large); when a spare is already waiting it is handed back for destruction
// through the memory-manager delegate. It is never destroyed on the audio thread. The host parameter values are atomics
// that any thread may read and write.

#include "core/SelfSerializableObject.h"

#include "editor/Binding.h"
#include "editor/BindingRecord.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class IBindingMapDelegate;
class IMemoryManagerDelegate;
class Message;
class MessagePort;
class VXMLFile;

class BindingMap : public SelfSerializableObject
{
    V_DECLARE_CLASS(BindingMap)
public:
    static constexpr int kNumberOfMIDIChannels = 16;
    static constexpr int kNumberOfControllers = 128;
    static constexpr int kNumberOfHostParameters = 32;
    static constexpr int kMaxBindingsPerList = 8;
    static constexpr int kNumberOfMIDILists = kNumberOfMIDIChannels * kNumberOfControllers;
    static constexpr int kNumberOfLists = kNumberOfMIDILists + kNumberOfHostParameters;
    // Room for every binding the lists can hold.
    static constexpr int kMaxBindings = kNumberOfLists * kMaxBindingsPerList;

    // One source's bindings, in the order they were stored.
    struct BindingList
    {
        int Count() const { return count; }
        const BindingRecord& operator[](int index) const { return records[index]; }

        int count = 0;
        BindingRecord records[kMaxBindingsPerList];
    };

    // The editor's copies.
    typedef std::vector<Binding> BindingArray;

    // Empty lists with their room reserved, host values 0, and the locked
    // flag from the preferences ("BindingsLocked"). The port receives the
    // processed bindings' messages; the delegate (may be null) names the
    // current engine and pattern; the memory delegate (may be null) takes
    // replaced sets back to the editor thread; without one, a replaced set
    // waits in the map until the next load or the map's destruction frees it
    // on their thread.
    BindingMap(MessagePort* port, IBindingMapDelegate* delegate, IMemoryManagerDelegate* memory = nullptr);
    ~BindingMap() override;
    // A map is only built by its owner.
    static BindingMap* New() { return nullptr; }

    BindingMap(const BindingMap&) = delete;
    BindingMap& operator=(const BindingMap&) = delete;

    // ---- any thread

    // Host parameter 0..31; others are ignored (and read as 0).
    void SetVSTParameter(int parameter, float value);
    float GetVSTParameter(int parameter) const;
    // Whether whole-state loads keep the current bindings. Not stored in the document.
    bool IsBindingsLocked() const { return m_bBindingsLocked.load(std::memory_order_relaxed); }
    void SetBindingsLocked(bool locked) { m_bBindingsLocked.store(locked, std::memory_order_relaxed); }

    // ---- synth side (the audio thread): the live lists. No lock, no allocation.

    // Installs a set that a load handed over, and hands the replaced set back.
    // Called at the start of each block, whether the synth is locked or not;
    // while no audio runs, by the loading thread itself after the load. A
    // replaced set that could not be handed back yet is tried again first,
    // and the install waits until it has gone.
    void InstallLoadedBindings();

    // Removes an equal binding anywhere, then stores a copy in the list of
    // that host parameter (0..31), when it holds fewer than 8; only then is
    // the given binding marked as stored there (not MIDI, the parameter, -1).
    void AddHostBinding(unsigned parameter, Binding& binding);
    // The same for channel 0..15 and controller 0..127 (MIDI, channel, controller).
    void AddMIDICCBinding(unsigned channel, unsigned controller, Binding& binding);
    // Removes the first equal binding, MIDI lists first (by channel, then
    // controller), then host lists; at most one.
    void HuntDownAndKillPreviousBindings(const Binding& binding);
    void RemoveBinding(Binding& binding);
    // Empties every list; the host values and the locked flag stay.
    void RemoveAllBindings();
    // The first stored binding equal to the given one, in the MIDI lists for a
    // MIDI binding and in the host lists otherwise, takes all its fields; it
    // stays where it is stored (its source and indices are kept).
    void UpdateMatchingBinding(Binding& binding);
    // Renumbers the effect slot of every stored effect binding of the chain
    // (engine, pad, layer) by the 3-entry layout table: table[n] is the old
    // slot of the effect now at slot n. A null table does nothing.
    void UpdateEffectMessages(const int* table, int engine, int pad, int layer);
    // Runs every binding of the list for the source value 0..1.
    void ProcessBindings(BindingList& list, float value);
    void ProcessHostAutomation(unsigned parameter, float value);
    void ProcessMIDICC(unsigned channel, unsigned controller, float value);
    // The first host parameter whose binding addresses the message's target
    // (see the stuffer rules in the source), or -1. The match's fields are
    // copied into the given binding, and its prototype's data into the
    // binding's own prototype when it has one; none is made, so the caller
    // passes a binding whose prototype holds numbers only.
    int GetIndexOfHostBindingWithMatchingPrototype(const Message* message, Binding& binding);

    // The effect-slot renumbering of one binding's prototype, which copies
    // sharing that prototype follow. ProcessEffectBinding renumbers only an
    // effect binding of the given chain.
    static void ProcessEffectBinding(Binding& binding, const int* table, int engine, int pad, int layer);
    static void UpdateEffectBinding(Binding& binding, const int* table);

    // ---- other threads: the published snapshot (or a loaded set waiting)

    // At most 7 characters and a terminator into a buffer of at least 8
    // bytes: "None", "Multi", or a short name of the single binding.
    void GetHostParameterName(int parameter, char* buffer) const;
    // The first host parameter holding a binding with the same prototype type
    // and indices and the same name (the path is not compared), or -1.
    int GetIndexOfHostBindingWithMatchingPrototype(const Binding& binding) const;
    // Appends copies of every binding (MIDI lists by channel and controller,
    // then host lists), each with a prototype of its own.
    void CopyBindings(BindingArray& destination) const;
    void AppendBindings(const BindingArray& source, BindingArray& destination) const;

    // Saving writes the snapshot; loading builds a new set from the document,
    // sets the host values and hands the set over for installing.
    void SerializeAsXML(VXMLFile& file) override;

private:
    class Set;
    class Snapshot;

    // The published bindings other threads may read: a waiting loaded set's
    // records when there is one, else the snapshot.
    void ReadRecords(std::vector<BindingRecord>& records) const;
    // Under the reader lock: whether a loaded set is newer than the snapshot.
    bool LoadedSetWaits() const;
    // Publishes the live lists after a change.
    void PublishLiveBindings();
    // Synth side: a replaced set becomes the spare, else goes back through the
    // memory delegate; false (the set kept by the caller) when neither took it.
    bool HandBack(Set* set);
    // Loading side: the spare emptied, or a new set (the caller's reference).
    Set* TakeSpareSet();
    // Loading side: a set no one else holds becomes the spare, else is freed.
    void KeepOrRelease(Set* set);
    void Save(VXMLFile& file) const;
    void Load(VXMLFile& file);
    // A loaded set becomes the one waiting for its install.
    void HandOver(Set* loaded, std::vector<BindingRecord>& records, const float* hostValues);

    MessagePort* m_pPort = nullptr;
    IBindingMapDelegate* m_pDelegate = nullptr;
    IMemoryManagerDelegate* m_pMemory = nullptr;

    // Synth side only.
    Set* m_pLiveSet = nullptr;
    // Handed over by a load, taken by the install.
    std::atomic<Set*> m_pLoadedSet{nullptr};
    // A replaced set the memory delegate could not take yet: the synth side
    // retries, a load or the destructor frees it.
    std::atomic<Set*> m_pRetiredSet{nullptr};
    // A replaced set kept for the next load to fill, so that loads neither
    // make nor free a set once the map has two. Put there by whichever side
    // let go of it, taken by a load.
    std::atomic<Set*> m_pSpareSet{nullptr};

    std::unique_ptr<Snapshot> m_pSnapshot;
    // Serialises the readers and loads among themselves (never the audio thread).
    mutable std::mutex m_readerLock;
    // The records of the last loaded set, while the snapshot is older than it.
    mutable std::vector<BindingRecord> m_loadedRecords;
    mutable uint64_t m_uLoadedGeneration = 0;
    uint64_t m_uLastGeneration = 0;

    std::atomic<float> m_hostValues[kNumberOfHostParameters];
    std::atomic<bool> m_bBindingsLocked{false};
};
