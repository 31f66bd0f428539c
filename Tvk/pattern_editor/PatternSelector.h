#pragma once
// One pattern key: a two-state button standing for pattern slot = its
// control id. Its style tells whether the slot is empty, holds data, is being
// edited or has its menu open; its tool tip explains the slot; and for a
// pattern in a gate sync mode it plays the pattern while it is held.

#include "editor/EditorDelegateUser.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/ICtrlToolTipProvider.h"

class StepPattern;

class PatternSelector : public VCtrl::CtrlButton, public EditorDelegateUser, public VCtrl::ICtrlToolTipProvider
{
    V_DECLARE_CLASS(PatternSelector)
public:
    // Of a fixed type, so that the range checks refusing other numbers stay.
    enum ESelectorState : int { e_notAllocated = 0, e_allocated = 1, e_editing = 2, e_selected = 3 };
    static constexpr int kNumberOfStates = 4;

    explicit PatternSelector(VClass* pClass = nullptr);
    ~PatternSelector() override;
    static PatternSelector* New() { return new PatternSelector(); }

    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    void GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect& placement) override;

    // The style of that state (none when the style sheet lacks it), redrawn.
    void SetSelectorState(ESelectorState state);
    ESelectorState GetSelectorState() const { return m_state; }
    void LoadStyles();

    static const char* StyleNameOfState(ESelectorState state);

private:
    // Pattern (slot = id) of the current engine, or null.
    const StepPattern* KeyPattern();
    bool IsKeyPatternGated();
    void PostGateMessage(bool start, int engine, int pattern);

    VCtrl::CtrlStyle* m_styles[kNumberOfStates] = {};
    ESelectorState m_state = e_notAllocated;
    // The engine and slot whose pattern the last press started; its release
    // stops exactly those, whichever engine is current by then.
    int m_startedEngine = -1;
    int m_startedPattern = -1;
};
