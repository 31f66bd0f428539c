#pragma once
// The top of a control tree and its bridge to the window: events arrive in
// window coordinates and are routed into the tree (fall-through to parents,
// hover, highlight, focus and modal controls), invalidated rectangles are
// collected and handed to the window in batches, and the GUI timer's tick
// animates controls and runs their timers.
//
// The tick draws, so the GUI timer runs it only on the passes of the host's
// GUI thread, under the UI lock.

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CDragMapper.h"
#include "VCtrl/Ctrl.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/ICtrlRoot.h"

#include <cstdint>
#include <vector>

class VImage;
class VObject;

namespace VCtrl {

class CtrlToolTip;
class GraphicsContext;
class NativeRootView;

class CtrlRootVstGui : public Ctrl, public ICtrlRoot, public CAutoTimerCallback
{
    V_DECLARE_CLASS(CtrlRootVstGui)
public:
    static constexpr int kMaxDirtyRects = 64;
    // Every pass of the GUI timer is this many milliseconds apart.
    static constexpr int kTimerPassMilliseconds = 40;

    // The integer is not used.
    explicit CtrlRootVstGui(const SRect& rect, int unused = 0);
    ~CtrlRootVstGui() override;
    static Ctrl* New() { return new CtrlRootVstGui(SRect(0, 0, 100, 100)); }

    // Window attachment. The tree survives a detach and a new attach.
    void GCreateWindow(void* parent, int x, int y, int width, int height);
    void GDestroyWindow();
    NativeRootView* GetNativeView() const { return m_pNativeView; }

    // Host drawing: asks the window to repaint that area.
    virtual void ExtDraw(const SRect& rect, void* platformContext);
    // Hands the waiting invalid rectangles to the window and empties the list.
    virtual void ExtIdle();
    virtual void SetOffset(const SPoint& offset);
    virtual void SetRectNoResizeWindow(int x, int y, int width, int height);
    virtual void PlaybackEvent(CtrlEvent* event);
    // Empties the style registry, forgets the remembered controls and reads
    // the element named "rootPanel" into the root.
    using Ctrl::InitializeSkinFromXMLDefinitionFile;
    virtual bool InitializeSkinFromXMLDefinitionFile(VXMLFile* file);
    // The skin attribute of the background image.
    static const char* const ms_imBackgroundTag;
    virtual void SetRemapCtrlLeftClickToRightClick(bool remap) { m_bRemapCtrlLeftClick = remap; }
    virtual void SetAutoSyncCursor(bool sync) { m_bAutoSyncCursor = sync; }
    bool GetRemapCtrlLeftClickToRightClick() const { return m_bRemapCtrlLeftClick; }
    bool GetAutoSyncCursor() const { return m_bAutoSyncCursor; }

    // Debug and editor state kept for the editor's root.
    int GetRedrawDebugMode() const { return m_iRedrawDebugMode; }
    void SetRedrawDebugMode(int mode) { m_iRedrawDebugMode = mode; }
    bool GetNoConsolidate() const { return m_bNoConsolidate; }
    void SetNoConsolidate(bool noConsolidate) { m_bNoConsolidate = noConsolidate; }
    // The option menu the root shows: retained, the old one released.
    void SetOptionMenu(Ctrl* menu);
    Ctrl* GetOptionMenu() const { return m_pOptionMenu; }

    // The tool tip: retained, the old one hidden, detached and released.
    void SetToolTip(CtrlToolTip* toolTip);
    CtrlToolTip* GetToolTip() const { return m_pToolTip; }
    // The window point of the last mouse move.
    const SPoint& GetLastMousePoint() const { return m_lastMousePoint; }

    // The waiting invalid rectangles (root coordinates).
    bool IsDirty() const { return m_bDirty; }
    int DirtyCount() const { return m_liDirtyCount; }
    const SRect& DirtyRect(int index) const { return m_dirtyRects[index]; }
    const SRect& DirtyBounds() const { return m_dirtyBounds; }
    GraphicsContext* GetGraphicsContext() const { return m_pGraphicsContext; }
    bool GetKeyboardSupport() const { return m_bKeyboardSupport; }
    int AnimationCount() const { return static_cast<int>(m_animated.size()); }
    // Control timers running now.
    int TimerCount() const;

    // Ctrl.
    using Ctrl::SerializeAsXML;
    void SerializeAsXML(VXMLFile& file) override;
    ICtrlRoot* RootCtrlInterface() override { return this; }
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseWheel(const SPoint& point, float delta, int modifiers) override;
    bool OnKeyDown(int key, int modifiers) override;
    bool OnKeyUp(int key, int modifiers) override;
    bool OnModifiersChanged(int modifiers) override;
    bool OnChar(unsigned int character) override;
    // True while typed keys belong to the tree and must not go on to the
    // host's shortcuts: a field being edited or clicked last, an open menu.
    virtual bool HoldsKeysFromHost();
    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override;
    using Ctrl::Invalidate;
    void Invalidate() override;
    void Invalidate(int x, int y, int width, int height, Ctrl* control) override;
    using Ctrl::SetRect;
    void SetRect(int x, int y, int width, int height) override;
    void SetRect(const SPoint& origin, const SSize& size) override;
    void SetRect(const SRect& rect) override;
    bool RemoveChild(Ctrl* child) override;
    bool TimerSet(int id, int milliseconds, Ctrl* target) override;
    bool TimerKill(int id, Ctrl* target) override;

    // ICtrlRoot.
    Ctrl* GetCtrl() override { return this; }
    bool StartDragFromSourceWithObject(ICtrlDragSource* source, VObject* object) override;
    CDragMapper* GetDragMapper() override;
    int32_t GetModifiers() override;
    Ctrl* DrillDownToChildAtPoint(const SPoint& point, bool any) override;
    void SetBackgroundImage(VImage* image) override;
    VImage* GetBackgroundImage() override { return m_pBackgroundImage; }
    SPoint GetRootOffsetInWindow() override;
    bool CleanupChild(Ctrl* control) override;
    SPoint GetMouseDownPoint(Ctrl* control) override;
    void SetToolTipText(const VString* text, Ctrl* control, ICtrlToolTipProvider::EToolTipPosition position) override;
    virtual void SetToolTipText(const char* text, Ctrl* control, ICtrlToolTipProvider::EToolTipPosition position);
    void UpdateFocusCtrlToolTip() override;
    void EnabledKeyboardSupport(bool enabled) override { m_bKeyboardSupport = enabled; }
    void RegisterForAnimation(Ctrl* control) override;
    void UnRegisterForAnimation(Ctrl* control) override;

    // CAutoTimerCallback.
    void ATC_Tick() override;

protected:
    // Delivers a click of kind 1 to 5 from the control up to the root.
    bool HandleBasicMouseClicksWithFallThru(int kind, Ctrl* control, const SPoint& point, int modifiers);

private:
    struct ControlTimer
    {
        Ctrl* target;  // retained
        int id;
        int period;    // milliseconds
        int account;   // milliseconds credited and not yet spent
        bool killed;
        // Set during the pass with this tick count: not credited in it.
        bool waitsForNextPass;
        uint32_t setInPass;
    };

    // Asks the control's provider and shows what it answers; false when the
    // control has none.
    bool RequestToolTip(Ctrl* control, const SPoint& point, int modifiers, int reason, Ctrl* shownFor);
    // After a click on a text box that a double click edits: a tool tip
    // saying so.
    void ShowEditHint(Ctrl* control, const SPoint& point, int modifiers);
    void HideToolTip();
    void RunControlTimers();
    void RemoveTimersOf(Ctrl* control);
    void SweepKilledTimers();
    SPoint ToRoot(const SPoint& windowPoint) const;
    Ctrl* ModalOtherThanRoot();
    bool ContainsRootPoint(const SPoint& point) const;

    CDragMapper m_dragMapper;
    SPoint m_mouseDownPoint;
    CtrlEvent m_rootEvent;
    bool m_bDirty = false;
    SRect m_dirtyBounds;
    int32_t m_liDirtyCount = 0;
    SRect m_dirtyRects[kMaxDirtyRects];
    SPoint m_windowOffset;
    bool m_bRemapCtrlLeftClick = true;
    bool m_bAutoSyncCursor = false;
    GraphicsContext* m_pGraphicsContext = nullptr;
    CtrlToolTip* m_pToolTip = nullptr;
    VString m_toolTipText;
    SRect m_toolTipRect;
    bool m_bKeyboardSupport = true;
    std::vector<Ctrl*> m_animated;  // retained
    NativeRootView* m_pNativeView = nullptr;
    VImage* m_pBackgroundImage = nullptr;
    SPoint m_lastMousePoint;
    int m_iRedrawDebugMode = 0;
    bool m_bNoConsolidate = false;
    Ctrl* m_pOptionMenu = nullptr;
    std::vector<ControlTimer> m_timers;
    int m_iTimerWalks = 0;
};

} // namespace VCtrl
