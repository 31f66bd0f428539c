#pragma once
// The about box: the version, the build's date and time, and a roll of the
// credits that creeps upwards while the box is shown. Owned by the utility
// panel, shown unframed over a dimmed editor; a click anywhere closes it.

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <string>
#include <vector>

class Kriel;

namespace VCtrl {
class CtrlAutoScrollBox;
class CtrlLabel;
} // namespace VCtrl

class AboutPanel : public VCtrl::CtrlPanel, public VCtrl::ICtrlListener, public VCtrl::CAutoTimerCallback
{
    V_DECLARE_CLASS(AboutPanel)
public:
    AboutPanel();
    ~AboutPanel() override;
    static AboutPanel* New() { return new AboutPanel(); }

    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void ATC_Tick() override;

    void LoadSkin();
    void SetKriel(Kriel* kriel);
    // Starts the roll from its first line and opens the box.
    void Show();

    // The credits, one entry a line (blank lines as " "); the help pages'
    // credits page carries the same text.
    static const std::vector<std::string>& CreditLines();
    // "Built on <date> <time>" from the compiler's build strings.
    static VString BuildDateText(const char* date, const char* time);
    // The build strings the date label shows; the compiler's by default.
    static void SetBuildStrings(const char* date, const char* time);

    VCtrl::CtrlAutoScrollBox* GetRoll() const { return m_scrollBox.Get(); }
    VCtrl::CtrlLabel* GetVersionLabel() const { return m_pVersionLabel; }
    VCtrl::CtrlLabel* GetDateLabel() const { return m_pDateLabel; }

private:
    void FillRoll();

    Kriel* m_pKriel = nullptr;
    VCtrl::CtrlLabel* m_pVersionLabel = nullptr;
    VCtrl::CtrlLabel* m_pDateLabel = nullptr;
    VObjectRef<VCtrl::CtrlAutoScrollBox> m_scrollBox;
    bool m_bRegistered = false;
};
