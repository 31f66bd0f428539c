#pragma once
// The tempo controls skins create by class name: the BPM box (drag the
// whole beats or the hundredths, double-click to type), the tap-tempo box
// and a knob that springs back to its centre two seconds after the last
// wheel step. The two timed ones measure with a stop watch that tests
// replace.

#include "editor/EditorDelegateUser.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/Ctrl.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlKnob.h"

#include "VFoundation/VStopWatch.h"

#include <memory>

namespace VCtrl {
class CtrlTextBox;
}

// The time since the last start, as the timed controls read it.
class IEditorStopWatch
{
public:
    virtual ~IEditorStopWatch() {}
    virtual void StartTimer() = 0;
    virtual void StopTimer() = 0;
    virtual bool IsRunning() const = 0;
    virtual double GetElapsedTime() const = 0;
};

// The monotonic clock's stop watch, started when made.
class EditorStopWatch : public IEditorStopWatch
{
public:
    void StartTimer() override { m_watch.StartTimer(); }
    void StopTimer() override { m_watch.StopTimer(); }
    bool IsRunning() const override { return m_watch.IsRunning(); }
    double GetElapsedTime() const override { return m_watch.GetElapsedTime(); }

private:
    VStopWatch m_watch{true};
};

class TempoBox : public VCtrl::Ctrl, public VCtrl::ICtrlListener
{
    V_DECLARE_CLASS(TempoBox)
public:
    static constexpr float kWholeStep = -0.00033333333f;
    static constexpr float kWholeStepFine = -0.0002f;
    static constexpr float kFractionStep = -0.005f;
    static constexpr float kFractionStepFine = -0.0005f;

    explicit TempoBox(VClass* pClass = nullptr);
    ~TempoBox() override;
    static TempoBox* New() { return new TempoBox(); }

    bool Init(int id, const SRect& rect, VCtrl::Ctrl* parent, VCtrl::ICtrlListener* listener) override;
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    using Ctrl::Draw;
    void Draw(VCtrl::IGraphicsContext& context) override;
    // The field editor's commit and loss of focus.
    void ControlEvent(VCtrl::CtrlEvent* event) override;

    // Limited to the instrument's tempo range (not a number: the minimum);
    // no event is sent.
    void SetTempo(float tempo);
    float GetTempo() const { return m_fTempo; }

    VCtrl::CtrlTextBox* GetFieldEditor() const { return m_pFieldEditor; }
    const SRect& GetWholeZone() const { return m_wholeZone; }
    const SRect& GetFractionZone() const { return m_fractionZone; }
    bool IsDragging() const { return m_bDragging; }

private:
    static float Limited(float tempo);
    void UpdateZones();
    void SendValueChanged(int modifiers);
    void HideFieldEditor();

    float m_fTempo = 120.0f;
    VCtrl::CtrlTextBox* m_pFieldEditor = nullptr;
    SRect m_wholeZone;
    SRect m_fractionZone;
    SPoint m_lastPoint;
    bool m_bDragging = false;
    bool m_bDragInWholeZone = false;
    float m_fTempoPosition = 0.0f;
    float m_fFractionPosition = 0.0f;
};

class TapTempoBox : public VCtrl::Ctrl, public VCtrl::CAutoTimerCallback, public EditorDelegateUser
{
    V_DECLARE_CLASS(TapTempoBox)
public:
    // The watch stops and the timer rests after this long without a tap.
    static constexpr double kIdleSeconds = 60.0;
    static constexpr double kLowestBpm = 50.0;
    static constexpr double kHighestBpm = 250.0;

    explicit TapTempoBox(VClass* pClass = nullptr);
    ~TapTempoBox() override;
    static TapTempoBox* New() { return new TapTempoBox(); }

    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    using Ctrl::Draw;
    void Draw(VCtrl::IGraphicsContext& context) override;
    void ATC_Tick() override;

    // Replaces the stop watch (tests); the new one is used as it is.
    void SetStopWatch(std::unique_ptr<IEditorStopWatch> watch) { m_watch = std::move(watch); }
    IEditorStopWatch& GetStopWatch() const { return *m_watch; }
    bool IsPressed() const { return m_bPressed; }

private:
    void Tap();

    std::unique_ptr<IEditorStopWatch> m_watch;
    bool m_bPressed = false;
    bool m_bRegistered = false;
};

class TimedKnob : public VCtrl::CtrlKnob, public VCtrl::CAutoTimerCallback
{
    V_DECLARE_CLASS(TimedKnob)
public:
    static constexpr double kSpringBackSeconds = 2.0;

    explicit TimedKnob(VClass* pClass = nullptr);
    ~TimedKnob() override;
    static TimedKnob* New() { return new TimedKnob(); }

    // An unfocused knob hands the wheel to its parent.
    bool OnMouseWheel(const SPoint& point, float delta, int modifiers) override;
    void ATC_Tick() override;

    void SetStopWatch(std::unique_ptr<IEditorStopWatch> watch) { m_watch = std::move(watch); }
    bool IsArmed() const { return m_bArmed; }

private:
    std::unique_ptr<IEditorStopWatch> m_watch;
    bool m_bArmed = false;
    bool m_bRegistered = false;
};
