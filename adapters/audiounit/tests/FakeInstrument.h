#pragma once
// Recording plug-ins that the adapter's in-process host makes through its
// entry seam: every Entry call makes a new one from the settings of the
// next, so two units get two plug-ins. Each records its dispatcher calls,
// answers pin and parameter labels, writes a level into its outputs and
// keeps what it saw of each block (channels, events, musical time, process
// level).

#include "VstWrapper/PluginWrapper.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brontel::autest {

struct FakeSettings
{
    int inputs = 0;
    int outputs = 2;
    int parameters = 4;
    bool synth = true;
    int initialDelay = 0;
    // Pins the plug-in labels ("L<index>"); the others answer nothing.
    int labelledPins = 1000;
    // What processReplacing writes into every output sample.
    float level = 0.5f;
    // The entry gives no plug-in.
    bool none = false;
    // The editor's rectangle (effEditGetRect); none while both are 0.
    short editorWidth = 0;
    short editorHeight = 0;
};

class FakeInstrument
{
public:
    struct Call
    {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        float opt;
        void* ptr;
    };
    struct Block
    {
        int frames = 0;
        std::vector<float*> outputs;
        std::vector<float*> inputs;
        // The first output's first sample as the plug-in found it.
        float outputAtStart = 0.0f;
        // The inputs' samples added up, as the plug-in found them.
        double inputSum = 0.0;
        bool hadTime = false;
        VstTimeInfo time{};
        VstIntPtr processLevel = 0;
    };
    struct Event
    {
        unsigned char bytes[4] = {0, 0, 0, 0};
        VstInt32 delta = 0;
        VstInt32 type = 0;
    };
    static constexpr VstInt32 kProcess = -101;

    // What the next entry calls make, and the plug-ins made so far.
    static FakeSettings& Next()
    {
        static FakeSettings next;
        return next;
    }
    static std::vector<std::unique_ptr<FakeInstrument>>& Made()
    {
        static std::vector<std::unique_ptr<FakeInstrument>> made;
        return made;
    }
    static void Install(const FakeSettings& settings = FakeSettings())
    {
        Next() = settings;
        Made().clear();
        VstWrapper::SetPluginEntry(&Entry);
    }
    static void Uninstall()
    {
        VstWrapper::SetPluginEntry(nullptr);
        Made().clear();
        Next() = FakeSettings();
    }

    static AEffect* Entry(audioMasterCallback host)
    {
        if (Next().none)
            return nullptr;
        Made().push_back(std::unique_ptr<FakeInstrument>(new FakeInstrument(Next(), host)));
        return &Made().back()->effect;
    }

    int CountOf(VstInt32 opcode) const
    {
        int n = 0;
        for (const Call& call : calls)
            n += call.opcode == opcode ? 1 : 0;
        return n;
    }
    const Call* Last(VstInt32 opcode) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->opcode == opcode)
                return &*it;
        return nullptr;
    }
    // The calls after the first n, as opcodes.
    std::vector<VstInt32> OpcodesFrom(size_t n) const
    {
        std::vector<VstInt32> opcodes;
        for (size_t i = n; i < calls.size(); ++i)
            opcodes.push_back(calls[i].opcode);
        return opcodes;
    }

    AEffect effect;
    FakeSettings settings;
    audioMasterCallback host = nullptr;
    std::vector<Call> calls;
    std::vector<Block> blocks;
    std::vector<std::vector<Event>> eventBlocks;
    bool closed = false;
    ERect editorRect = {0, 0, 0, 0};
    // Run inside effClose, while the unit is being destroyed.
    std::function<void()> onClose;

private:
    FakeInstrument(const FakeSettings& s, audioMasterCallback h) : settings(s), host(h)
    {
        std::memset(&effect, 0, sizeof(effect));
        effect.magic = kEffectMagic;
        effect.dispatcher = &Dispatch;
        effect.setParameter = &SetParameter;
        effect.getParameter = &GetParameter;
        effect.processReplacing = &Process;
        effect.numInputs = s.inputs;
        effect.numOutputs = s.outputs;
        effect.numParams = s.parameters;
        effect.numPrograms = 1;
        effect.initialDelay = s.initialDelay;
        effect.flags = s.synth ? effFlagsIsSynth : 0;
        effect.object = this;
    }

    static FakeInstrument& Of(AEffect* e) { return *static_cast<FakeInstrument*>(e->object); }

    static VstIntPtr Dispatch(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        FakeInstrument& fake = Of(e);
        fake.calls.push_back({opcode, index, value, opt, ptr});
        switch (opcode) {
        case effClose:
            fake.closed = true;
            if (fake.onClose)
                fake.onClose();
            return 0;
        case effEditGetRect:
            if (fake.settings.editorWidth == 0 && fake.settings.editorHeight == 0)
                return 0;
            fake.editorRect = {0, 0, fake.settings.editorHeight, fake.settings.editorWidth};
            *static_cast<ERect**>(ptr) = &fake.editorRect;
            return 1;
        case effGetParamName:
            std::snprintf(static_cast<char*>(ptr), kVstMaxParamStrLen, "N%d", index);
            return 0;
        case effGetParameterProperties:
            // Even parameters give a label, odd ones only a name.
            if (index % 2 != 0)
                return 0;
            std::snprintf(static_cast<VstParameterProperties*>(ptr)->label, kVstMaxLabelLen, "Label %d", index);
            return 1;
        case effGetOutputProperties:
            if (index >= fake.settings.labelledPins)
                return 0;
            std::snprintf(static_cast<VstPinProperties*>(ptr)->label, kVstMaxLabelLen, "L%d", index);
            return 1;
        case effProcessEvents: {
            const VstEvents* list = static_cast<const VstEvents*>(ptr);
            std::vector<Event> block;
            for (VstInt32 i = 0; i < list->numEvents; ++i) {
                Event event;
                event.type = list->events[i]->type;
                event.delta = list->events[i]->deltaFrames;
                if (event.type == kVstMidiType)
                    std::memcpy(event.bytes, reinterpret_cast<const VstMidiEvent*>(list->events[i])->midiData, 4);
                block.push_back(event);
            }
            fake.eventBlocks.push_back(block);
            return 1;
        }
        default:
            return 0;
        }
    }
    static void SetParameter(AEffect*, VstInt32, float) {}
    static float GetParameter(AEffect*, VstInt32) { return 0.0f; }
    static void Process(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
    {
        FakeInstrument& fake = Of(e);
        fake.calls.push_back({kProcess, 0, frames, 0.0f, nullptr});
        Block block;
        block.frames = frames;
        block.outputs.assign(outputs, outputs + fake.settings.outputs);
        if (!block.outputs.empty() && frames > 0)
            block.outputAtStart = block.outputs[0][0];
        if (fake.settings.inputs > 0)
            block.inputs.assign(inputs, inputs + fake.settings.inputs);
        for (float* channel : block.inputs)
            for (VstInt32 s = 0; s < frames; ++s)
                block.inputSum += channel[s];
        for (float* channel : block.outputs)
            for (VstInt32 s = 0; s < frames; ++s)
                channel[s] = fake.settings.level;
        const auto* time = reinterpret_cast<const VstTimeInfo*>(fake.host(e, audioMasterGetTime, 0, 0, nullptr, 0.0f));
        block.hadTime = time != nullptr;
        if (time != nullptr)
            block.time = *time;
        block.processLevel = fake.host(e, audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0.0f);
        fake.blocks.push_back(block);
        // Its MIDI output goes to the host, which drops it.
        VstEvents out = {};
        fake.host(e, audioMasterProcessEvents, 0, 0, &out, 0.0f);
    }
};

} // namespace brontel::autest
