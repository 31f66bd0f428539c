#pragma once
// Runs any module as the stereo effect of an effect slot: a process-wide
// registry of module classes by effect type, creation through the class
// record, dual-mono pairs for modules with one input per channel, the
// routing of the slot's stereo block (and side-chain pair) into voice 0, and
// the parameters as 0..1 values, meters and texts.
//
// Threads: SetEffect, SwapNodes and destruction run while the slot is not
// processed; ProcessStereo, Process22, Process42 and Reset on the audio
// thread; the parameter accessors from the editor side at any time (they
// touch single port values only).

#include "VDSP/VDSPNode.h"
#include "VFoundation/VArray.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <cstdint>

namespace VDSP {

// One parameter described at a given 0..1 value.
struct SParameterInfo
{
    char m_name[64];
    char m_text[64];
    int32_t m_index;  // -1 when the parameter does not exist
    float m_value;
};

class VDSPNodeAdaptor : public VObject
{
    V_DECLARE_CLASS(VDSPNodeAdaptor)
public:
    // A registry entry: an effect type's name and its module class (may be null).
    struct VNodeAndName
    {
        VString m_name;
        VClass* m_class = nullptr;
    };

    static VDSPNodeAdaptor* New() { return new VDSPNodeAdaptor(); }
    // Empty slot: effect index -1, no nodes.
    explicit VDSPNodeAdaptor(VClass* pClass = nullptr);
    VDSPNodeAdaptor(const VDSPNodeAdaptor&) = delete;
    VDSPNodeAdaptor& operator=(const VDSPNodeAdaptor&) = delete;
    ~VDSPNodeAdaptor() override;

    // Appends an entry to the process-wide registry (made when absent); the
    // entry's index is the number of entries before it. Filled once at start.
    static void AddStaticEffectType(const char* name, VClass* pClass);
    static int GetStaticEffectTypeCount();
    // The entry at index, or null.
    static const VNodeAndName* GetStaticEffectType(int index);

    // Switches to registry entry index: a new main node (and a second one for
    // dual mono) made by the class record and initialised monophonic with the
    // context. Bad or repeated indices change nothing; an entry without a class
    // empties the slot.
    virtual void SetEffect(int index, const SongInfo* songInfo, bool useRegistry);
    int GetEffectIndex() const { return m_effectIndex; }

    // One stereo block: Process42 when the nodes have four audio inputs in
    // all (the side chain is the main pair again), else Process22.
    void ProcessStereo(const float* const inputs[2], float* const outputs[2], const SongInfo* songInfo);
    void Process22(const float* const inputs[2], float* const outputs[2], const SongInfo* songInfo);
    void Process42(const float* const inputs[4], float* const outputs[2], const SongInfo* songInfo);

    // 0..1 values of control input index, on both nodes.
    void SetParameter(int index, float value01);
    float GetParameter(int index) const;
    VDSPPortControlIn* GetParameterPort(int index) const;
    // Control output index of the main node's voice 0; 0 when there is none.
    float GetOutParameter(int index) const;
    VDSPNode* GetNode() const { return m_mainNode.Get(); }
    VDSPNode* GetSecondNode() const { return m_secondNode.Get(); }

    // Each node's Reset, then its voice 0's Reset once more.
    virtual void Reset();
    // Pins the nodes' random sources to the seed (VDSPNode::SetRandomSeed);
    // audio thread, no allocation.
    void SetRandomSeed(uint32_t seed);
    // The one-argument InitializeSongInfo on each node.
    virtual void InitializeSongInfo(const SongInfo* songInfo);
    // Exchanges effect index and nodes with the other adaptor.
    void SwapNodes(VDSPNodeAdaptor& other);
    // Name and text of control input index at value01 (the port is unchanged).
    void GetParameterInformationForSpecifiedValue(int index, SParameterInfo& info, float value01) const;

    // The process-wide registry; made by the class set-up.
    static VArray1<VNodeAndName>* ms_node_list;

protected:
    int32_t m_effectIndex;
    VObjectRef<VDSPNode> m_mainNode;
    VObjectRef<VDSPNode> m_secondNode;
    VArray1<VNodeAndName> m_nodeList;
};

} // namespace VDSP
