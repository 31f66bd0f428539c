#pragma once
// A recording plug-in (FakeInstrument) with parameters, state and texts of
// its own: it keeps the values set on it and every set it saw, answers
// display texts, unit labels, names and, when a test gives them, parameter
// properties (call 56) and "FtoT" texts; it gives a state chunk and keeps
// the chunks handed back, and has a program name and an identifier. Made
// through the in-process host's entry seam like the plain fake, whose
// dispatcher answers every other call.

#include "FakeInstrument.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace brontel::autest {

struct StatefulSettings
{
    FakeSettings base;
    // Empty: the plug-in gives no chunk.
    std::string chunk = "chunk bytes";
    std::string programName = "Program A";
    VstInt32 uniqueID = 'O' | ('v' << 8) | ('B' << 16) | ('r' << 24);
    // Names by parameter (the plain fake's "N<index>" for the others).
    std::vector<std::string> names;
    std::string units;
    // Call 56 answered with this record for every parameter.
    bool answersProperties = false;
    VstParameterProperties properties{};
    // The "FtoT" request answered with this text; empty: not answered.
    std::string valueText;
};

class StatefulPlugin
{
public:
    static void Install(const StatefulSettings& settings = StatefulSettings())
    {
        Next() = settings;
        Made().clear();
        FakeInstrument::Install(settings.base);
        VstWrapper::SetPluginEntry(&Entry);
    }
    static void Uninstall()
    {
        Made().clear();
        Next() = StatefulSettings();
    }
    static StatefulPlugin& At(size_t index = 0) { return *Made().at(index); }

    StatefulSettings settings;
    FakeInstrument* fake = nullptr;
    // The plain fake's dispatcher, for every call this one leaves.
    AEffectDispatcherProc inner = nullptr;
    std::vector<float> values;
    std::vector<std::pair<VstInt32, float>> sets;
    std::vector<std::string> restored;

private:
    static StatefulSettings& Next()
    {
        static StatefulSettings next;
        return next;
    }
    static std::vector<std::unique_ptr<StatefulPlugin>>& Made()
    {
        static std::vector<std::unique_ptr<StatefulPlugin>> made;
        return made;
    }
    static StatefulPlugin* Of(AEffect* effect)
    {
        for (auto& plugin : Made())
            if (&plugin->fake->effect == effect)
                return plugin.get();
        return nullptr;
    }

    static AEffect* Entry(audioMasterCallback host)
    {
        AEffect* effect = FakeInstrument::Entry(host);
        if (effect == nullptr)
            return nullptr;
        std::unique_ptr<StatefulPlugin> plugin(new StatefulPlugin);
        plugin->settings = Next();
        plugin->fake = FakeInstrument::Made().back().get();
        plugin->values.assign(static_cast<size_t>(effect->numParams), 0.0f);
        plugin->inner = effect->dispatcher;
        effect->dispatcher = &Dispatch;
        effect->setParameter = &SetParameter;
        effect->getParameter = &GetParameter;
        effect->uniqueID = plugin->settings.uniqueID;
        Made().push_back(std::move(plugin));
        return effect;
    }

    void Record(VstInt32 opcode, VstInt32 index, VstIntPtr value, float opt)
    {
        FakeInstrument::Call call{};
        call.opcode = opcode;
        call.index = index;
        call.value = value;
        call.opt = opt;
        fake->calls.push_back(call);
    }
    bool ValidIndex(VstInt32 index) const { return index >= 0 && static_cast<size_t>(index) < values.size(); }

    static VstIntPtr Dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        StatefulPlugin* found = Of(effect);
        if (found == nullptr)
            return 0;
        StatefulPlugin& plugin = *found;
        const StatefulSettings& s = plugin.settings;
        switch (opcode) {
        case effGetParamName:
            if (static_cast<size_t>(index) < s.names.size()) {
                plugin.Record(opcode, index, value, opt);
                std::snprintf(static_cast<char*>(ptr), 64, "%s", s.names[static_cast<size_t>(index)].c_str());
                return 0;
            }
            break;
        case effGetParamDisplay:
            plugin.Record(opcode, index, value, opt);
            std::snprintf(static_cast<char*>(ptr), kVstMaxParamStrLen, "d%.2f",
                          plugin.ValidIndex(index) ? plugin.values[static_cast<size_t>(index)] : -1.0f);
            return 0;
        case effGetParamLabel:
            plugin.Record(opcode, index, value, opt);
            std::snprintf(static_cast<char*>(ptr), kVstMaxParamStrLen, "%s", s.units.c_str());
            return 0;
        case effGetParameterProperties:
            if (!s.answersProperties)
                break;
            plugin.Record(opcode, index, value, opt);
            std::memcpy(ptr, &s.properties, sizeof(s.properties));
            return 1;
        case effVendorSpecific:
            plugin.Record(opcode, index, value, opt);
            if (index != VstFourCharCode('F', 't', 'o', 'T') || s.valueText.empty())
                return 0;
            std::snprintf(static_cast<char*>(ptr), 256, "%s", s.valueText.c_str());
            return 1;
        case effGetProgramName:
            plugin.Record(opcode, index, value, opt);
            std::snprintf(static_cast<char*>(ptr), kVstMaxProgNameLen, "%s", s.programName.c_str());
            return 0;
        case effGetChunk:
            plugin.Record(opcode, index, value, opt);
            if (s.chunk.empty())
                return 0;
            *static_cast<void**>(ptr) = const_cast<char*>(s.chunk.data());
            return static_cast<VstIntPtr>(s.chunk.size());
        case effSetChunk:
            plugin.Record(opcode, index, value, opt);
            plugin.restored.emplace_back(static_cast<const char*>(ptr), static_cast<size_t>(value));
            return 0;
        default:
            break;
        }
        return plugin.inner(effect, opcode, index, value, ptr, opt);
    }
    static void SetParameter(AEffect* effect, VstInt32 index, float value)
    {
        StatefulPlugin* found = Of(effect);
        if (found == nullptr)
            return;
        StatefulPlugin& plugin = *found;
        plugin.sets.emplace_back(index, value);
        if (plugin.ValidIndex(index))
            plugin.values[static_cast<size_t>(index)] = value;
    }
    static float GetParameter(AEffect* effect, VstInt32 index)
    {
        StatefulPlugin* found = Of(effect);
        if (found == nullptr)
            return 0.0f;
        StatefulPlugin& plugin = *found;
        return plugin.ValidIndex(index) ? plugin.values[static_cast<size_t>(index)] : 0.0f;
    }
};

} // namespace brontel::autest
