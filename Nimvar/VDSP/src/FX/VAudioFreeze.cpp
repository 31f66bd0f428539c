/*
 * Records the input into a loop a whole number of beats long and, once the gate opens, plays
 * grains from that loop in place of the input. ProcessBuffer handles the gate, loop length, grain
 * length and clearing once per block, then records, picks grains, crossfades and mixes sample by
 * sample. A gate edge only arms the freeze through m_pending; playback starts when the song
 * position allows it. The recorder and the two read heads share m_loop, and InitializeSongInfo
 * must size it before any block is processed.
 */
#include "VDSP/FX/VAudioFreeze.h"

#include "VDSP/DSPTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VDSP {

namespace {

// Loop samples zeroed per block after a reset, at least: two seconds at
// 192 kHz are clear after 128 blocks.
constexpr int32_t kClearStretch = 4096;

// fmax and fmin pass over a NaN, so a NaN x comes out as lo. The integer casts of clamped values
// below rely on that.
inline float Clamp(float x, float lo, float hi)
{
    return std::fmin(std::fmax(x, lo), hi);
}

// Positions already inside the loop are kept as they are: re-wrapping them
// every frame would round them down a little each time (the audio thread
// rounds toward negative infinity) and make a held position creep.
inline float Wrap(float p, float length, float invLength)
{
    if (p >= 0.0f && p < length)
        return p;
    // Keeps the fraction of a turn, for negative positions too: -1 in a loop of 1000 gives q =
    // -0.001, a fraction of 0.999, and so 999.
    const float q = p * invLength;
    const float w = (q - std::floor(q)) * length;
    // A product that rounds up to the length itself, or a NaN, becomes 0, so the result always
    // lies inside a non-empty loop.
    return w >= 0.0f && w < length ? w : 0.0f;
}

} // namespace

V_DEFINE_CLASS(VAudioFreeze, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VAudioFreeze)

VAudioFreeze::VAudioFreeze(VClass* pClass)
    : VDSPNode(pClass != nullptr ? pClass : TheClass()), m_timeConvert(new VConvertTimeBeat())
{
    RegisterOwnedConvert(m_timeConvert);
}

VAudioFreeze::~VAudioFreeze()
{
    m_timeConvert->Release();
}

VAudioFreeze* VAudioFreeze::New()
{
    VAudioFreeze* node = new VAudioFreeze();
    node->InitializePorts();
    return node;
}

VAudioFreeze* VAudioFreeze::Copy() const
{
    // New gives the copy its own ports and its own converter, and the assignment then covers only
    // the base class's state.
    VAudioFreeze* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VAudioFreeze::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VAudioFreeze::InitializePorts()
{
    VDSPNode::InitializePorts();
    AddPort(0, new VDSPPortControlIn("Gate", 0.0f, 0.0f, 1.0f, sc_switch), true);
    AddPort(1, new VDSPPortControlIn("LoopLength", 4.0f, 1.0f, 16.0f, sc_int), true);
    AddPort(2, new VDSPPortControlIn("GrainLength", 0.0f, -8.0f, 2.0f, m_timeConvert), true);
    AddPort(3, new VDSPPortControlIn("Sync", 1.0f, 0.0f, 2.0f, VConvertTimeBeat::ConvertMode::Get()), true);
    AddPort(4, new VDSPPortControlIn("Smooth", 0.1f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(5, new VDSPPortControlIn("Scratch", 1.0f, -1.0f, 1.0f, sc_double), true);
    AddPort(6, new VDSPPortControlIn("Speed", 0.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(7, new VDSPPortControlIn("JumpManual", 0.0f, 0.0f, 16.0f, sc_int), true);
    AddPort(8, new VDSPPortControlIn("JumpRand", 0.0f, 0.0f, 16.0f, sc_int), true);
    AddPort(9, new VDSPPortControlIn("WetMix", 1.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(0, new VDSPPortAudioIn("In"), true);
    AddPort(0, new VDSPPortAudioOut("Out"), true);
}

void VAudioFreeze::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VAudioFreeze::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VAudioFreeze::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VAudioFreeze::GetDescriptorString()
{
    return kDescriptor;
}

float VAudioFreeze::GrainSeconds(float v, float sync, float secondsPerBeat)
{
    const int m = static_cast<int>(Clamp(sync, 0.0f, 1.0f) + 0.5f);
    if (m == 0) {
        if (std::fabs(v) < 8.0f)
            return FastPow2(v - 1.0f);
        return v >= 8.0f ? 1e10f : 1e-10f;
    }
    const float x = -v;
    float beats;
    if (std::fabs(x) < 8.0f) {
        const float n = std::round(x);
        const float t = std::round(3.0f * (x - n));
        beats = std::pow(2.0f, -0.4150375f * t - n);
    } else {
        beats = x <= -8.0f ? 1e10f : 1e-10f;
    }
    return beats * secondsPerBeat;
}

// ---------------------------------------------------------------------------
// VAudioFreeze::Voice

VAudioFreeze::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VAudioFreeze>(node, index),
      m_cleared(0),
      m_maxSpan(0.0f),
      m_gateWasOn(false),
      m_pending(false),
      m_crossfading(false),
      m_recording(true),
      m_recordIndex(0),
      m_recorded(0),
      m_length(1.0f),
      m_lengthInt(0),
      m_invLength(1.0f),
      m_gateOnPosition(0.0),
      m_prevInput(0.0f),
      m_fade(0.0f),
      m_fadeLength(0.0f),
      m_fadeIncrement(1.0f),
      m_grainStart(0.0f),
      m_read(0.0f),
      m_prevRead(0.0f),
      m_elapsed(0.0f),
      m_prevElapsed(0.0f),
      m_bypass(1.0f),
      m_dry(1.0f),
      m_wet(0.0f)
{
    m_rand.seed();
}

VAudioFreeze::Voice::~Voice() = default;

void VAudioFreeze::Voice::SetRandomSeed(uint32_t seed)
{
    m_rand.SetFixedSeed(seed);
}

// Advances a linear congruential generator, whose 32-bit overflow is intended, and puts its top 23
// bits in the mantissa of a float from 2 up to 4. Subtracting 3 gives an even spread over -1 to
// just below 1 without a division.
float VAudioFreeze::Voice::Draw()
{
    m_rand.m_state = m_rand.m_state * 196314163u + 907633515u;
    const uint32_t bits = (m_rand.m_state >> 9) | 0x40000000u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f - 3.0f;
}

void VAudioFreeze::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
    m_maxSpan = 2.0f * songInfo->m_sampleRate;
    m_loop.Resize(static_cast<float>(static_cast<int32_t>(m_maxSpan + 0.5f)));
    // Resize keeps old samples when the size is unchanged, so the gradual clearing has to start
    // over here as well.
    m_cleared = 0;
}

void VAudioFreeze::Voice::Reset()
{
    VDSPVoice::Reset();
    // Zeroing two seconds of loop would take longer than a block at high
    // rates: it only counts as silent, and the blocks zero it as they go.
    m_cleared = 0;
    m_gateWasOn = false;
    m_pending = false;
    m_crossfading = false;
    m_recording = true;
    m_gateOnPosition = 0.0;
    m_prevInput = 0.0f;
    m_bypass = 1.0f;
    m_dry = 1.0f;
    m_wet = 0.0f;
    m_recordIndex = 0;
    m_recorded = 0;
    m_lengthInt = 0;
    m_fade = 0.0f;
    m_fadeLength = 0.0f;
    m_grainStart = 0.0f;
    m_read = m_prevRead = 0.0f;
    m_elapsed = m_prevElapsed = 0.0f;
    m_fadeIncrement = 1.0f;
    m_length = 1.0f;
    m_invLength = 1.0f;
}

// Beats are rounded to a whole number of at least 1, and the length is capped by the buffer. At 48
// kHz and 0.5 s per beat, 4 beats are 96000 samples, while 16 would be 384000 and are cut to the
// buffer's 131072. m_length serves the readers and the rounded m_lengthInt the recorder.
void VAudioFreeze::Voice::UpdateLoopLength(const SongInfo* songInfo, float loopBeats)
{
    const float beats = std::fmax(static_cast<float>(static_cast<int32_t>(Clamp(loopBeats, 0.0f, 1e6f) + 0.5f)), 1.0f);
    m_length = std::fmin(songInfo->m_sampleRate * songInfo->m_secondsPerBeat * beats, m_loop.m_sizeFloat);
    m_lengthInt = static_cast<int32_t>(m_length + 0.5f);
}

void VAudioFreeze::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const int frames = songInfo->m_oversampledBlockLength;
    if (frames <= 0 || m_loop.m_buffer == nullptr)
        return;
    const float rate = songInfo->m_sampleRate;
    const float gate = ControlIn(0);
    const float loopBeats = ControlIn(1);
    const float grain = ControlIn(2);
    const float sync = ControlIn(3);
    const float smooth = ControlIn(4);
    const float scratch = ControlIn(5);
    const float speed = ControlIn(6);
    const float jumpManual = ControlIn(7);
    const float jumpRand = ControlIn(8);
    const float wetMix = Clamp(ControlIn(9), 0.0f, 1.0f);

    const float g = Clamp(GrainSeconds(grain, sync, songInfo->m_secondsPerBeat) * rate, 2.0f, 2.0f * rate);
    // The fade is never longer than the grain. With Scratch within -1..1 a grain's elapsed count
    // gains at most 1 per frame, so a fade can finish before the next grain begins.
    const float j = Clamp(smooth, 0.0f, 1.0f) * g;
    if (j != m_fadeLength) {
        m_fadeLength = j;
        // A fade of practically no length gets an increment of 1, which completes it on its first
        // frame and avoids dividing by zero.
        m_fadeIncrement = std::fabs(j) < 1e-6f ? 1.0f : 1.0f / j;
    }

    const double k = 4.0 * songInfo->m_songPhase;
    const bool gateOn = gate >= 0.5f;
    // The loop length is taken at the edge and then left alone while the gate stays on, so turning
    // LoopLength does not disturb a running freeze.
    if (gateOn && !m_gateWasOn) {
        m_gateOnPosition = k;
        m_pending = true;
        m_recording = true;
        UpdateLoopLength(songInfo, loopBeats);
    } else if (!gateOn) {
        m_bypass = 1.0f;
        m_recording = true;
        UpdateLoopLength(songInfo, loopBeats);
    }
    m_gateWasOn = gateOn;

    bool ready = true;
    const double l = m_gateOnPosition;
    // A gate less than 0.1 past a whole k starts at once; a later one waits for the next whole k.
    // A gate at 3.05 starts immediately, while one at 3.4 waits until k reaches 4, where floor(k)
    // passes it and this test no longer holds it back.
    if (l - std::floor(k) >= 0.1)
        ready = (k - std::floor(l)) > 1.0;
    if (m_pending && ready) {
        m_bypass = 0.0f;
        m_pending = false;
        m_recorded = 0;
        m_invLength = m_length < 1.0f ? 1.0f : 1.0f / m_length;
        // One behind the last recorded index, so on the first frame the four-point read reaches no
        // further than the sample just stored. An index of 0 gives -1, which Wrap brings to the
        // loop's end.
        m_grainStart = m_read = m_prevRead = static_cast<float>(m_recordIndex - 1);
        m_elapsed = m_prevElapsed = 0.0f;
    }

    // A one-pole coefficient of about 10 Hz for the mix gains, 0.0013 at 48 kHz, so switching the
    // freeze in or out does not click.
    const float a = std::fmin(20.0f * 3.14159265f / rate, 1.0f);
    // Adding and removing 1e-8 rounds a far smaller remainder to zero, so decaying gains do not
    // linger as denormals.
    m_dry = (m_dry + 1e-8f) - 1e-8f;
    m_wet = (m_wet + 1e-8f) - 1e-8f;
    const float absScratch = std::fabs(scratch);
    const float length = m_length;
    const float invLength = m_invLength;

    // Zero a stretch more of the old loop, always ahead of what this block
    // records; reads beyond the stretch hear silence until it gets there.
    const int32_t cleared = m_cleared;
    if (cleared < m_loop.m_size) {
        // The recorder advances before it stores, so its highest index in this block is
        // m_recordIndex + frames, and one more sample must be covered. Later stretches start
        // beyond it and cannot wipe new audio.
        const int32_t want = std::min(m_loop.m_size, std::max(cleared + kClearStretch, m_recordIndex + frames + 1));
        std::memset(m_loop.m_buffer + cleared, 0, static_cast<size_t>(want - cleared) * sizeof(float));
        m_cleared = want;
    }
    const int32_t limit = m_cleared;
    const bool clearing = limit < m_loop.m_size;
    auto read = [this, limit, clearing](float position) {
        return clearing ? ReadLagrange4Below(m_loop, position, limit) : ReadLagrange4(m_loop, position);
    };

    const float* in = m_audioIn[0];
    float* out = m_audioOut[0];
    for (int i = 0; i < frames; ++i) {
        const float x = in[i];
        if (++m_recordIndex >= m_lengthInt)
            m_recordIndex = 0;
        if (m_recording) {
            m_loop[m_recordIndex] = x;
            // The sample is stored before the count is tested, so the frame that ends recording is
            // still written.
            if (m_gateWasOn && ++m_recorded > m_lengthInt)
                m_recording = false;
        }
        // Elapsed grows with |Scratch|, so the grain length is measured in loop samples, and a
        // Scratch of 0 holds the position without starting new grains.
        if (m_elapsed > g) {
            m_crossfading = true;
            m_fade = 0.0f;
            m_prevElapsed = m_elapsed;
            m_elapsed = 0.0f;
            m_prevRead = m_read;
            const float r = Draw();
            // Whole grains to jump from the grain start: JumpManual 4 and JumpRand 2 with r = 0.9
            // give 5.4, cut to 5, and with r = -0.9 give 3.6, cut to 3.
            const float jump =
                static_cast<float>(static_cast<int32_t>(Clamp(jumpManual + 0.5f + 0.5f * r * jumpRand, -1e6f, 1e6f)));
            m_read = jump * g + m_grainStart;
        }
        m_read = Wrap(m_read, length, invLength);
        m_prevRead = Wrap(m_prevRead, length, invLength);
        // Keeps a held freeze's grain start in range, so Speed never loses precision.
        m_grainStart = Wrap(m_grainStart, length, invLength);
        float y;
        if (m_crossfading) {
            m_fade += m_fadeIncrement;
            if (m_fade >= 1.0f) {
                m_crossfading = false;
                y = read(m_read);
            } else {
                y = (1.0f - m_fade) * read(m_prevRead) + m_fade * read(m_read);
            }
        } else {
            y = read(m_read);
        }
        const float w = (1.0f - m_bypass) * wetMix;
        m_wet += (w - m_wet) * a;
        m_dry += (1.0f - w - m_dry) * a;
        out[i] = m_wet * y + m_dry * m_prevInput;
        m_prevInput = x;
        // Speed moves only the point where later grains begin. The current grain moves by Scratch,
        // and the fading one moves with it so that it keeps its pitch.
        m_grainStart += speed;
        m_read += scratch;
        m_prevRead += scratch;
        m_elapsed += absScratch;
        m_prevElapsed += absScratch;
    }
}

} // namespace VDSP
