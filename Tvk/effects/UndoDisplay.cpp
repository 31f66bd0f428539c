#include "effects/UndoDisplay.h"

#include "core/Kriel.h"
#include "core/SynthEditorBase.h"
#include "editor/EditorUtility.h"
#include "editor/Styles.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/GraphicsContext.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VObjectRef.h"

#include <algorithm>

V_DEFINE_CLASS(UndoDisplay, VCtrl::Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(UndoDisplay)

namespace {

UndoDisplay::RootFinder s_undoRootFinder = &UndoDisplay::EditorRootOf;

} // namespace

UndoDisplay::UndoDisplay() : Ctrl(TheClass())
{
    SetRect(0, 0, 200, kHeight);
    // The caption never takes the mouse or the keyboard.
    SetEnabled(false);
    VCtrl::CStaticTimer::RegisterCallback(this);
}

UndoDisplay::~UndoDisplay() {}

VCtrl::Ctrl* UndoDisplay::EditorRootOf(Kriel* instrument)
{
    SynthEditorBase* editor = instrument != nullptr ? instrument->GetSynthEditorBase() : nullptr;
    if (editor == nullptr || !editor->isOpen())
        return nullptr;
    return editor->GetCtrlRoot();
}

UndoDisplay::RootFinder UndoDisplay::SetRootFinder(RootFinder finder)
{
    RootFinder previous = s_undoRootFinder;
    s_undoRootFinder = finder != nullptr ? finder : &UndoDisplay::EditorRootOf;
    return previous;
}

void UndoDisplay::Display(Kriel* instrument, const VString& description, bool undo)
{
    m_captionText = undo ? "Undo - " : "Redo - ";
    m_captionText += EditorUtility::OneLineText(description).Buffer();
    m_fFadeLevel = kStartLevel;
    if (instrument == nullptr)
        return;
    VCtrl::Ctrl* root = s_undoRootFinder(instrument);
    if (root == nullptr)
        return;
    const int width = ComputeWidth();
    // A caption still fading stays a child of the root and only moves.
    Init(0, SRect(root->Width() / 2 - width / 2, root->Height() / 2, width, kHeight), root, nullptr);
    SetFocusCtrl(this);
    root->Invalidate();
}

int UndoDisplay::ComputeWidth()
{
    VObjectRef<VCtrl::GraphicsContext> measure(new VCtrl::GraphicsContext(), true);
    measure->SetFont(Styles::ms_defaultMediumFont);
    SSize size(0, 0);
    measure->GetTextExtent(m_captionText, size);
    const int w = size.m_width;
    const int result = w + 10 * (w / 100);
    return result < kMinimumWidth + 1 ? kMinimumWidth : result;
}

int UndoDisplay::CurrentAlpha() const
{
    const float level = std::max(m_fFadeLevel, 0.0f);
    // The small guard keeps a level stepped down to 0.8 from drawing at 159.
    return std::min(static_cast<int>(static_cast<float>(kHighestAlpha) * level + 1e-3f), kHighestAlpha);
}

void UndoDisplay::Draw(VCtrl::IGraphicsContext& context)
{
    context.SaveState();
    context.SetFont(Styles::ms_defaultMediumFont);
    const int alpha = CurrentAlpha();
    SColour box(*VColour::Black());
    box.iSetAlpha(alpha);
    SColour text(*VColour::White());
    text.iSetAlpha(alpha);
    context.DrawRoundedRectSolid(0, 0, Width(), Height(), kCornerRadius, box);
    // Centred on the measured text: the library's centring sets text a tenth
    // of its width left of the middle, more than the caption's width leaves
    // room for, and cut off the first letter.
    SSize size(0, 0);
    context.GetTextExtent(m_captionText, size);
    const int left = std::max(0, (Width() - size.m_width) / 2);
    context.DrawText(m_captionText.Buffer(), text, left, 0, Width() - left, Height(), VCtrl::eAlignLeft,
                     VCtrl::eAlignMiddle);
    context.RestoreState();
}

void UndoDisplay::ATC_Tick()
{
    Ctrl* parent = GetParent();
    if (parent == nullptr || !IsHierarchyVisible() || !(m_fFadeLevel > 0.0f))
        return;
    m_fFadeLevel -= kLevelStep;
    if (m_fFadeLevel <= 0.0f)
        parent->RemoveChild(this);
    else
        Invalidate();
}
