#pragma once
// Small controls skins create by class name: a button that is on exactly
// while held, a label that cuts its text to its width, the sync pattern's
// clock, a panel that draws only its children and a panel style with the
// colours of a titled, underlined frame.

#include "editor/EditorDelegateUser.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/Ctrl.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VColour.h"

class VString;

class KickButton : public VCtrl::CtrlButton
{
    V_DECLARE_CLASS(KickButton)
public:
    explicit KickButton(VClass* pClass = nullptr);
    ~KickButton() override;
    static KickButton* New() { return new KickButton(); }

    // True on the press and false on the release wherever it happens; both
    // leave the event unhandled.
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
};

class AutoShorteningLabel : public VCtrl::CtrlLabel
{
    V_DECLARE_CLASS(AutoShorteningLabel)
public:
    explicit AutoShorteningLabel(VCtrl::CtrlStyle* style = nullptr, VClass* pClass = nullptr);
    ~AutoShorteningLabel() override;
    static AutoShorteningLabel* New() { return new AutoShorteningLabel(); }

    using CtrlLabel::Draw;
    void Draw(VCtrl::IGraphicsContext& context) override;

    // What the last drawing showed.
    const VString& GetShortenedText() const { return *m_pShortened; }

private:
    VString* m_pShortened = nullptr;
};

class SyncTimer : public VCtrl::Ctrl, public VCtrl::CAutoTimerCallback, public EditorDelegateUser
{
    V_DECLARE_CLASS(SyncTimer)
public:
    explicit SyncTimer(VClass* pClass = nullptr);
    ~SyncTimer() override;
    static SyncTimer* New() { return new SyncTimer(); }

    using Ctrl::Draw;
    void Draw(VCtrl::IGraphicsContext& context) override;
    void ATC_Tick() override;

    int GetStep() const { return m_liStep; }
    int GetNumberOfSteps() const { return m_liNumberOfSteps; }
    // The hand's angle in degrees, 90 straight up, turning clockwise.
    float HandAngle() const;

private:
    int m_liStep = 0;
    int m_liNumberOfSteps = 32;
    bool m_bRegistered = false;
};

class AutoBorderedPanel : public VCtrl::CtrlPanel
{
    V_DECLARE_CLASS(AutoBorderedPanel)
public:
    explicit AutoBorderedPanel(VClass* pClass = nullptr);
    ~AutoBorderedPanel() override;
    static AutoBorderedPanel* New() { return new AutoBorderedPanel(); }

    // The children only: no background, border, clip or overlay.
    using CtrlPanel::Draw;
    void Draw(VCtrl::IGraphicsContext& context) override;
};

class AutoBorderedPanelStyle : public VCtrl::CtrlPanelStyle
{
    V_DECLARE_CLASS(AutoBorderedPanelStyle)
public:
    static const SColour kDefaultGradientPeak;
    static const SColour kDefaultGradientBase;
    static const SColour kDefaultUnderline;
    static const SColour kDefaultTitle;
    static constexpr int kDefaultLinePos = 18;

    explicit AutoBorderedPanelStyle(VClass* pClass = nullptr);
    ~AutoBorderedPanelStyle() override;
    static AutoBorderedPanelStyle* New() { return new AutoBorderedPanelStyle(); }

    void SerializeAsXML(VXMLFile& file) override;

    SColour m_colGradientPeak = kDefaultGradientPeak;
    SColour m_colGradientBase = kDefaultGradientBase;
    SColour m_colUnderline = kDefaultUnderline;
    SColour m_colTitle = kDefaultTitle;
    int m_liLinePos = kDefaultLinePos;
};
