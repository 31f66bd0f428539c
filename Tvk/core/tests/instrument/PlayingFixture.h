#pragma once
// An instrument from the build tree's factory kit, started by the in-process
// host, with helpers to script the host's time information, post messages to
// the synth, render blocks and read what the synth posted to the editor.

#include "InstrumentFixture.h"

#include "core/Message.h"
#include "core/MessagePort.h"

#include "model/Step.h"
#include "model/Voice.h"
#include "model/VoiceManager.h"

#include <cmath>
#include <vector>

namespace brontel::test {

class PlayingFixture : public InstrumentFixture
{
protected:
    static constexpr float kRate = 44100.0f;
    static constexpr int kBlock = 256;

    // One message the synth posted to the editor.
    struct Posted
    {
        MessageType::EMessageType type = MessageType::e_noMessage;
        int engine = -1;
        int pad = -1;
        int pattern = -1;
        float value0 = 0.0f;
        int int0 = 0;
        bool bool0 = false;
    };

    Kriel* MakeStarted(int block = kBlock, float rate = kRate)
    {
        UseBuildTreeFactory();
        Kriel* kriel = Make();
        if (kriel == nullptr)
            return nullptr;
        Host().StartAt120Bpm(rate, block);
        return kriel;
    }

    void SetHostPlaying(bool playing)
    {
        VstTimeInfo& t = Host().TimeInfo();
        t.flags = playing ? (t.flags | kVstTransportPlaying) : (t.flags & ~kVstTransportPlaying);
    }

    // Every message waiting in the editor-bound queue, oldest first; the
    // queue is empty afterwards.
    static std::vector<Posted> Drain(Kriel* kriel)
    {
        std::vector<Posted> posts;
        MessagePort* port = kriel->GetMessagePort();
        Message* message = nullptr;
        while (port->GetEditorQueue()->Pop(&message)) {
            Posted p;
            p.type = message->GetMessageType();
            p.engine = message->GetEngineIndex();
            p.pad = message->GetPadIndex();
            p.pattern = message->GetPatternIndex();
            p.value0 = message->GetValue0().ValueAsFloat();
            p.int0 = message->GetValue0().ValueAsInt();
            p.bool0 = message->GetValue0().ValueAsBool();
            posts.push_back(p);
            message->Release();
        }
        return posts;
    }

    static std::vector<MessageType::EMessageType> Types(const std::vector<Posted>& posts)
    {
        std::vector<MessageType::EMessageType> types;
        for (const Posted& p : posts)
            types.push_back(p.type);
        return types;
    }

    static size_t CountOf(const std::vector<Posted>& posts, MessageType::EMessageType type)
    {
        size_t n = 0;
        for (const Posted& p : posts)
            n += p.type == type ? 1 : 0;
        return n;
    }

    static void Send(Kriel* kriel, MessageType::EMessageType type, int engine = -1, int pattern = -1,
                     const SValue& v0 = SValue(), const SValue& v1 = SValue(), const SValue& v2 = SValue())
    {
        kriel->SendMessageToSynth(type, engine, -1, -1, pattern, -1, -1, v0, v1, v2);
    }

    // One block of frames through processReplacing; the outputs stay in the host.
    void Block(int frames = kBlock, const std::vector<TestHost::MidiEvent>& events = {})
    {
        Host().Render(frames, events);
    }

    // Root mean square of an output over [from, to).
    double Rms(int channel, size_t from = 0, size_t to = SIZE_MAX) const
    {
        const std::vector<float>& out = m_hosts.at(0)->Output(channel);
        to = std::min(to, out.size());
        if (to <= from)
            return 0.0;
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += static_cast<double>(out[i]) * out[i];
        return std::sqrt(sum / static_cast<double>(to - from));
    }

    bool AllFinite(int channel) const
    {
        for (float v : m_hosts.at(0)->Output(channel))
            if (!std::isfinite(v))
                return false;
        return true;
    }

    // The first frame whose magnitude is above the floor, or -1.
    static long FirstSound(const std::vector<float>& out, float floor = 1e-6f)
    {
        for (size_t i = 0; i < out.size(); ++i)
            if (std::fabs(out[i]) > floor)
                return static_cast<long>(i);
        return -1;
    }

    // The first frame that reaches a tenth of the run's peak: the hit's onset,
    // whatever the exact shape of its first samples. -1 for silence.
    static long Onset(const std::vector<float>& out)
    {
        float peak = 0.0f;
        for (float v : out)
            peak = std::max(peak, std::fabs(v));
        if (peak <= 0.0f)
            return -1;
        return FirstSound(out, 0.1f * peak);
    }

public:
    // The same noise from run to run: every voice's random sources on fixed seeds.
    static void FixSeeds(Kriel* kriel)
    {
        for (unsigned v = 0; v < VoiceManager::kNumberOfVoices; ++v) {
            Voice* voice = kriel->GetTheVoiceManager()->GetVoice(v);
            voice->GetOscillator().SetRandomSeed(v + 1);
            voice->GetNoise().SetRandomSeed(v + 1000);
            voice->GetSampleAndHold().SetRandomSeed(v + 2000);
            voice->GetRandomiser().SetFixedSeed(v + 3000);
        }
    }

protected:

    // Steps every `every` steps of engine's pattern, on.
    static void SetSteps(Kriel* kriel, unsigned engine, unsigned pattern, unsigned every)
    {
        for (unsigned s = 0; s < 16; s += every)
            if (Step* step = kriel->GetStep(s, pattern, engine))
                step->SetStepOn();
    }

    static TestHost::MidiEvent Midi(int64_t frame, unsigned char status, unsigned char data1, unsigned char data2)
    {
        return TestHost::Midi(frame, status, data1, data2);
    }
};

} // namespace brontel::test
