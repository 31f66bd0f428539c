#pragma once
// The transient caption that names the step just undone or redone: a dark,
// translucent rounded box with white text, laid over the editor just below
// its centre, shown at full strength for a moment and then faded out on the
// GUI timer's ticks and removed. One per undo manager, made before any
// editor window exists; it attaches itself to the editor's root only while
// it shows.

#include "effects/UndoCaptionDisplay.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/Ctrl.h"

#include "VFoundation/VString.h"

class Kriel;

class UndoDisplay : public VCtrl::Ctrl, public VCtrl::CAutoTimerCallback, public IUndoCaptionDisplay
{
    V_DECLARE_CLASS(UndoDisplay)
public:
    static constexpr int kHeight = 50;
    static constexpr int kMinimumWidth = 175;
    static constexpr int kCornerRadius = 5;
    static constexpr int kHighestAlpha = 200;
    static constexpr float kStartLevel = 1.5f;
    static constexpr float kLevelStep = 0.035f;

    // Registers with the GUI timer (the base leaves it at destruction); the
    // caller holds the UI lock.
    UndoDisplay();
    ~UndoDisplay() override;
    static UndoDisplay* New() { return new UndoDisplay(); }

    // Sets the caption and shows it over the instrument's open editor; with
    // no instrument or no open editor only the text and the level change.
    void Display(Kriel* instrument, const VString& description, bool undo) override;
    int ComputeWidth();
    using Ctrl::Draw;
    void Draw(VCtrl::IGraphicsContext& context) override;
    void ATC_Tick() override;

    float GetFadeLevel() const { return m_fFadeLevel; }
    const VString& GetCaptionText() const { return m_captionText; }
    // The alpha the caption draws with at the present level.
    int CurrentAlpha() const;

    // Where the caption goes: the root of the instrument's open editor, or
    // null. Tests and the product's editor may point it elsewhere.
    typedef VCtrl::Ctrl* (*RootFinder)(Kriel* instrument);
    static RootFinder SetRootFinder(RootFinder finder);
    static VCtrl::Ctrl* EditorRootOf(Kriel* instrument);

private:
    float m_fFadeLevel = 0.0f;
    VString m_captionText;
};
