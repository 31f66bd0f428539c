/*
 * Draws a small picture of one part of the current engine, chosen as the target. A timer tick
 * copies the engine's parameters into m_parameters, compares the slots that matter for the target
 * and invalidates the panel only if the picture could differ. Draw then works mainly from that
 * copy: most targets fill m_curve with values from 0 to 1, which PlotYPositions stretches over the
 * pixel columns, while others draw bars, lines or filter responses themselves. The column buffers
 * are sized in Init and SetRect, before drawing needs them.
 */
#include "synth_editor/VizPanel.h"

#include "core/IEditorDelegate.h"
#include "model/LFOSettings.h"
#include "model/voice/AHDREnvelope.h"
#include "model/voice/Distortion.h"
#include "model/voice/DrumOscillator.h"
#include "model/voice/InputTransformer.h"
#include "model/voice/LFO.h"
#include "model/voice/NoiseOscillator.h"
#include "model/voice/Oscillator.h"
#include "model/voice/SH101Filter.h"
#include "model/voice/SampleAndHold.h"
#include "model/voice/StateVariableFilter.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/IGraphicsContext.h"

#include "VDSP/SongInfo.h"

#include "VFoundation/VMethodGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

V_DEFINE_CLASS_NAMED(VizPanel, VCtrl::CtrlPanel, "VizPanel")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VizPanel)

namespace {

using VCtrl::eLineSolid;

// Per target: the parameter range compared on the tick ({-1, -1}: always
// redrawn, {-2, -2}: never, the transformer's own pair for its target).
struct Range
{
    // Both ends are inclusive indices into the parameter array, so {36, 39} covers four values.
    int first;
    int last;
};
constexpr Range kAlways{-1, -1};
constexpr Range kNever{-2, -2};
// Indexed by target, like kLockTexts, so both tables have to follow the order of EVizTargets. A
// slot that a drawing starts to use must also lie in its range here, or changing it will not cause
// a redraw.
const Range kRanges[VizPanel::kNumberOfTargets] = {
    {5, 13}, {0, 10}, kAlways, {19, 20}, {23, 26}, {28, 29}, kAlways, {44, 46}, {48, 50},
    kAlways, kAlways, {36, 39}, {40, 43}, {32, 35}, kNever, kNever, kAlways, kNever};

const char* const kLockTexts[VizPanel::kNumberOfTargets] = {
    "Currently locked to oscillator",    "Currently locked to harmonics",     "Currently locked to noise",
    "Currently locked to pre-distortion", "Currently locked to filter",       "Currently locked to post-distortion",
    "Currently locked to sample and hold", "Currently locked to LFO 1",       "Currently locked to LFO 2",
    "Currently locked to global LFO 1",  "Currently locked to global LFO 2",  "Currently locked to fast envelope",
    "Currently locked to slow envelope", "Currently locked to amp envelope",  "Currently locked to input transformer",
    "Currently locked to output",        "Currently locked to mixer",         "Currently unlocked"};
const char* const kUnlocked = "Currently unlocked";

// Makes any enum value fit as a table index by turning one out of range into e_none.
int Target(VizPanel::EVizTargets target)
{
    return target >= 0 && target < VizPanel::kNumberOfTargets ? static_cast<int>(target) : VizPanel::e_none;
}

} // namespace

VizPanel::VizPanel(VClass* pClass) : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    VCtrl::CStaticTimer::RegisterCallback(this);
    V_GUARD_END("VizPanel")
}

// The timer holds a pointer to this panel, so without this call it would tick a destroyed object.
VizPanel::~VizPanel()
{
    VCtrl::CStaticTimer::UnregisterCallback(this);
}

// The buffers are sized after the base class has taken the rectangle, since Width() is only
// meaningful from then on.
bool VizPanel::Init(int id, const SRect& rect, VCtrl::Ctrl* parent, VCtrl::ICtrlListener* listener)
{
    V_GUARD_BEGIN
    CtrlPanel::Init(id, rect, parent, listener);
    SizeBuffers(Width());
    V_GUARD_END("Init")
    return true;
}

void VizPanel::SetRect(int x, int y, int width, int height)
{
    CtrlPanel::SetRect(x, y, width, height);
    // A wider panel draws over more pixels: the buffers follow its width here,
    // never while drawing.
    SizeBuffers(Width());
}

// Gives each pixel column one x, one y and two response values: a width of 200 makes 200, 200 and
// 400 floats. A negative width counts as 0.
void VizPanel::SizeBuffers(int width)
{
    const size_t columns = static_cast<size_t>(std::max(width, 0));
    // A move or a change of height alone keeps the buffers, so nothing is allocated or cleared for
    // it.
    if (m_xs.size() == columns && m_response.size() == 2 * columns)
        return;
    m_response.assign(2 * columns, 0.0f);
    m_ys.assign(columns, 0.0f);
    m_xs.resize(columns);
    for (size_t i = 0; i < columns; ++i)
        m_xs[i] = static_cast<float>(i);
}

int VizPanel::DrawWidth() const
{
    // The buffers follow the width; a width set behind SetRect's back draws
    // only the columns they hold.
    return std::min(Width(), static_cast<int>(m_xs.size()));
}

Engine* VizPanel::CurrentEngine() const
{
    return m_pDelegate != nullptr ? m_pDelegate->GetEngineUI(m_pDelegate->GetCurrentEngineIndex()) : nullptr;
}

// Ignored while locked. The picture does not change at once: the flag makes the next tick redraw
// even if no parameter has moved.
void VizPanel::SetVizTarget(EVizTargets target)
{
    if (m_locked)
        return;
    // The flag is only ever raised here, so setting the same target again before the tick does not
    // cancel a pending redraw.
    if (target != m_target)
        m_targetChanged = true;
    m_target = target;
}

// The lock is lifted first because SetVizTarget refuses a locked panel; this is how one lock can
// replace another.
void VizPanel::LockToVizTarget(EVizTargets target)
{
    m_locked = false;
    SetVizTarget(target);
    m_locked = true;
}

const char* VizPanel::GetLockTargetAsString() const
{
    return m_locked ? kLockTexts[Target(m_target)] : kUnlocked;
}

// Refreshes the parameter copy and returns whether the current target needs redrawing. It also
// uses up the target-changed flag, so calling it outside the tick could swallow a redraw.
bool VizPanel::GetEngineParameters()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return false;
    // The old values have to be saved before the new ones overwrite them. If no engine is found,
    // both arrays end up equal and a compared range reports no change.
    std::memcpy(m_previous, m_parameters, sizeof m_parameters);
    const int current = m_pDelegate->GetCurrentEngineIndex();
    if (Engine* engine = m_pDelegate->GetEngineUI(current)) {
        // With a voice playing, the values come from the engine's running state, so the picture
        // can follow modulation; otherwise it shows the parameters' actual settings.
        if (m_pDelegate->IsVoicePlayingOnEngine(current))
            engine->GetEngineState().GetVisualizerParameters(m_parameters);
        else
            engine->GetAllActualParameters(m_parameters);
    }
    // Tested after the copy, so that a newly chosen target is drawn from fresh values.
    if (m_targetChanged) {
        m_targetChanged = false;
        return true;
    }
    const Range range = kRanges[Target(m_target)];
    // This test must come before the one for negative values, because -1 is negative too and would
    // otherwise count as never.
    if (range.first == kAlways.first)
        return true;
    if (range.first < 0)
        return false;
    // Compares bytes with no threshold, so the smallest change counts. The + 1 includes the last
    // slot: {36, 39} compares 4 floats, 16 bytes.
    return std::memcmp(m_parameters + range.first, m_previous + range.first,
                       sizeof(float) * static_cast<size_t>(range.last - range.first + 1)) != 0;
    V_GUARD_END("GetEngineParameters")
    return false;
}

// Only the default branch refreshes m_parameters. The global LFOs and the input transformer can do
// without it, as their drawings read from the delegate or the engine directly.
void VizPanel::ATC_Tick()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    bool redraw = false;
    switch (m_target) {
    case e_globalLFO1:
    case e_globalLFO2:
        // The position marker can move with no parameter changing, so these two targets are
        // redrawn on each tick.
        redraw = true;
        break;
    case e_inputTransformer:
        // GetEngineParameters is not called for this target, so the flag has to be cleared here.
        if (m_targetChanged) {
            m_targetChanged = false;
            redraw = true;
        } else if (const Engine* engine = CurrentEngine()) {
            const float count = engine->GetTransformerCount();
            const float rate = engine->GetTransformerRate();
            redraw = std::fabs(count - m_transformer[0]) >= Engine::kModulationThreshold ||
                     std::fabs(rate - m_transformer[1]) >= Engine::kModulationThreshold;
            m_transformer[0] = count;
            m_transformer[1] = rate;
        }
        break;
    default:
        redraw = GetEngineParameters();
        break;
    }
    if (redraw)
        Invalidate();
    V_GUARD_END("ATC_Tick")
}

// Turns m_curve, of whatever length, into one y per pixel column and draws it in m_curveColour. An
// empty curve draws nothing, which Draw relies on for targets that have no curve.
void VizPanel::PlotYPositions(VCtrl::IGraphicsContext& context)
{
    V_GUARD_BEGIN
    const int width = DrawWidth();
    const int n = static_cast<int>(m_curve.size());
    if (n == 0 || width <= 0)
        return;
    // Leaves two pixels free at top and bottom for the thick line. At height 104 the scale is 100,
    // so 1 lands on y 2, 0 on y 102 and 0.25 on y 77.
    const float scale = static_cast<float>(Height() - 4);
    const auto y = [scale](float v) { return scale * (1.0f - v) + 2.0f; };
    if (n < width) {
        // Fewer values than columns: each value is held for a run of pixels. With 30 values on 100
        // columns the run is 3, which fills 90 columns and leaves 10 for the last value.
        const int run = width / n;
        int pixel = 0;
        for (int i = 0; i < n && pixel < width; ++i)
            for (int k = 0; k < run && pixel < width; ++k)
                m_ys[static_cast<size_t>(pixel++)] = y(m_curve[static_cast<size_t>(i)]);
        // The pixels the runs leave over take the last value.
        while (pixel < width)
            m_ys[static_cast<size_t>(pixel++)] = y(m_curve.back());
    } else {
        // At least as many values as columns: every step-th value is taken. With 250 values on 100
        // columns the step is 2 and the last index read is 198; the rounding down keeps the index
        // below n.
        const int step = n / width;
        for (int i = 0; i < width; ++i)
            m_ys[static_cast<size_t>(i)] = y(m_curve[static_cast<size_t>(i * step)]);
    }
    context.DrawAAPolyLineFloat(m_xs.data(), m_ys.data(), width, m_curveColour, eLineSolid, 3.0f);
    V_GUARD_END("PlotYPositions")
}

// Shared by the oscillator and mixer targets, so both show the same waveform for the same
// parameters.
void VizPanel::FillOscillator(std::vector<float>& out, int width) const
{
    const float* p = m_parameters;
    Oscillator::GetDisplayVisualization(p[Engine::e_asymmetry], p[Engine::e_pwm], p[Engine::e_sync],
                                        p[Engine::e_oscLevel], p[Engine::e_subOscLevel], p[Engine::e_subOscOctave],
                                        out, width);
}

// Works from the last tick's parameters for most targets. Branches that do their own plotting
// clear the plot flag, as the curve they leave behind would otherwise be drawn once more.
void VizPanel::Draw(VCtrl::IGraphicsContext& context)
{
    V_GUARD_BEGIN
    const int width = DrawWidth();
    const int height = Height();
    context.SaveState();
    context.SetClipRect(0, 0, width, height);
    // A branch that adds no values, such as the harmonics or an LFO without an engine, must not
    // show the previous target's curve.
    m_curve.clear();
    const float* p = m_parameters;
    bool plot = true;
    switch (m_target) {
    case e_oscillator:
        FillOscillator(m_curve, width);
        break;
    case e_harmonics:
        DrawHarmonics(context, width, height);
        break;
    case e_noise:
        DrawNoise(context, width, height);
        plot = false;
        break;
    case e_preDistortion:
        Distortion::GetDisplayVisualization(p[Engine::e_pfDrive], p[Engine::e_pfDriveMode], m_curve);
        break;
    case e_filter:
        // The filter type is a float used as a switch: from 0.5 up the state variable model is
        // drawn, below that the SH101 one.
        DrawResponse(context, width, height, p[Engine::e_filterType] >= 0.5f, p[Engine::e_filterCutoff],
                     p[Engine::e_filterRes], p[Engine::e_filterMode]);
        plot = false;
        break;
    case e_postDistortion:
        Distortion::GetDisplayVisualization(p[Engine::e_outputDrive], p[Engine::e_outputDriveMode], m_curve);
        break;
    case e_sampleAndHold:
        SampleAndHold::GetDisplayVisualization(SampleAndHold::ComputeSampleAndHoldRate(p[Engine::e_sandHRate], false, 0.0f),
                                               p[Engine::e_sandHSlew], m_curve);
        break;
    case e_lfo1:
    case e_lfo2: {
        const Engine* engine = CurrentEngine();
        if (engine == nullptr)
            break;
        const bool first = m_target == e_lfo1;
        // The slot after the rate is read as p[rate + 1], so the two must stay neighbours in the
        // parameter enum. The phase is asked of the engine itself and not taken from the copy.
        const int rate = first ? Engine::e_lfo1Rate : Engine::e_lfo2Rate;
        const Engine::EEngineParameters phase = first ? Engine::e_lfo1Phase : Engine::e_lfo2Phase;
        LFO::GetDisplayVisualization(LFO::ComputeLFORate(p[rate], false, 0.0f), p[rate + 1],
                                     engine->GetEngineParameter(phase, ModulationSources::e_actual), m_curve);
        break;
    }
    case e_globalLFO1:
    case e_globalLFO2:
        DrawGlobalLFO(context, m_target == e_globalLFO1 ? 0u : 1u, width, height);
        plot = false;
        break;
    case e_fastEnvelope:
        // These are the slots listed for the envelopes in kRanges; the indices in both places have
        // to change together.
        AHDREnvelope::GetDisplayVisualization(p[36], p[37], p[38], p[39], 0.05f, m_curve, width);
        break;
    case e_slowEnvelope:
        AHDREnvelope::GetDisplayVisualization(p[40], p[41], p[42], p[43], 0.5f, m_curve, width);
        break;
    case e_ampEnvelope:
        AHDREnvelope::GetDisplayVisualization(p[32], p[33], p[34], p[35], 1.0f, m_curve, width);
        break;
    case e_inputTransformer:
        DrawRepeats(context, width, height);
        plot = false;
        break;
    case e_mixer:
        FillMix(width);
        break;
    default:
        break;
    }
    if (plot)
        PlotYPositions(context);
    context.RestoreState();
    V_GUARD_END("Draw")
}

// Draws eight bars whose height is the gain and whose width follows the stretch. m_curve is left
// empty, so the plot that follows in Draw adds nothing.
void VizPanel::DrawHarmonics(VCtrl::IGraphicsContext& context, int width, int height)
{
    const float* p = m_parameters;
    // Rounds a peak from 0 to 1 to the nearest bar from 0 to 7: 0.5 gives 3.5 + 0.5 = 4.
    const int emphasised = static_cast<int>(p[Engine::e_peak] * 7.0f + 0.5f);
    float gains[8] = {};
    const VDSP::SongInfo* song = m_pDelegate != nullptr ? m_pDelegate->GetSongInfo() : nullptr;
    // Falls back to 44100 when there is no song info or its rate is not positive, which also keeps
    // the division below away from zero.
    const float rate = song != nullptr && song->m_sampleRate > 0.0f ? song->m_sampleRate : 44100.0f;
    // The logarithm of one half spread over the sample rate is a per-sample step that, added up
    // over one second, halves a level.
    DrumOscillator::GetGainSpacing(p[Engine::e_peak], p[Engine::e_rollOff], p[Engine::e_tilt],
                                   std::log(0.5f) / rate, 0.0f, gains);
    const int spacing = static_cast<int>(static_cast<float>(width - 10) * 0.125f);
    const float stretch = p[Engine::e_stretch];
    const float decay = p[Engine::e_tilt];
    SColour fillHighlight = m_highlightColour;
    fillHighlight.iSetAlpha(135);
    SColour fillCurve = m_curveColour;
    fillCurve.iSetAlpha(90);
    for (int i = 0; i < 8; ++i) {
        const int left = static_cast<int>(static_cast<float>(i * spacing) * stretch + 8.0f);
        // The right edge uses the formula of the next bar's left edge, so rounding leaves no gaps
        // or overlaps. With a spacing of 25 and a stretch of 0.5, bar 1 runs from 20 to 33 and bar
        // 2 starts at 33.
        const int right = static_cast<int>(static_cast<float>((i + 1) * spacing) * stretch + 8.0f);
        const int bar = right - left;
        // A gain of 1 reaches the top row and 0 the bottom one: at height 101, a gain of 0.25
        // gives 100 - 25 = 75.
        const int top = (height - 1) - static_cast<int>(static_cast<float>(height - 1) * gains[i]);
        const bool chosen = i == emphasised;
        // A bar narrower than two pixels gets no body, only the vertical line below, so a harmonic
        // stays visible when the stretch is near zero.
        if (bar >= 2) {
            if (chosen) {
                context.DrawRectSolid(left, top, bar, height - top, fillHighlight);
            } else {
                // The base narrows with distance from the emphasised bar: 40 pixels wide, 4 bars
                // away and a decay of 0.5 give 40 * 0.75 = 30.
                const int bottomWidth = static_cast<int>(
                    static_cast<float>(bar) * (1.0f - static_cast<float>(std::abs(i - emphasised)) * decay / 8.0f));
                // The top is narrower than the base, here 0.75 * 30 = 22 after rounding down,
                // which slants the right side while the left stays upright.
                const int topWidth = static_cast<int>((2.0f - decay) / 2.0f * static_cast<float>(bottomWidth));
                const int xs[4] = {left, left + topWidth, left + bottomWidth, left};
                const int ys[4] = {top, top, height, height};
                context.DrawPolyLineSolid(xs, ys, 4, fillCurve);
            }
        }
        context.DrawLine(left, height - 1, left, top, chosen ? m_highlightColour : m_curveColour, eLineSolid, 3.0f);
    }
}

// The response of one of the voice's filter models, row 1 drawn as a line.
// Nothing without room for it (before Init).
void VizPanel::DrawResponse(VCtrl::IGraphicsContext& context, int width, int height, bool stateVariable, float cutoff,
                            float resonance, float mode)
{
    if (width <= 0 || m_response.size() < 2 * static_cast<size_t>(width))
        return;
    // Both rows are handed over for the filter model to fill, though only the second is drawn.
    float* rows[2] = {ResponseRow(0), ResponseRow(1)};
    if (stateVariable)
        StateVariableFilter::GetDisplayVisualization(rows, static_cast<unsigned>(width), cutoff, resonance, mode);
    else
        SH101Filter::GetDisplayVisualization(rows, static_cast<unsigned>(width), cutoff, resonance, mode);
    // The same mapping and margins as in PlotYPositions, but with one value per column already, so
    // no stretching is needed.
    const float scale = static_cast<float>(height - 4);
    for (int i = 0; i < width; ++i)
        m_ys[static_cast<size_t>(i)] = (1.0f - rows[1][i]) * scale + 2.0f;
    context.DrawAAPolyLineFloat(m_xs.data(), m_ys.data(), width, m_curveColour, eLineSolid, 3.0f);
}

// Puts three lines on top of each other: the response at full strength, then the noise and its
// mirror image in a fainter colour.
void VizPanel::DrawNoise(VCtrl::IGraphicsContext& context, int width, int height)
{
    const float* p = m_parameters;
    // The noise's colour as a filter response, then its two channels.
    DrawResponse(context, width, height, true, p[Engine::e_noiseColour] * 0.8f, p[Engine::e_noisePeak], 0.4f);
    // PlotYPositions takes its colour from the member, so the member is changed for the two traces
    // and put back at the end; otherwise later pictures would stay faint.
    const SColour saved = m_curveColour;
    m_curveColour.iSetAlpha(80);
    NoiseOscillator::GetDisplayVisualization(p[Engine::e_noiseLevel], p[Engine::e_noiseColour], p[Engine::e_noisePeak],
                                             m_curve);
    // The first trace rewrites m_curve in place, so the second needs its own copy of the raw
    // values.
    const std::vector<float> values = m_curve;
    // Full width gives 0 and both traces centre on 0.5; zero width gives 0.25, which moves them to
    // 0.25 and 0.75.
    const float offset = (1.0f - p[Engine::e_noiseWidth]) * 0.25f;
    for (float& v : m_curve)
        v = (v + 1.0f) * 0.5f - offset;
    PlotYPositions(context);
    m_curve.clear();
    for (float c : values)
        m_curve.push_back(-0.5f * c + offset + 0.5f);
    PlotYPositions(context);
    m_curveColour = saved;
}

// Adds the oscillator and noise pictures point by point into m_curve, which Draw has emptied and
// plots afterwards.
void VizPanel::FillMix(int width)
{
    const float* p = m_parameters;
    std::vector<float> oscillator;
    std::vector<float> noise;
    FillOscillator(oscillator, width);
    NoiseOscillator::GetDisplayVisualization(p[Engine::e_noiseLevel], p[Engine::e_noiseColour], p[Engine::e_noisePeak],
                                             noise);
    // The two curves may differ in length, so the sum stops at the end of the shorter one.
    const size_t count = std::min(oscillator.size(), noise.size());
    // The result is held between 0 and 1 to stay inside the panel: 0.8 + 0.4 - 0.5 gives 0.7,
    // while 0.3 + 0.1 - 0.5 falls below zero and becomes 0.
    for (size_t i = 0; i < count; ++i)
        m_curve.push_back(std::min(1.0f, std::max(0.0f, oscillator[i] + noise[i] - 0.5f)));
}

// Plots the curve twice: once whole, then again in the highlight colour through a two-pixel clip,
// which marks the LFO's position exactly on the line.
void VizPanel::DrawGlobalLFO(VCtrl::IGraphicsContext& context, unsigned lfo, int width, int height)
{
    if (m_pDelegate == nullptr)
        return;
    LFOSettings settings;
    m_pDelegate->GetLFOInfo(lfo, settings);
    // The record's further int is where the LFO stands, 0 to 1.
    const float position = std::min(1.0f, std::max(0.0f, static_cast<float>(settings.m_liExtra)));
    LFO::GetDisplayVisualization(LFO::ComputeLFORate(settings.m_fFrequency, false, 0.0f), settings.m_fShape,
                                 settings.m_fPhase, m_curve);
    PlotYPositions(context);
    if (m_curve.empty() || width <= 0)
        return;
    // Nested inside the state saved by Draw, so that restoring it brings back the clip of the
    // whole panel.
    context.SaveState();
    // Starts one pixel left of the position, so at 0 the clip begins at -1 and only column 0
    // shows.
    context.SetClipRect(static_cast<int>(static_cast<float>(width) * position) - 1, 0, 2, height);
    const SColour saved = m_curveColour;
    m_curveColour = m_highlightColour;
    PlotYPositions(context);
    m_curveColour = saved;
    context.RestoreState();
}

// Draws one upright line for the input and a shorter one for each repeat mark. m_curve is used
// only for its length, which gives the marks their time scale.
void VizPanel::DrawRepeats(VCtrl::IGraphicsContext& context, int width, int height)
{
    const Engine* engine = CurrentEngine();
    if (engine == nullptr)
        return;
    std::vector<int> marks;
    InputTransformer::GetDisplayVisualization(engine->GetTransformerCount(), engine->GetTransformerRate(), m_curve,
                                              marks);
    context.DrawLine(4, 8, 4, height - 4, m_highlightColour, eLineSolid, 3.0f);
    const int n = static_cast<int>(marks.size());
    // The input's own line is already drawn by now, so it shows even with no repeats. An empty
    // curve would mean dividing by zero below.
    if (n < 1 || m_curve.empty())
        return;
    // Each line starts one step lower than the one before. At height 114 with 4 marks the step is
    // 25 and the tops are 33, 58, 83 and 108, the last still above the common foot at 110.
    const int step = (height - 14) / n;
    const float length = static_cast<float>(m_curve.size());
    int lastX = 4;
    int lastTop = 8;
    for (int j = 0; j < n; ++j) {
        // Limited to 1 so that a mark past the end stays inside the margin. Mark 50 in a curve of
        // 200 gives 0.25, and on a width of 208 that is x 54.
        const float at = std::min(static_cast<float>(marks[static_cast<size_t>(j)]) / length, 1.0f);
        const int x = static_cast<int>(static_cast<float>(width - 8) * at + 4.0f);
        const int top = 8 + (j + 1) * step;
        context.DrawLine(x, top, x, height - 4, m_curveColour, eLineSolid, 2.0f);
        lastX = x;
        lastTop = top;
    }
    // A faint dashed line joins the top of the input's line to the top of the last repeat, showing
    // the fall across them.
    SColour dashed = m_highlightColour;
    dashed.iSetAlpha(80);
    context.DrawLine(4, 8, lastX, lastTop, dashed, VCtrl::eLineDashed, 2.0f);
}
