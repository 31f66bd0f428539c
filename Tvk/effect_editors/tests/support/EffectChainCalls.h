#pragma once
// What the chain panel does for its three slot panels, shared by the
// instrument and window tests: connect "FX1Panel" to "FX3Panel" with the
// slot indices as identifiers, hand them the delegate, and on every chain
// shown give each its identity, its effect and the selected source.

#include "core/IEditorDelegate.h"
#include "effect_editors/EditorEffectPanel.h"

#include "VCtrl/Ctrl.h"

#include <string>

namespace brontel::test {

struct TestChainCalls
{
    EditorEffectPanel* slots[3] = {};

    // False when a slot is missing from the chain's tree.
    bool Connect(VCtrl::Ctrl* chain, VCtrl::ICtrlListener* listener, IEditorDelegate* delegate)
    {
        for (int i = 0; i < 3; ++i) {
            VCtrl::Ctrl* found = nullptr;
            const std::string name = "FX" + std::to_string(i + 1) + "Panel";
            VCtrl::Ctrl::Connect(&found, chain, name.c_str(), i, EditorEffectPanel::TheClass(), listener);
            slots[i] = static_cast<EditorEffectPanel*>(found);
            if (slots[i] == nullptr)
                return false;
            slots[i]->SetDelegate(delegate);
        }
        return true;
    }
    void Show(EditorEffectPanel::EGUIEffectType gui, int engine, int source = 0)
    {
        for (EditorEffectPanel* slot : slots) {
            slot->SetIdentity(gui, engine);
            slot->UpdateToShowCurrentEffect(slot->GetEffect());
            slot->TransmodIndexWasSelected(source);
        }
    }
};

} // namespace brontel::test
