/*
 * Fetches linear output levels from the delegate, converts them to strip positions and sets the
 * meters. The engine and master calls end in ShowMean or ShowPair, which do the conversion, so
 * callers pass raw levels and not positions.
 */
#include "editor/LevelMeters.h"

#include "core/IEditorDelegate.h"
#include "core/SynthBase.h"

#include "VCtrl/CtrlSlider.h"

namespace LevelMeters {

float MeanPosition(float left, float right)
{
    // The mean is taken of the linear levels and converted afterwards: 0.2 and 0.6 give the
    // position of 0.4, not the mean of two positions.
    const float mean = (left + right) * 0.5f;
    return SynthBase::LevelToValue(mean);
}

void Show(VCtrl::CtrlLevelStrip* meter, float level)
{
    if (meter != nullptr)
        meter->SetValue01(SynthBase::LevelToValue(level));
}

void ShowMean(VCtrl::CtrlLevelStrip* meter, float left, float right)
{
    if (meter != nullptr)
        meter->SetValue01(MeanPosition(left, right));
}

void ShowPair(VCtrl::CtrlLevelStrip* leftMeter, VCtrl::CtrlLevelStrip* rightMeter, float left, float right)
{
    Show(leftMeter, left);
    Show(rightMeter, right);
}

void ShowEngineMean(IEditorDelegate* delegate, int engine, VCtrl::CtrlLevelStrip* meter)
{
    if (delegate == nullptr || meter == nullptr)
        return;
    // Starts at silence, so a delegate that leaves the values alone shows empty meters.
    float left = 0.0f;
    float right = 0.0f;
    delegate->GetEngineOutputLevels(engine, left, right);
    ShowMean(meter, left, right);
}

void ShowEnginePair(IEditorDelegate* delegate, int engine, VCtrl::CtrlLevelStrip* leftMeter,
                    VCtrl::CtrlLevelStrip* rightMeter)
{
    if (delegate == nullptr)
        return;
    float left = 0.0f;
    float right = 0.0f;
    delegate->GetEngineOutputLevels(engine, left, right);
    ShowPair(leftMeter, rightMeter, left, right);
}

void ShowMasterPair(IEditorDelegate* delegate, VCtrl::CtrlLevelStrip* leftMeter, VCtrl::CtrlLevelStrip* rightMeter)
{
    if (delegate == nullptr)
        return;
    float left = 0.0f;
    float right = 0.0f;
    delegate->GetMasterChannelOutputLevels(left, right);
    ShowPair(leftMeter, rightMeter, left, right);
}

void Pair(VCtrl::CtrlLevelStrip* leftMeter, VCtrl::CtrlLevelStrip* rightMeter)
{
    if (leftMeter == nullptr || rightMeter == nullptr)
        return;
    // The link is set in both directions or not at all.
    leftMeter->m_pPartner = rightMeter;
    rightMeter->m_pPartner = leftMeter;
}

} // namespace LevelMeters
