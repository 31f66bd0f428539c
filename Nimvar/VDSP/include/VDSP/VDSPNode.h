#pragma once
// The base of every DSP module: a port array that knows the song context,
// owns the voices that process audio block by block, carries a display name
// and identifier, and may draw a response curve for the effect editors.
//
// The module class pattern (VDSP/Mixer/VAmpM.h is the worked example):
//   class X : public VDSPNode {
//       V_DECLARE_CLASS(X)                      record "X", parent VDSPNode
//     public:
//       static X* New();                        new X, then InitializePorts()
//       X* Copy() const override;               New(), then VDSPNode::operator=
//       void SerializeAsXML(VXMLFile&) override;    the node's
//       void InitializePorts() override;        VDSPNode's, then AddPort per port
//       using VDSPNode::InitializeSongInfo;
//       void InitializeSongInfo(const SongInfo*) override;   the node's
//       void Reset() override;                  the node's
//       VDSPVoice* CreateVoice(int index) override;          new Voice(this, index)
//       const char* GetDescriptorString() override;          "Orvandel/Folder/A-Name"
//       class Voice : public VDSPVoiceTmpl<X> { InitializeSongInfo (base first),
//           UpdateSampleRate, Reset (base, then clear state), ProcessBuffer };
//   };
// A voice reads parameter i once per block with ControlIn(i), its inputs
// through m_audioIn and writes m_audioOut; it processes the context's
// m_oversampledBlockLength frames and allocates nothing. Everything it needs
// is sized in InitializeSongInfo.
//
// A module that owns converters of its own, or takes a mode from one of its
// own members, registers them (RegisterOwnedConvert, RegisterOwnedModeValue)
// so that a copy's ports point at the copy's own instead of the source's.

#include "VDSP/SongInfo.h"
#include "VDSP/VDSPPortArray.h"
#include "VFoundation/VArray.h"
#include "VFoundation/VString.h"

#include <cstdint>
#include <iosfwd>

namespace VDSP {

// Opaque to the library: a node only stores and returns it.
class VMidiInRoot;

// The voices one VDSPNode::ProcessBuffer call processes.
struct VoiceInfo
{
    const int32_t* m_voiceIndices;
    int32_t m_count;
};

// Response curves for the effect editors.
class IDisplayVisualisation
{
public:
    virtual ~IDisplayVisualisation() = default;
    virtual bool HasDisplayVisualisation() { return false; }
    // Fills row 0 (x positions) and row 1 (y values, 0..1) of curve, as many
    // points as it has columns; non-zero when it filled the curve.
    virtual int GetDisplayVisualisation(VArray2<float>& curve, int unused)
    {
        (void)curve;
        (void)unused;
        return 0;
    }
    virtual float ConvertToUnitsFromVal01X(float value) { return value; }
    virtual float ConvertToUnitsFromVal01Y(float value) { return value; }
    virtual float ConvertToVal01FromUnitsX(float value) { return value; }
    virtual float ConvertToVal01FromUnitsY(float value) { return value; }
};

class VDSPNode : public VDSPPortArray, public IDisplayVisualisation
{
    V_DECLARE_CLASS(VDSPNode)
public:
    // 1 makes a node polyphonic; any other value monophonic.
    enum eNodeType
    {
        kNodeTypeMono = 0,
        kNodeTypePoly = 1
    };

    class VDSPVoice;
    template <class Node>
    class VDSPVoiceTmpl;

    // Abstract.
    static VDSPNode* New() { return nullptr; }

    // Null record: VDSPNode. The display name is the class name.
    explicit VDSPNode(VClass* pClass = nullptr);
    VDSPNode(const VDSPNode&) = delete;
    ~VDSPNode() override;

    // Ports (deep copies), display name and identifier, song context and
    // node identifier; owned converters and mode pointers into this node are
    // re-pointed at this node's own. With a song context the voices are rebuilt.
    VDSPNode& operator=(const VDSPNode& other);
    // The port array's form plus "display_name", "display_identifier" and "ID".
    void SerializeAsXML(VXMLFile& file) override;

    void InitializePorts() override;
    void SetPoly(bool poly) override;

    // Stores the context, (re)creates the voices, binds them to the ports,
    // resets, then UpdateSampleRate. Allocates nothing when counts and the
    // block length are unchanged.
    virtual void InitializeSongInfo(const SongInfo* songInfo);
    // The same after setting the polyphony flag to (nodeType == 1).
    virtual void InitializeSongInfo(const SongInfo* songInfo, eNodeType nodeType);
    virtual void UpdateSampleRate(const SongInfo* songInfo);
    virtual void Reset();
    virtual VDSPVoice* CreateVoice(int index) = 0;
    // index must lie in 0 .. GetVoiceCount() - 1.
    virtual VDSPVoice* GetVoice(int index) const;
    virtual void ProcessBuffer(const SongInfo* songInfo, const VoiceInfo* voices);
    // Bit 0: may run monophonic; bit 1: may run polyphonic.
    virtual int Flags() const;
    virtual const char* GetDescriptorString() = 0;
    virtual const VString& GetDisplayName() const;
    virtual void SetDisplayName(const VString& name);
    // The last "/"-separated token of the descriptor.
    virtual void SetDisplayNameFromDescriptorString();
    virtual const VString& GetDisplayIdentifier() const;
    virtual void SetDisplayIdentifier(const VString& identifier);
    virtual const SongInfo* GetSongInfo() const;
    virtual bool ImportFile(VString* path);
    // The argument is not used; the count comes from the song context. Returns 1.
    virtual int InitializeVoices(int unused);
    virtual void SetMidiInRoot(VMidiInRoot* root);
    virtual VMidiInRoot* GetMidiInRoot() const;
    bool HasDisplayVisualisation() override;
    int GetDisplayVisualisation(VArray2<float>& curve, int unused) override;
    virtual void SetNodeID(int32_t id);
    virtual int32_t GetNodeID() const;

    int GetVoiceCount() const { return m_voices.Count(); }

    // Pins the random sources of every voice (and of voices made later) to
    // the seed, each voice to its own stream, so a render repeats exactly;
    // without it they stay seeded by the clock. Allocates nothing.
    void SetRandomSeed(uint32_t seed);

protected:
    // A converter this node owns (made in its constructor, released by its
    // destructor): after a copy, ports using the source's k-th owned converter
    // use this node's k-th.
    void RegisterOwnedConvert(VDSPPortConvert* convert);
    // A member of this node used as a mode pointer: re-pointed likewise.
    void RegisterOwnedModeValue(const PortValue* value);
    void DeleteVoices();

    int32_t m_nodeID;
    VString m_displayName;
    VString m_displayIdentifier;
    VMidiInRoot* m_midiInRoot;
    const SongInfo* m_songInfo;
    VArray1<VDSPVoice*> m_voices;
    VArray1<VDSPPortConvert*> m_ownedConverts;
    VArray1<const PortValue*> m_ownedModeValues;
    bool m_bRandomSeedFixed = false;
    uint32_t m_uRandomSeed = 0;
};

// The per-voice processing object of a node.
class VDSPNode::VDSPVoice
{
public:
    VDSPVoice(VDSPNode* node, int index);
    VDSPVoice(const VDSPVoice&) = delete;
    VDSPVoice& operator=(const VDSPVoice&) = delete;
    virtual ~VDSPVoice();

    // Binds the control inputs to the ports' values, clears the audio inputs,
    // sizes the control outputs and the owned output buffers
    // (m_blockLengthMax zeros each), then Reset. Modules call it first.
    virtual void InitializeSongInfo(const SongInfo* songInfo);
    virtual void UpdateSampleRate(const SongInfo* songInfo);
    virtual void Reset();
    virtual void ProcessBuffer(const SongInfo* songInfo) = 0;
    // The blocks of this voice and `other` (a voice of the same module, the
    // other channel, each bound to its own buffers) run together where the
    // module has a kernel for two, giving what ProcessBuffer on this voice
    // and then on `other` gives; false, with nothing run, where it has none.
    virtual bool ProcessBufferPaired(VDSPVoice& other, const SongInfo* songInfo);
    // Voices that draw random numbers pin their generators to the seed.
    virtual void SetRandomSeed(uint32_t seed);
    // No range checks: callers stay within the counts InitializeSongInfo set.
    virtual void SetControlIn(int index, const PortValue* value);
    virtual void SetAudioIn(int index, const float* buffer);
    virtual void SetControlOut(int index, PortValue* value);
    virtual void SetAudioOut(int index, float* buffer);
    // One line per port: name, kind and the bound pointers.
    virtual void DumpStatus(std::ostream& out, const char* prefix);

    // Parameter i as the voice reads it, once per block.
    float ControlIn(int index) const { return m_controlIn[index]->load(std::memory_order_relaxed); }
    // Writes control output i (meters read it from the editor side).
    void SetControlOutValue(int index, float value) { m_controlOut[index]->store(value, std::memory_order_relaxed); }

    int GetAudioInCount() const { return m_audioIn.Count(); }
    int GetAudioOutCount() const { return m_audioOut.Count(); }
    int GetControlInCount() const { return m_controlIn.Count(); }
    int GetControlOutCount() const { return m_controlOut.Count(); }

    int32_t m_index;
    VDSPNode* m_node;
    VArray1<const PortValue*> m_controlIn;
    VArray1<PortValue*> m_controlOut;
    VArray1<const float*> m_audioIn;
    VArray1<float*> m_audioOut;
    VArray1<PortValue> m_controlOutValues;
    VArray1<VArray1<float>> m_audioOutBuffers;
};

// A voice of module class Node; module voices derive from it.
template <class Node>
class VDSPNode::VDSPVoiceTmpl : public VDSPNode::VDSPVoice
{
public:
    VDSPVoiceTmpl(VDSPNode* node, int index) : VDSPVoice(node, index) {}
};

} // namespace VDSP
