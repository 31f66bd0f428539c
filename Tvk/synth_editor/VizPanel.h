#pragma once
// The small display on the synth page that pictures one block of the
// current drum's voice: oscillator, partials, noise, distortions, filter,
// sample and hold, the LFOs, envelopes, note repeats or the mix. It follows
// the drum's base values, or the values a sounding voice last used, and is
// redrawn from the GUI timer only when what it shows has changed.

#include "editor/EditorDelegateUser.h"
#include "model/Engine.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VColour.h"

#include <vector>

class VizPanel : public VCtrl::CtrlPanel, public EditorDelegateUser, public VCtrl::CAutoTimerCallback
{
    V_DECLARE_CLASS(VizPanel)
public:
    enum EVizTargets : int32_t {
        e_oscillator = 0,
        e_harmonics = 1,
        e_noise = 2,
        e_preDistortion = 3,
        e_filter = 4,
        e_postDistortion = 5,
        e_sampleAndHold = 6,
        e_lfo1 = 7,
        e_lfo2 = 8,
        e_globalLFO1 = 9,
        e_globalLFO2 = 10,
        e_fastEnvelope = 11,
        e_slowEnvelope = 12,
        e_ampEnvelope = 13,
        e_inputTransformer = 14,
        e_output = 15,
        e_mixer = 16,
        e_none = 17
    };
    static constexpr int kNumberOfTargets = 18;

    explicit VizPanel(VClass* pClass = nullptr);
    ~VizPanel() override;
    static VizPanel* New() { return new VizPanel(); }

    bool Init(int id, const SRect& rect, VCtrl::Ctrl* parent, VCtrl::ICtrlListener* listener) override;
    using CtrlPanel::SetRect;
    void SetRect(int x, int y, int width, int height) override;
    using CtrlPanel::Draw;
    void Draw(VCtrl::IGraphicsContext& context) override;
    void ATC_Tick() override;

    void SetVizTarget(EVizTargets target);
    void LockToVizTarget(EVizTargets target);
    void Unlock() { m_locked = false; }
    bool IsLocked() const { return m_locked; }
    EVizTargets GetVizTarget() const { return m_target; }
    bool HasTargetChanged() const { return m_targetChanged; }
    const char* GetLockTargetAsString() const;

    // The plot of curve values over the panel's width (exposed for tests).
    void PlotYPositions(VCtrl::IGraphicsContext& context);
    std::vector<float>& Curve() { return m_curve; }
    const float* Snapshot() const { return m_parameters; }
    size_t BufferWidth() const { return m_xs.size(); }

    const SColour& CurveColour() const { return m_curveColour; }
    const SColour& HighlightColour() const { return m_highlightColour; }

private:
    // Takes a new snapshot; true when the picture must be redrawn.
    bool GetEngineParameters();
    Engine* CurrentEngine() const;
    // Sizes the buffers that follow the width; storage kept when it fits.
    void SizeBuffers(int width);
    int DrawWidth() const;
    void DrawHarmonics(VCtrl::IGraphicsContext& context, int width, int height);
    void DrawNoise(VCtrl::IGraphicsContext& context, int width, int height);
    void DrawResponse(VCtrl::IGraphicsContext& context, int width, int height, bool stateVariable, float cutoff,
                      float resonance, float mode);
    void DrawGlobalLFO(VCtrl::IGraphicsContext& context, unsigned lfo, int width, int height);
    void DrawRepeats(VCtrl::IGraphicsContext& context, int width, int height);
    void FillMix(int width);
    void FillOscillator(std::vector<float>& out, int width) const;
    float* ResponseRow(int row) { return m_response.data() + static_cast<size_t>(row) * m_xs.size(); }

    SColour m_curveColour{129, 189, 226, 255};
    SColour m_highlightColour{200, 230, 240, 255};
    EVizTargets m_target = e_oscillator;
    bool m_locked = false;
    // Two rows of the width: positions and levels; row 1 is drawn.
    std::vector<float> m_response;
    std::vector<float> m_curve;
    std::vector<float> m_xs;
    std::vector<float> m_ys;
    float m_parameters[Engine::kNumberOfEngineParameters] = {};
    float m_previous[Engine::kNumberOfEngineParameters] = {};
    float m_transformer[2] = {};
    bool m_targetChanged = false;
};
