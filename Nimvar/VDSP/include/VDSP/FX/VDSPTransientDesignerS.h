#pragma once
// Stereo transient designer: one engine set up for two channels, so that with
// "Linked" on both channels share one detector. The instrument's effect slots
// run the mono module twice instead; this node is made only by class name.

#include "VDSP/FX/VDSPTransientDesigner.h"

namespace VDSP {

class VDSPTransientDesignerS : public TransientDesignerNode
{
    V_DECLARE_CLASS(VDSPTransientDesignerS)
public:
    static constexpr const char* kDescriptor = "Orvandel/FX/A-TransientDesignerS";

    static VDSPTransientDesignerS* New();
    // No copies of this module.
    VDSPTransientDesignerS* Copy() const override;
    ~VDSPTransientDesignerS() override;
    VDSPTransientDesignerS& operator=(const VDSPTransientDesignerS& other);

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    // Two channels, every parameter set up at 0.5.
    class Voice : public EngineVoice
    {
    public:
        Voice(VDSPNode* node, int index);
    };

protected:
    explicit VDSPTransientDesignerS(VClass* pClass = nullptr);
    // Takes ownership of the engine (null: the voices pass nothing on).
    VDSPTransientDesignerS(TransientDesigner* engine, VClass* pClass);
};

} // namespace VDSP
