#pragma once
// The row of 24 pattern keys at the top of the pattern and graph pages. A
// click selects a slot for editing and playback; a right click opens the
// shared menu that cuts, copies, pastes, clears, locks, swaps, copies or
// moves slots. Slot p is a column across the whole kit, so every step this
// panel records captures every slot its command changes. The panel changes
// the model only by messages to the synth.

#include "core/MessagePort.h"
#include "editor/EditorDelegateUser.h"
#include "effects/IUndoManager.h"
#include "pattern_editor/PatternSelector.h"

#include "VCtrl/CtrlPanel.h"

#include "VFoundation/ICmdListener.h"
#include "VFoundation/VCmdEvent.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"

class PatternSelectors : public VCtrl::CtrlPanel,
                         public VCtrl::ICtrlListener,
                         public VFoundation::ICmdListener,
                         public EditorDelegateUser,
                         public IMessageHandler,
                         public IRedoProvider
{
    V_DECLARE_CLASS(PatternSelectors)
public:
    static constexpr int kNumberOfKeys = 24;
    static constexpr const char* kSkinFileName = "PatternSelectors.skin";
    static constexpr const char* kSkinSection = "Pattern Editor";
    static constexpr short kMenuZOrder = 20;

    // The menu's commands.
    enum ECommand {
        e_cut = 0,
        e_copy = 1,
        e_paste = 2,
        e_pasteNotes = 3,
        e_pasteGraph = 4,
        e_copyTo = 5,
        e_moveTo = 6,
        e_swapWith = 7,
        e_clear = 8,
        e_clearAll = 9,
        e_lock = 10,
    };

    explicit PatternSelectors(VClass* pClass = nullptr);
    ~PatternSelectors() override;
    static PatternSelectors* New() { return new PatternSelectors(); }

    void Draw(VCtrl::IGraphicsContext& context) override;
    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void CommandEvent(CmdEvent* event) override;
    void HandleMessage(Message* message) override;
    void SetDelegate(IEditorDelegate* delegate) override;
    VObjectRef<UndoObject> GetRedoObject(const UndoObject& step) override;

    void LoadSkin();
    void UpdateStyles();
    void DoSelectPattern(int pattern);
    void DoSendPatternChangeMessage(int pattern);
    bool IsPatternLocked(int pattern);
    // One bit per locked key of the current drum.
    uint32_t LockedKeys();
    void DoShowRightClickMenu(int pattern, const SPoint& point);
    void DoCopy(bool cut, int pattern);
    void DoPaste(int pattern, bool graphs, bool notes);

    // Null where the skin has no such key.
    PatternSelector* GetKey(int pattern) const;
    int GetMenuSourcePattern() const { return m_menuSourcePattern; }
    VImage* GetLockImage() const { return m_lockImage.Get(); }

private:
    void DoSendMessage(MessageType::EMessageType type, int pattern);
    void DoSendLockMessage(int pattern);
    void DoSendClearMessage(int pattern, bool cut);
    void DoSendClearAllMessage();
    void DoPasteGraphs(int pattern);
    // Copy to, move to, swap with: slots source and target of the drum engines.
    void DoSendSlotCommand(const char* description, MessageType::EMessageType type, int target);
    bool IsSlotAllocated(int pattern);
    bool ClipboardHoldsPattern();
    void CloseMenuState();

    PatternSelector* m_keys[kNumberOfKeys] = {};
    VObjectRef<VImage> m_lockImage;
    int m_menuSourcePattern = -1;
    // One bit per key whose lock the last drawing showed.
    uint32_t m_drawnLocks = 0;
};
