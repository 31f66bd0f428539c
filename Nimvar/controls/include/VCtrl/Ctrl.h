#pragma once
// The base of every control: a rectangle inside its parent, with children in
// drawing order, an identifier, names, a style, a listener and a flag word.
// Controls form a tree whose top is the root control (ICtrlRoot), which
// turns window events into calls on the tree and ticks animated controls
// from the GUI timer.
//
// Also here: the process-wide focus and modal controls, the library's
// default font, the dictionary form of a control's parameters, the key-name
// formatter, and the skin files (reading and writing a control tree as XML,
// with a cache of parsed skin documents).
//
// Everything runs on the user-interface thread.

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlStyle.h"
#include "VCtrl/ICtrlRoot.h"

#include "application/VFont.h"

#include "VFoundation/IComponent.h"
#include "VFoundation/VGeometry.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"

#include <cstdint>
#include <map>

class VDictionary;
class VCriticalSection;
class VNotification;
class SValue;

namespace VApplication {
class VMouseCursor;
}

namespace VCtrl {

using VApplication::VFont;
using VApplication::VMouseCursor;

class IGraphicsContext;
class ICtrlDragSource;
class ICtrlToolTipProvider;
class Ctrl;

typedef VObjectArrayTmpl<Ctrl> CtrlArray;

class Ctrl : public IComponent
{
    V_DECLARE_CLASS(Ctrl)
public:
    enum eCtrlFlags : uint32_t {
        kFlagToolTip = 1,
        kFlagEnabled = 2,
        kFlagVisible = 4,
        kFlagHighlighted = 8,
        kFlagDynamic = 16,
        kFlagWantsAnimation = 32,
        kFlagRegistered = 64,
    };

    // A parsed skin document kept open for the next load of its path, with
    // the lock a load holds while it reads it. Copies share both.
    struct VXMLCacheEntry
    {
        VXMLCacheEntry() = default;
        VXMLCacheEntry(VCriticalSection* lock, VXMLFile* document);
        VXMLCacheEntry(const VXMLCacheEntry& other);
        VXMLCacheEntry& operator=(const VXMLCacheEntry& other);
        ~VXMLCacheEntry();

        VCriticalSection* m_pLock = nullptr;
        VXMLFile* m_pDocument = nullptr;
    };

    // pClass null means Ctrl's own record; the style (may be null) is retained.
    explicit Ctrl(VClass* pClass = nullptr, CtrlStyle* style = nullptr);
    ~Ctrl() override;
    Ctrl(const Ctrl&) = delete;
    // Copies the flags, identifier, names, z-order, style, rectangle, text,
    // overload class name and tool-tip provider, and replaces the children
    // with copies of the other's children that are not dynamic.
    Ctrl& operator=(const Ctrl& other);
    static Ctrl* New() { return new Ctrl(); }

    // VObject, VMessenger and IComponent.
    VObject* Copy() const override;
    void SerializeAsXML(VXMLFile& file) override;
    void GetDescription(VString& out) const override;
    // A message with identifier 0 sets the value from its first value.
    bool MessageReceive(VMessage* message) override;
    void GetParameterName(int index, VString& name) const override;
    float GetParameterValue(int index) const override;
    void SetParameterValue(int index, float value) override;
    int GetSubComponentCount() const override;
    IComponent* GetSubComponent(int index) override;
    const char* GetComponentName() const override;
    IComponent* GetParentComponent() const override;

    // Mouse handlers: points relative to this control; true when handled.
    virtual bool OnMouseLButtonDown(const SPoint& point, int modifiers);
    virtual bool OnMouseLButtonUp(const SPoint& point, int modifiers);
    virtual bool OnMouseRButtonDown(const SPoint& point, int modifiers);
    virtual bool OnMouseRButtonUp(const SPoint& point, int modifiers);
    virtual bool OnMouseMove(const SPoint& point, int modifiers);
    virtual bool OnMouseLButtonDblClick(const SPoint& point, int modifiers);
    virtual bool OnMouseEntered(const SPoint& point, int modifiers);
    virtual bool OnMouseExited(const SPoint& point, int modifiers);
    virtual bool OnMouseWheel(const SPoint& point, float delta, int modifiers);
    virtual bool OnDroppedObject(const SPoint& point, int modifiers, VObject* object, ICtrlDragSource* source);
    virtual bool OnKeyDown(int key, int modifiers);
    virtual bool OnKeyUp(int key, int modifiers);
    virtual bool OnModifiersChanged(int modifiers);
    virtual bool OnChar(unsigned int character);
    virtual bool OnAnimate(VNotification* notification);

    // Drawing: Draw(context) paints the control; the base draws the children.
    virtual void Draw(IGraphicsContext& context);
    virtual void DrawReverseOrder(IGraphicsContext& context);
    virtual void Draw(IGraphicsContext& context, short lowestZOrder, short highestZOrder);
    virtual void DrawReverseOrder(IGraphicsContext& context, short lowestZOrder, short highestZOrder);

    // Invalidation climbs to the root in the parents' coordinates.
    virtual void Invalidate();
    virtual void Invalidate(const SRect& rect, Ctrl* control);
    virtual void Invalidate(int x, int y, int width, int height, Ctrl* control);

    virtual void SetRect(int x, int y, int width, int height);
    virtual void SetRect(const SPoint& origin, const SSize& size);
    virtual void SetRect(const SRect& rect);
    virtual bool PointInActiveZone(const SPoint& point);

    // The tree. AddChild only appends (SetParent sets the parent too).
    virtual bool AddChild(Ctrl* child);
    virtual bool RemoveChild(Ctrl* child);
    virtual bool RemoveAllChildren();
    virtual void ConnectedToRoot();
    virtual void DisconnectedFromRoot();
    virtual bool SetParent(Ctrl* parent);
    // Identifier, SetParent, SetRect, listener.
    virtual bool Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener);
    virtual ICtrlRoot* RootCtrlInterface();

    virtual const CtrlArray* GetChildCtrlArray() const;
    virtual CtrlArray* GetMutableChildCtrlArray();
    virtual void SetEnabled(bool enabled);
    virtual void SetVisible(bool visible);
    virtual void SetUserEnableState(bool enabled);
    virtual void SetToolTipEnabled(bool enabled);
    virtual void SetDynamicCtrl(bool dynamic);

    virtual const VString& GetName() const;
    virtual void SetName(const char* name);
    virtual const VString& GetDisplayName() const;
    virtual void SetDisplayName(const char* name);
    virtual const VString& GetDisplayDescription() const;
    virtual void SetDisplayDescription(const char* description);
    virtual const VString& GetText() const;
    virtual bool SetText(const char* text);
    virtual void SetHighlighted(bool highlighted);

    virtual SPoint GetMouseDownPoint(Ctrl* control);
    virtual void UpdateToolTip(Ctrl* control);
    virtual bool IsFocused() const;
    virtual bool IsModal() const;

    virtual bool BoolValue() const;
    virtual float FloatValue() const;
    virtual double DoubleValue() const;
    virtual int IntValue() const;
    virtual const VString* StringValue() const;

    virtual void SetValue(float value);
    virtual void SetValueAndSend(float value);
    virtual void SetValue(double value);
    virtual void SetValue(bool value);
    virtual void SetValue(int value);
    virtual void SetValue(const SValue& value);
    virtual void SetValue(const VString& value);
    // The control itself.
    VObject* GetObject() override;

    // Control timers run by the root, reached through the parents: false
    // without a root.
    virtual bool TimerKill(int id, Ctrl* target);
    virtual bool TimerSet(int id, int milliseconds, Ctrl* target);
    // Sends event 22 to the listener with the root's modifiers (0 without a root).
    virtual bool OnTimer(int id);
    virtual void SetStyle(CtrlStyle* style);
    virtual void FlushStyle();

    // Skin files.
    virtual void SerializeAsXML(VXMLFile& file, bool withChildren, bool keepName);
    virtual bool InitializeSkinFromXMLDefinitionFileNamed(const VString& path, bool keepName, bool keepRect,
                                                          bool createAll);
    virtual bool InitializeSkinFromXMLDefinitionFile(VXMLFile* document, bool keepName, bool keepRect,
                                                     bool createAll);
    virtual bool SaveSkinToXMLDefinitionFileNamed(const VString& path);
    virtual bool SaveSkinToXMLDefinitionFile(VXMLFile* document);
    // A new dictionary (the caller's) of texts.
    virtual VDictionary* GetParamsAsDictionary();
    virtual void SetParamsFromDictionary(const VDictionary* dictionary);
    virtual bool CanSelectInGUIEditor(const Ctrl* child);

    // Drag and drop.
    virtual VMouseCursor* GetDragCursor(const ICtrlDragSource* source, const VObject* object);
    virtual bool CanAcceptDraggedObject(const ICtrlDragSource* source, const VObject* object);
    virtual bool StartDragFromSourceWithObject(ICtrlDragSource* source, VObject* object);
    virtual bool DragEnter(const ICtrlDragSource* source, const VObject* object, const SPoint& point, int modifiers);
    virtual bool DragExit(const ICtrlDragSource* source, const VObject* object);
    virtual bool DragMove(const ICtrlDragSource* source, const VObject* object, const SPoint& point, int modifiers);
    virtual bool DragCancelled(const ICtrlDragSource* source, const VObject* object);
    virtual void AllowedToHandleDragEvents(bool allowed);

    // Non-virtual services.
    int ChildCtrlCount() const;
    Ctrl* GetChildAtIndex(int index) const;
    Ctrl* GetParent() const { return m_pParent; }
    bool IsADescendent(const Ctrl* other) const;
    bool IsHierarchyVisible() const;
    void CleanupChildren();
    void SortChildrenByZOrder(bool unused = false);
    static int CompareFnZOrder(const VObject** a, const VObject** b);

    const SRect& GetRect() const { return m_rect; }
    int Width() const { return m_rect.m_size.m_width; }
    int Height() const { return m_rect.m_size.m_height; }
    void SetWidth(int width);
    void SetHeight(int height);
    void SetPosition(int x, int y);
    void SetPosition(const SPoint& position);
    void ShiftBydXY(int dx, int dy);
    void ShiftBydXY(const SPoint& delta);
    // The own position plus every ancestor's, in the shared point (valid
    // until the next call).
    virtual SPoint& AbsoluteOffset();
    // The cached absolute offset with the control's size.
    SRect AbsRect() const;
    SRect AbsoluteRect() const { return AbsRect(); }
    const SPoint& CachedAbsoluteOffset() const { return m_absoluteOffset; }
    void RecalculateChildRects();
    // The direct child under a point relative to this control, or null.
    Ctrl* ChildAtRelativePoint(const SPoint& point);

    uint32_t GetFlags() const { return m_ulFlags; }
    bool IsEnabled() const { return (m_ulFlags & kFlagEnabled) != 0; }
    bool IsVisible() const { return (m_ulFlags & kFlagVisible) != 0; }
    bool IsHighlighted() const { return (m_ulFlags & kFlagHighlighted) != 0; }
    bool IsDynamicCtrl() const { return (m_ulFlags & kFlagDynamic) != 0; }
    bool IsToolTipEnabled() const { return (m_ulFlags & kFlagToolTip) != 0; }
    bool WantsAnimation() const { return (m_ulFlags & kFlagWantsAnimation) != 0; }
    bool IsRegisteredForAnimation() const { return (m_ulFlags & kFlagRegistered) != 0; }
    void SetNeedsAnimation(bool wanted);

    int GetID() const { return m_liID; }
    void SetID(int id) { m_liID = id; }
    short GetZOrder() const { return m_sZOrder; }
    void SetZOrder(short zOrder) { m_sZOrder = zOrder; }
    CtrlStyle* GetStyle() const { return m_pStyle; }
    ICtrlListener* GetListener() const { return m_pListener; }
    bool SetListener(ICtrlListener* listener);
    ICtrlToolTipProvider* GetToolTipProvider() const { return m_pToolTipProvider; }
    void SetToolTipProvider(ICtrlToolTipProvider* provider) { m_pToolTipProvider = provider; }
    const VString& GetOverloadClassName() const;
    void SetOverloadClassName(const char* name);
    bool GetAllowedToHandleDragEvents() const { return m_bDragEventsAllowed; }

    // Searches.
    Ctrl* GetChildWithName(const char* name, bool recursive);
    Ctrl* GetChildWithNameAndClass(const char* name, const VClass* pClass, bool recursive);
    Ctrl* GetChildWithDisplayName(const char* name, bool recursive);
    void GetChildrenWithClass(const VClass* pClass, CtrlArray* result, bool recursive);
    Ctrl* GetChildWithID(int id);
    Ctrl* GetChildWithIDRecursive(int id);
    // Binds a slot to the control of that name anywhere under the parent.
    static bool Connect(Ctrl** slot, Ctrl* parent, const char* name, int id, VClass* expected,
                        ICtrlListener* listener, bool unused = false);

    // The process-wide focus and modal controls (retained while set).
    static Ctrl* FocusCtrl() { return ms_pFocusCtrl; }
    static Ctrl* ModalCtrl() { return ms_pModalCtrl; }
    static void SetFocusCtrl(Ctrl* control);
    static void SetModalCtrl(Ctrl* control);

    // The shared default font, made on first use as "Arial" at 12. No
    // reference passes to the caller.
    static VFont* GetDefaultFont();
    // Retains the new font and releases the old one; the font already held
    // changes nothing. Null drops it (the next GetDefaultFont makes a new one).
    static void SetDefaultFont(VFont* font);

    // A key and its modifiers as text ("Shift+Ctrl+A"); a buffer of 31
    // characters or less is only emptied.
    static void ScancodeAndModifiers2String(int key, int modifiers, char* buffer, int length);

    // The skin cache.
    static void EnableSkinCache();
    static void ClearCachedSkins();
    static VXMLFile* FindCachedSkinForPath(const VString& path, VCriticalSection** lock);
    static void AddCachedSkinForPath(const VString& path, VXMLFile* document);

    // The dictionary keys (null before InitializeClass).
    static VString* keyString_id;
    static VString* keyString_x;
    static VString* keyString_y;
    static VString* keyString_width;
    static VString* keyString_height;
    static VString* keyString_name;
    static VString* keyString_styleName;
    static VString* keyString_zOrder;
    static VString* keyString_value;
    static VString* keyString_text;
    static VString* keyString_overld;
    static VString* keyString_displayName;
    static VString* keyString_displayDescription;
    static VString* keyString_helpURL;

protected:
    // Sends the shared event to the listener, when there is one.
    void SendEvent(int32_t eventID, int modifiers);
    bool SendDragEvent(int32_t eventID, int modifiers, const SPoint* point, const VObject* object);
    void SetFlag(uint32_t bit, bool on);
    // The mouse entered or left: the event unless the style turns it off.
    bool ReportMouseOver(int32_t eventID);
    // The rectangle straight from a skin, without SetRect.
    void SetRectRaw(const SRect& rect) { m_rect = rect; }

    uint32_t m_ulFlags = kFlagEnabled | kFlagVisible;
    CtrlStyle* m_pStyle = nullptr;
    int32_t m_liID = 0;
    SRect m_rect;
    SPoint m_absoluteOffset;
    Ctrl* m_pParent = nullptr;
    CtrlArray* m_pChildren = nullptr;
    ICtrlListener* m_pListener = nullptr;
    ICtrlToolTipProvider* m_pToolTipProvider = nullptr;
    VString* m_pOverloadClassName = nullptr;
    VString* m_pName = nullptr;
    VString* m_pDisplayName = nullptr;
    VString* m_pDisplayDescription = nullptr;
    int16_t m_sZOrder = 1;
    bool m_bDragEventsAllowed = true;

private:
    void ReadChildElements(VXMLFile& file, bool rectRead);
    void WriteControlElement(VXMLFile& file, bool withChildren);
    void ReadControlElement(VXMLFile& file, bool withChildren, bool keepName);

    static Ctrl* ms_pFocusCtrl;
    static Ctrl* ms_pModalCtrl;
    static VFont* ms_defaultFont;
    static SPoint ms_pr;
    static std::map<VString, VXMLCacheEntry>* ms_skinCache;
    static VCriticalSection* ms_skinCacheCritSect;
};

} // namespace VCtrl
