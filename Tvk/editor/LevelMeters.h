#pragma once
// Level meters of the editor's panels: linear output levels shown on level
// strips at SynthBase::LevelToValue's positions (0 dB at 0.8, +6 dB at 1.0,
// silence and NaN at 0). Every call skips a missing (null) meter.

class IEditorDelegate;

namespace VCtrl {
class CtrlLevelStrip;
}

namespace LevelMeters {

// One meter for a stereo pair: the position of the mean of left and right.
float MeanPosition(float left, float right);

// Sets a meter to the position of one level (the strip itself rises at once
// and falls at its own rate).
void Show(VCtrl::CtrlLevelStrip* meter, float level);
void ShowMean(VCtrl::CtrlLevelStrip* meter, float left, float right);
void ShowPair(VCtrl::CtrlLevelStrip* leftMeter, VCtrl::CtrlLevelStrip* rightMeter, float left, float right);

// The instrument's levels, read as the audio thread left them (silence
// when the delegate gives none).
void ShowEngineMean(IEditorDelegate* delegate, int engine, VCtrl::CtrlLevelStrip* meter);
void ShowEnginePair(IEditorDelegate* delegate, int engine, VCtrl::CtrlLevelStrip* leftMeter,
                    VCtrl::CtrlLevelStrip* rightMeter);
void ShowMasterPair(IEditorDelegate* delegate, VCtrl::CtrlLevelStrip* leftMeter, VCtrl::CtrlLevelStrip* rightMeter);

// Makes two strips of one channel each other's partner, when both exist.
void Pair(VCtrl::CtrlLevelStrip* leftMeter, VCtrl::CtrlLevelStrip* rightMeter);

} // namespace LevelMeters
