#pragma once
// Buttons that draw a timed highlight over an ordinary button to catch the
// user's eye. A FlashingButton pulses while its holder keeps it flashing; an
// AutoHideFlashingButton is only shown (and clickable) while it flashes; a
// SingleFlashButton lights up once per trigger and fades out by itself. The
// highlight is animated on the GUI timer, which leaves them paused while no
// flash is in progress.

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CtrlButton.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VObjectRef.h"

class FlashingButton : public VCtrl::CtrlButton, public VCtrl::CAutoTimerCallback
{
    V_DECLARE_CLASS(FlashingButton)
public:
    static constexpr int kPulseStep = 10;
    static constexpr int kPulseTop = 120;
    static constexpr int kCornerRadius = 8;

    // pClass null means the class's own record.
    explicit FlashingButton(VClass* pClass = nullptr);
    ~FlashingButton() override;
    static FlashingButton* New() { return new FlashingButton(); }

    // Restarts the pulse from nothing, rising.
    virtual void DoStartFlashing();
    // The highlight goes at once; its alpha is kept until the next start.
    virtual void DoStopFlashing();
    void ATC_Tick() override;

    using CtrlButton::Draw;
    void Draw(VCtrl::IGraphicsContext& context) override;

    bool IsFlashing() const { return m_bFlashing; }
    bool IsRising() const { return m_bRising; }
    int OverlayAlpha() const { return m_overlay->iAlpha(); }

private:
    VObjectRef<VColour> m_overlay;
    bool m_bRising = false;
    bool m_bFlashing = false;
};

class AutoHideFlashingButton : public FlashingButton
{
    V_DECLARE_CLASS(AutoHideFlashingButton)
public:
    // Hidden and disabled until it flashes.
    AutoHideFlashingButton();
    ~AutoHideFlashingButton() override;
    static AutoHideFlashingButton* New() { return new AutoHideFlashingButton(); }

    void DoStartFlashing() override;
    void DoStopFlashing() override;
};

class SingleFlashButton : public VCtrl::CtrlButton, public VCtrl::CAutoTimerCallback
{
    V_DECLARE_CLASS(SingleFlashButton)
public:
    static constexpr int kFlashStart = 190;
    static constexpr int kFadeStep = 5;

    explicit SingleFlashButton(VClass* pClass = nullptr);
    ~SingleFlashButton() override;
    static SingleFlashButton* New() { return new SingleFlashButton(); }

    // Lights the highlight fully; a trigger during a flash restarts it.
    virtual void DoFlash();
    void ATC_Tick() override;

    using CtrlButton::Draw;
    void Draw(VCtrl::IGraphicsContext& context) override;

    bool IsActive() const { return m_bActive; }
    int OverlayAlpha() const { return m_overlay->iAlpha(); }

private:
    VObjectRef<VColour> m_overlay;
    bool m_bActive = false;
};
