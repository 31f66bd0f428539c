/*
 * Drives the in-process host from both of its ends. Entry hands the host a plain AEffect whose
 * object field leads back to the FakePlugin, so the static dispatcher, parameter and processing
 * functions find their instance, append a Call and answer from its public fields. A test sets
 * those fields before the host asks and reads calls, eventBlocks and timeFlags afterwards.
 * CallHost goes the other way, through the callback that Entry stored, so a load must come first.
 * RecordingOwner stands behind the host and turns what is passed on into text lines, counters and
 * stored values.
 */
#pragma once
// A recording plug-in and a recording owner for the in-process host's tests.
// The plug-in is made through the wrapper's entry seam: FakePlugin::Entry
// answers the record of the fake installed with Install (or none, one
// without dispatcher, one with another magic). Every dispatcher, parameter
// and processing call is recorded in order.

#include "VstWrapper/PluginWrapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace brontel::test {

// Must stay where it was built: effect.object holds this address, so the record inside a copy
// would still lead to the original fake.
class FakePlugin
{
public:
    enum class Answer
    {
        // NoDispatcher and OtherMagic change the fake's own record when Entry runs, and nothing
        // restores it, so such a fake cannot serve as Good later.
        Good,
        None,
        NoDispatcher,
        OtherMagic
    };
    // Pseudo opcodes for the calls that are not dispatcher calls.
    static constexpr VstInt32 kSetParameter = -100;
    // Negative, while dispatcher opcodes count up from zero, so one list can hold both kinds and
    // still show their order.
    static constexpr VstInt32 kProcessReplacing = -101;

    // Arguments as received. SetParameter keeps its value in opt and processing keeps its frame
    // count in value. ptr is kept as an address only; what it pointed to may be gone once the call
    // has returned.
    struct Call
    {
        VstInt32 opcode = 0;
        VstInt32 index = 0;
        VstIntPtr value = 0;
        float opt = 0.0f;
        void* ptr = nullptr;
    };
    // A copy of one event, since the host may reuse its list after the call. A MIDI event fills
    // bytes and any other type fills sysex; the other member keeps its default.
    struct Event
    {
        VstInt32 type = 0;
        VstInt32 delta = 0;
        unsigned char bytes[4] = {0, 0, 0, 0};
        std::string sysex;
    };

    FakePlugin(int inputs = 2, int outputs = 2, int parameters = 32)
    {
        std::memset(&effect, 0, sizeof(effect));
        effect.magic = kEffectMagic;
        effect.dispatcher = &Dispatch;
        effect.setParameter = &SetParameter;
        effect.getParameter = &GetParameter;
        effect.processReplacing = &Process;
        effect.numInputs = inputs;
        effect.numOutputs = outputs;
        effect.numParams = parameters;
        effect.numPrograms = 1;
        effect.object = this;
        values.assign(static_cast<size_t>(parameters), 0.0f);
        // An ERect runs top, left, bottom, right, so this is 1135 wide and 640 high.
        rect = {0, 0, 640, 1135};
    }

    // The fake the entry answers, and how.
    static void Install(FakePlugin* fake, Answer answer = Answer::Good)
    {
        // There is one slot for the whole program: a second Install replaces the first fake for
        // later loads, while wrappers already loaded keep the record they have.
        s_fake = fake;
        s_answer = answer;
        VstWrapper::SetPluginEntry(&Entry);
    }
    static void Uninstall()
    {
        VstWrapper::SetPluginEntry(nullptr);
        s_fake = nullptr;
    }

    static AEffect* Entry(audioMasterCallback host)
    {
        if (s_fake == nullptr)
            return nullptr;
        // Stored before the answer is chosen, so the callback is known even when the load is
        // refused.
        s_fake->host = host;
        switch (s_answer) {
        case Answer::None:
            return nullptr;
        case Answer::NoDispatcher:
            s_fake->effect.dispatcher = nullptr;
            break;
        case Answer::OtherMagic:
            s_fake->effect.magic = VstFourCharCode('N', 'o', 'p', 'e');
            break;
        case Answer::Good:
            break;
        }
        return &s_fake->effect;
    }

    // Calls back into the host as the plug-in does.
    VstIntPtr CallHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f)
    {
        // Passes the fake's own record, through which the callback finds the wrapper. host is null
        // until Entry has run, so calling this before a load is not allowed.
        return host(&effect, opcode, index, value, ptr, opt);
    }

    std::vector<VstInt32> Opcodes() const
    {
        std::vector<VstInt32> opcodes;
        for (const Call& call : calls)
            opcodes.push_back(call.opcode);
        return opcodes;
    }
    int CountOf(VstInt32 opcode) const
    {
        int n = 0;
        for (const Call& call : calls)
            n += call.opcode == opcode ? 1 : 0;
        return n;
    }
    // Searches from the newest call backwards. The pointer leads into calls, so the next recorded
    // call or a clear() may invalidate it.
    const Call* Last(VstInt32 opcode) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->opcode == opcode)
                return &*it;
        return nullptr;
    }

    AEffect effect;
    audioMasterCallback host = nullptr;
    std::vector<Call> calls;
    std::vector<float> values;
    std::vector<std::vector<Event>> eventBlocks;
    // Seen inside effOpen.
    VstIntPtr resvd1AtOpen = 0;
    VstIntPtr sampleRateAtOpen = 0;
    // effEditGetRect: the plug-in's rectangle, or none.
    ERect rect;
    bool givesRect = true;
    // effGetChunk's answer; effSetChunk's bytes.
    std::string chunk = "chunk-bytes";
    std::string restored;
    // The default -1 matches no real index, so no parameter is reported as a switch until a test
    // names one.
    VstInt32 switchParameter = -1;
    // What the last processReplacing got.
    float** lastInputs = nullptr;
    float** lastOutputs = nullptr;
    // The time info's flags each processReplacing saw through audioMasterGetTime.
    std::vector<VstInt32> timeFlags;
    // Run inside effProcessEvents instead of copying the events.
    std::function<void(const VstEvents*)> onEvents;

private:
    static FakePlugin& Of(AEffect* e) { return *static_cast<FakePlugin*>(e->object); }

    static VstIntPtr Dispatch(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        FakePlugin& fake = Of(e);
        // Recorded before the answer is worked out, so calls that arrive while this one is still
        // running come after it in the list.
        fake.calls.push_back({opcode, index, value, opt, ptr});
        switch (opcode) {
        case effOpen:
            fake.resvd1AtOpen = e->resvd1;
            // Asks the host while effOpen is still running, which shows what the callback can
            // answer at that early moment.
            fake.sampleRateAtOpen = fake.CallHost(audioMasterGetSampleRate);
            return 0;
        case effEditGetRect:
            *static_cast<ERect**>(ptr) = fake.givesRect ? &fake.rect : nullptr;
            return fake.givesRect ? 1 : 0;
        case effGetParamName:
        case effGetParamLabel:
        case effGetParamDisplay:
            // The letter tells which text was asked for and the number which parameter: the name
            // of parameter 3 is "N3", its label "L3", its display "D3".
            std::snprintf(static_cast<char*>(ptr), kVstMaxParamStrLen, "%c%d",
                          opcode == effGetParamName ? 'N' : opcode == effGetParamLabel ? 'L' : 'D', index);
            return 0;
        case effGetParameterProperties:
            static_cast<VstParameterProperties*>(ptr)->flags = index == fake.switchParameter ? kVstParameterIsSwitch : 0;
            return 1;
        case effGetChunk:
            *static_cast<void**>(ptr) = fake.chunk.empty() ? nullptr : &fake.chunk[0];
            // The host gets a pointer into chunk itself, valid only until a test changes that
            // string. An empty chunk gives a null pointer and size 0.
            return static_cast<VstIntPtr>(fake.chunk.size());
        case effSetChunk:
            fake.restored.assign(static_cast<const char*>(ptr), static_cast<size_t>(value));
            return 1;
        case effProcessEvents: {
            const VstEvents* list = static_cast<const VstEvents*>(ptr);
            // With the hook set nothing is added to eventBlocks, and the hook sees the host's own
            // list rather than a copy.
            if (fake.onEvents) {
                fake.onEvents(list);
                return 1;
            }
            std::vector<Event> block;
            for (VstInt32 i = 0; i < list->numEvents; ++i) {
                Event event;
                event.type = list->events[i]->type;
                event.delta = list->events[i]->deltaFrames;
                if (event.type == kVstMidiType) {
                    std::memcpy(event.bytes, reinterpret_cast<const VstMidiEvent*>(list->events[i])->midiData, 4);
                } else {
                    const auto* sysex = reinterpret_cast<const VstMidiSysexEvent*>(list->events[i]);
                    event.sysex.assign(sysex->sysexDump, static_cast<size_t>(sysex->dumpBytes));
                }
                block.push_back(event);
            }
            fake.eventBlocks.push_back(block);
            return 1;
        }
        default:
            return 0;
        }
    }
    static void SetParameter(AEffect* e, VstInt32 index, float value)
    {
        FakePlugin& fake = Of(e);
        fake.calls.push_back({kSetParameter, index, 0, value, nullptr});
        // The index is not checked here or in GetParameter, so the host has to filter it: one
        // outside values would touch foreign memory.
        fake.values[static_cast<size_t>(index)] = value;
    }
    static float GetParameter(AEffect* e, VstInt32 index) { return Of(e).values[static_cast<size_t>(index)]; }
    static void Process(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
    {
        FakePlugin& fake = Of(e);
        fake.calls.push_back({kProcessReplacing, 0, frames, 0.0f, nullptr});
        fake.lastInputs = inputs;
        fake.lastOutputs = outputs;
        const VstTimeInfo* time = reinterpret_cast<const VstTimeInfo*>(fake.CallHost(audioMasterGetTime));
        // Stores -1 when the host gave no time info, so timeFlags still has one entry for each
        // processing call.
        fake.timeFlags.push_back(time != nullptr ? time->flags : -1);
    }

    static inline FakePlugin* s_fake = nullptr;
    static inline Answer s_answer = Answer::Good;
};

// An owner that records what reaches it, as text lines.
template <typename TCallback, typename TVendorInt>
class RecordingOwner : public TCallback
{
public:
    void DaeYieldCriticalSection() override { log.push_back("yield"); }
    void NotifyAutomate(int32_t index, float value) override
    {
        // std::to_string prints a float with six decimals, so 0.5 for parameter 3 becomes
        // "automate 3 0.500000".
        log.push_back("automate " + std::to_string(index) + " " + std::to_string(value));
    }
    void InitialDelayChanged(int32_t frames) override { log.push_back("delay " + std::to_string(frames)); }
    void LockControlForEditing(int32_t index, int32_t begin) override
    {
        log.push_back("lock " + std::to_string(index) + " " + std::to_string(begin));
    }
    // Counted, not logged: the instrument sends its MIDI output every block.
    void ReceiveMidiEvents(VstEvents* events) override
    {
        ++midiCalls;
        lastMidiCount = events != nullptr ? events->numEvents : -1;
    }
    int32_t HostVendorSpecific(TVendorInt index, TVendorInt value, void*, float) override
    {
        vendorIndex = index;
        vendorValue = value;
        log.push_back("vendor");
        return vendorAnswer;
    }
    void ResizeWindow(int32_t width, int32_t height) override
    {
        log.push_back("resize " + std::to_string(width) + " " + std::to_string(height));
    }
    // Counted, not logged: the idle timer ticks while a test waits.
    void IdleTimerCallback() override { ++idleTicks; }
    VstTimeInfo* DirectGetTimeInfo() override
    {
        ++timeRequests;
        // Null unless a test sets it; the host then has to fall back on its own time info.
        return timeInfo;
    }
    bool IsOfflineRender() override { return offline; }
    void UpdateAllParamNames() override { log.push_back("names"); }

    std::vector<std::string> log;
    TVendorInt vendorIndex = 0;
    TVendorInt vendorValue = 0;
    int32_t vendorAnswer = 0;
    VstTimeInfo* timeInfo = nullptr;
    int timeRequests = 0;
    int midiCalls = 0;
    int lastMidiCount = -1;
    int idleTicks = 0;
    bool offline = false;
};

using StandaloneOwner = RecordingOwner<Vst2Standalone::CPluginWrapperCallback, int32_t>;
using AudioUnitOwner = RecordingOwner<VST2AU::CPluginWrapperCallback, int64_t>;

} // namespace brontel::test
