/*
 * Gives a control its place in a tree and the default behaviour that special controls build on.
 * Requests such as redraws, timers, tooltips and the search for the root climb the parent
 * pointers, while drawing, offset updates and animation registration go down through the child
 * arrays. RootCtrlInterface yields null unless an ancestor supplies a root, so a control must also
 * work outside a rooted tree. Focus, modal control, default font and dictionary keys are static
 * and shared by all controls. InitializeClass has to run before the dictionary methods have keys
 * to store or read anything, and UninitializeClass drops the shared state again.
 */
#include "VCtrl/Ctrl.h"

#include "VCtrl/IGraphicsContext.h"

#include "RetainedMember.h"

#include "application/VApplication.h"
#include "application/VFont.h"
#include "application/VMouse.h"

#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VDictionary.h"
#include "VFoundation/VException.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VMessage.h"
#include "VFoundation/VValue.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace VCtrl {

V_DEFINE_CLASS(Ctrl, IComponent)

Ctrl* Ctrl::ms_pFocusCtrl = nullptr;
// Holds a reference, as the focus pointer does, so both must be changed through their setters to
// keep the counts balanced.
Ctrl* Ctrl::ms_pModalCtrl = nullptr;
VFont* Ctrl::ms_defaultFont = nullptr;
// Result slot of AbsoluteOffset, which returns a reference to it. The next call on any control
// overwrites it, so callers copy the value at once.
SPoint Ctrl::ms_pr;
std::map<VString, Ctrl::VXMLCacheEntry>* Ctrl::ms_skinCache = nullptr;
// Made in InitializeClass and released in UninitializeClass after the cache itself is gone.
VCriticalSection* Ctrl::ms_skinCacheCritSect = nullptr;

// Null until InitializeClass has run. PutText and TextEntry skip a null key, so reading or writing
// parameters before that point does nothing.
VString* Ctrl::keyString_id = nullptr;
VString* Ctrl::keyString_x = nullptr;
VString* Ctrl::keyString_y = nullptr;
VString* Ctrl::keyString_width = nullptr;
VString* Ctrl::keyString_height = nullptr;
VString* Ctrl::keyString_name = nullptr;
VString* Ctrl::keyString_styleName = nullptr;
VString* Ctrl::keyString_zOrder = nullptr;
VString* Ctrl::keyString_value = nullptr;
VString* Ctrl::keyString_text = nullptr;
VString* Ctrl::keyString_overld = nullptr;
VString* Ctrl::keyString_displayName = nullptr;
VString* Ctrl::keyString_displayDescription = nullptr;
VString* Ctrl::keyString_helpURL = nullptr;

namespace {

constexpr const char* kDefaultFontName = "Arial";
constexpr int kDefaultFontSize = 12;

// Pairs each static pointer with its text, so that creation and release walk the same list. Some
// texts differ from the member names, such as "Z Order" and "dispName", and a changed text no
// longer matches dictionaries written with the old one.
const ClassString kKeyStrings[] = {
    {&Ctrl::keyString_id, "id"},
    {&Ctrl::keyString_x, "x"},
    {&Ctrl::keyString_y, "y"},
    {&Ctrl::keyString_width, "width"},
    {&Ctrl::keyString_height, "height"},
    {&Ctrl::keyString_name, "name"},
    {&Ctrl::keyString_styleName, "styleName"},
    {&Ctrl::keyString_zOrder, "Z Order"},
    {&Ctrl::keyString_value, "value"},
    {&Ctrl::keyString_text, "text"},
    {&Ctrl::keyString_overld, "overld"},
    {&Ctrl::keyString_displayName, "dispName"},
    {&Ctrl::keyString_displayDescription, "dispDesc"},
    {&Ctrl::keyString_helpURL, "helpURL"},
};

// Assigns a text to a string member made on first use.
void AssignText(VString*& member, const char* text)
{
    if (member == nullptr)
        member = VString::New();
    *member = text;
}

} // namespace

void Ctrl::InitializeClass()
{
    // The first key string doubles as the sign that the class is set up, which makes repeated
    // calls harmless.
    if (keyString_id != nullptr)
        return;
    MakeClassStrings(kKeyStrings);
    if (ms_skinCacheCritSect == nullptr)
        ms_skinCacheCritSect = new VCriticalSection();
}

void Ctrl::UninitializeClass()
{
    // The setters release what the static pointers hold. Clearing the focus also asks the old
    // control for a redraw, so this runs while that reference still keeps the control alive.
    SetDefaultFont(nullptr);
    SetModalCtrl(nullptr);
    SetFocusCtrl(nullptr);
    ReleaseClassStrings(kKeyStrings);
    ClearCachedSkins();
    delete ms_skinCache;
    ms_skinCache = nullptr;
    // Goes last, after the cache has been cleared and its map deleted.
    if (ms_skinCacheCritSect != nullptr) {
        ms_skinCacheCritSect->Release();
        ms_skinCacheCritSect = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Construction

Ctrl::Ctrl(VClass* pClass, CtrlStyle* style) : IComponent(pClass != nullptr ? pClass : TheClass(), false, -1),
                                               m_pStyle(style)
{
    // Balanced by ReleaseRetained in the destructor; SetStyle exchanges the reference in between.
    if (m_pStyle != nullptr)
        m_pStyle->Retain();
}

// Withdraws the control from whatever may still point at it: the root's animation list, its
// children's parent pointers, the root's own notes and the focus pointer.
Ctrl::~Ctrl()
{
    if (IsRegisteredForAnimation() && m_pParent != nullptr) {
        if (ICtrlRoot* root = m_pParent->RootCtrlInterface())
            root->UnRegisterForAnimation(this);
        m_ulFlags &= ~kFlagRegistered;
    }
    // Cleared before the children go, so that SendEvent finds no listener while the control is
    // being torn down.
    m_pListener = nullptr;
    if (m_pChildren != nullptr) {
        // Sets each child's parent pointer to null. A child that someone else still retains would
        // otherwise keep pointing at this destroyed parent.
        RemoveAllChildren();
        m_pChildren->Release();
        m_pChildren = nullptr;
    }
    ReleaseRetained(m_pStyle);
    if (m_pParent != nullptr) {
        ICtrlRoot* root = m_pParent->RootCtrlInterface();
        if (root != nullptr && root->GetCtrl() != this)
            root->CleanupChild(this);
    }
    // Only the pointer is cleared. Going through SetFocusCtrl would call Invalidate and Release on
    // an object whose destructor is already running.
    if (ms_pFocusCtrl == this)
        ms_pFocusCtrl = nullptr;
    ReleaseRetained(m_pName);
    ReleaseRetained(m_pDisplayName);
    ReleaseRetained(m_pDisplayDescription);
    ReleaseRetained(m_pOverloadClassName);
}

// Copies the settings and then deep-copies the children. Parent and listener are not taken over,
// so the target stays where it is in its own tree.
Ctrl& Ctrl::operator=(const Ctrl& other)
{
    if (&other == this)
        return *this;
    m_ulFlags = other.m_ulFlags;
    m_absoluteOffset = other.m_absoluteOffset;
    m_liID = other.m_liID;
    SetName(other.GetName().Buffer());
    SetDisplayName(other.GetDisplayName().Buffer());
    m_sZOrder = other.m_sZOrder;
    SetStyle(other.m_pStyle);
    SetRect(other.m_rect);
    SetText(other.GetText().Buffer());
    // A name that is not empty resists being replaced, so it is emptied first to let the next call
    // take effect.
    SetOverloadClassName(nullptr);
    SetOverloadClassName(other.GetOverloadClassName().Buffer());
    m_pToolTipProvider = other.m_pToolTipProvider;
    RemoveAllChildren();
    const int count = other.ChildCtrlCount();
    for (int i = 0; i < count; ++i) {
        Ctrl* child = other.GetChildAtIndex(i);
        // Children flagged as dynamic are left out, so the target can end up with fewer children
        // than the source.
        if (child == nullptr || child->IsDynamicCtrl())
            continue;
        Ctrl* copy = static_cast<Ctrl*>(child->Copy());
        if (copy == nullptr)
            continue;
        // Init with this as parent puts the copy into the child array through SetParent and
        // AddChild, and works out its absolute offset under the new parent.
        copy->Init(copy->m_liID, copy->m_rect, this, copy->m_pListener);
        // Drops the reference that Copy returned; the child array keeps the copy alive from here
        // on.
        copy->Release();
    }
    return *this;
}

// Creates an object of the control's run-time class and assigns this control to it. The caller
// receives the reference and must release it; null means that no instance could be made or that it
// was not a Ctrl.
VObject* Ctrl::Copy() const
{
    VObject* instance = Class()->NewInstance();
    if (instance == nullptr)
        return nullptr;
    // The cast below is unchecked, so an instance of another class has to be turned away here.
    if (!instance->IsKindOfClass(Ctrl::TheClass())) {
        instance->Release();
        return nullptr;
    }
    *static_cast<Ctrl*>(instance) = *this;
    return instance;
}

void Ctrl::GetDescription(VString& out) const
{
    out.Format("%s (name: %s id:%i, Rect[%i,%i,%i,%i] AbsRect[%i,%i,%i,%i])", ClassName(), GetName().Buffer(),
               m_liID, m_rect.m_origin.m_x, m_rect.m_origin.m_y, m_rect.m_size.m_width, m_rect.m_size.m_height,
               m_absoluteOffset.m_x, m_absoluteOffset.m_y, m_rect.m_size.m_width, m_rect.m_size.m_height);
}

// Takes identifier 0 as a new float value. A false return tells the sender that the message was
// not used.
bool Ctrl::MessageReceive(VMessage* message)
{
    if (message == nullptr || message->GetIdentifier() != 0)
        return false;
    SetValue(message->GetFirstValue().ValueAsFloat());
    return true;
}

void Ctrl::GetParameterName(int, VString&) const {}
float Ctrl::GetParameterValue(int) const { return 0.0f; }
void Ctrl::SetParameterValue(int, float) {}
// The component tree mirrors the control tree: sub-components are the children, and the parent
// component is the parent control.
int Ctrl::GetSubComponentCount() const { return ChildCtrlCount(); }
IComponent* Ctrl::GetSubComponent(int index) { return GetChildAtIndex(index); }
const char* Ctrl::GetComponentName() const { return GetName().Buffer(); }
IComponent* Ctrl::GetParentComponent() const { return m_pParent; }

// The parent is set before the rectangle because SetRect derives the absolute offset from the
// parent chain. Calling it again with the current parent is allowed, as SetParamsFromDictionary
// does: SetParent then leaves the tree alone and only the id, rectangle and listener are applied.
bool Ctrl::Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener)
{
    m_liID = id;
    SetParent(parent);
    SetRect(rect);
    m_pListener = listener;
    return true;
}

// ---------------------------------------------------------------------------
// The tree

bool Ctrl::AddChild(Ctrl* child)
{
    if (child == nullptr)
        return false;
    // The array is made with the first child, so a control that never had one has a null array.
    // That is why the loops over children test the pointer first.
    if (m_pChildren == nullptr) {
        m_pChildren = CtrlArray::NewTyped();
        if (m_pChildren == nullptr)
            return false;
    }
    // Only the array changes here. The child's parent pointer is the business of SetParent, which
    // sets it before making this call.
    return m_pChildren->AddObjectTyped(child);
}

// Returns true when there is nothing to remove from, meaning a null child or no array, and false
// when the array does not contain the child.
bool Ctrl::RemoveChild(Ctrl* child)
{
    if (child == nullptr || m_pChildren == nullptr)
        return true;
    // The array's reference may be the last one. This one keeps the child valid until its parent
    // pointer has been cleared below.
    VObjectRef<Ctrl> keep(child);
    if (!m_pChildren->ContainsObject(child))
        return false;
    // The child's rectangle is in this control's coordinates, so its area can be passed to
    // Invalidate as it stands.
    const SRect& rect = child->GetRect();
    Invalidate(rect.m_origin.m_x, rect.m_origin.m_y, rect.m_size.m_width, rect.m_size.m_height, this);
    const bool removed = m_pChildren->RemoveObject(child);
    if (ICtrlRoot* root = RootCtrlInterface())
        root->CleanupChild(child);
    // The child still has its parent pointer at this point, and SetParent needs it to reach the
    // root and end the animation registrations of the subtree.
    child->SetParent(nullptr);
    return removed;
}

bool Ctrl::RemoveAllChildren()
{
    if (m_pChildren == nullptr)
        return true;
    // Compared with each direct child below, so that a removed child does not stay focused or
    // modal.
    Ctrl* const focus = ms_pFocusCtrl;
    Ctrl* const modal = ms_pModalCtrl;
    // The root forgets each child too, so no dropped child stays its hover
    // or highlighted control.
    ICtrlRoot* root = RootCtrlInterface();
    // The array keeps its references until RemoveAllObjects after the loop, so dropping the focus
    // or modal reference inside the loop leaves the child alive for the calls that follow.
    for (int i = m_pChildren->Count() - 1; i >= 0; --i) {
        Ctrl* child = m_pChildren->ObjectAtIndex(i);
        if (child == nullptr)
            continue;
        if (child == focus)
            SetFocusCtrl(nullptr);
        if (child == modal)
            SetModalCtrl(nullptr);
        if (root != nullptr)
            root->CleanupChild(child);
        child->SetParent(nullptr);
    }
    m_pChildren->RemoveAllObjects();
    Invalidate();
    return true;
}

// Moves the control under a new parent, or detaches it when given null. Detaching does not take it
// out of the old parent's array; RemoveChild and RemoveAllChildren do that around their call to
// this method.
bool Ctrl::SetParent(Ctrl* parent)
{
    if (parent == nullptr) {
        // Both steps find the root through m_pParent, so they must come before the pointer is
        // cleared.
        CleanupChildren();
        if (m_pParent != nullptr)
            DisconnectedFromRoot();
        m_pParent = nullptr;
        return true;
    }
    // Read before anything moves, to tell afterwards whether the control has come under a
    // different root.
    ICtrlRoot* previousRoot = RootCtrlInterface();
    bool result = true;
    if (parent != m_pParent) {
        // RemoveChild drops the old parent's reference, which may be the last one, before the new
        // parent's array takes its own.
        VObjectRef<Ctrl> keep(this);
        if (m_pParent != nullptr) {
            m_pParent->RemoveChild(this);
            // Leaving the old parent disconnected the subtree: a new parent
            // under the same root must connect it again.
            previousRoot = nullptr;
        }
        m_pParent = parent;
        result = parent->AddChild(this);
    }
    // With an unchanged parent both roots are equal and nothing is connected twice. Without a root
    // the connection waits until an ancestor is attached to one, since ConnectedToRoot walks the
    // whole subtree.
    ICtrlRoot* root = RootCtrlInterface();
    if (root != nullptr && root != previousRoot)
        ConnectedToRoot();
    return result;
}

// Lets the root forget the descendants, deepest first. The control itself is not reported;
// RemoveChild and RemoveAllChildren do that with their own CleanupChild call.
void Ctrl::CleanupChildren()
{
    ICtrlRoot* root = RootCtrlInterface();
    if (root == nullptr || m_pChildren == nullptr)
        return;
    for (int i = m_pChildren->Count() - 1; i >= 0; --i) {
        Ctrl* child = m_pChildren->ObjectAtIndex(i);
        if (child == nullptr)
            continue;
        child->CleanupChildren();
        root->CleanupChild(child);
    }
}

// Runs through the subtree, children before parents, and registers those controls that want
// animation. The registered flag keeps a second call from registering a control twice.
void Ctrl::ConnectedToRoot()
{
    if (m_pChildren != nullptr)
        for (int i = 0; i < m_pChildren->Count(); ++i)
            if (Ctrl* child = m_pChildren->ObjectAtIndex(i))
                child->ConnectedToRoot();
    if (WantsAnimation() && !IsRegisteredForAnimation()) {
        if (ICtrlRoot* root = RootCtrlInterface()) {
            root->RegisterForAnimation(this);
            m_ulFlags |= kFlagRegistered;
        }
    }
}

// Counterpart of ConnectedToRoot. The wish for animation stays set, so the control is registered
// again when it later joins a root.
void Ctrl::DisconnectedFromRoot()
{
    if (m_pChildren != nullptr)
        for (int i = 0; i < m_pChildren->Count(); ++i)
            if (Ctrl* child = m_pChildren->ObjectAtIndex(i))
                child->DisconnectedFromRoot();
    if (IsRegisteredForAnimation()) {
        if (ICtrlRoot* root = RootCtrlInterface())
            root->UnRegisterForAnimation(this);
        m_ulFlags &= ~kFlagRegistered;
    }
}

// Without a root only the wish is recorded, and ConnectedToRoot acts on it later. The early return
// keeps registrations and removals paired.
void Ctrl::SetNeedsAnimation(bool wanted)
{
    if (WantsAnimation() == wanted)
        return;
    if (ICtrlRoot* root = RootCtrlInterface()) {
        if (wanted) {
            root->RegisterForAnimation(this);
            m_ulFlags |= kFlagRegistered;
        } else {
            root->UnRegisterForAnimation(this);
            m_ulFlags &= ~kFlagRegistered;
        }
    }
    SetFlag(kFlagWantsAnimation, wanted);
}

ICtrlRoot* Ctrl::RootCtrlInterface()
{
    return m_pParent != nullptr ? m_pParent->RootCtrlInterface() : nullptr;
}

const CtrlArray* Ctrl::GetChildCtrlArray() const { return m_pChildren; }
CtrlArray* Ctrl::GetMutableChildCtrlArray() { return m_pChildren; }

int Ctrl::ChildCtrlCount() const
{
    return m_pChildren != nullptr ? m_pChildren->Count() : 0;
}

// An index out of range and a missing array both give null, and GetSubComponent passes that null
// on to its caller.
Ctrl* Ctrl::GetChildAtIndex(int index) const
{
    if (m_pChildren == nullptr || index < 0 || index >= m_pChildren->Count())
        return nullptr;
    return m_pChildren->ObjectAtIndex(index);
}

// True when the other control lies somewhere below this one. The walk starts at the other's
// parent, so a control is not its own descendant.
bool Ctrl::IsADescendent(const Ctrl* other) const
{
    if (other == nullptr)
        return false;
    for (const Ctrl* c = other->m_pParent; c != nullptr; c = c->m_pParent)
        if (c == this)
            return true;
    return false;
}

// A single hidden ancestor is enough for false. Whether the topmost control has a root plays no
// part.
bool Ctrl::IsHierarchyVisible() const
{
    for (const Ctrl* c = this; c != nullptr; c = c->m_pParent)
        if (!c->IsVisible())
            return false;
    return true;
}

// Compares two array slots, hence the double pointers. Lower z-orders come first and null entries
// last, so 5, null, 2 becomes 2, 5, null. Equal z-orders give 0, which leaves their relative order
// to the sort.
int Ctrl::CompareFnZOrder(const VObject** a, const VObject** b)
{
    if (a == b || *a == *b)
        return 0;
    if (*a == nullptr)
        return 1;
    if (*b == nullptr)
        return -1;
    const short za = static_cast<const Ctrl*>(*a)->m_sZOrder;
    const short zb = static_cast<const Ctrl*>(*b)->m_sZOrder;
    return za < zb ? -1 : (za > zb ? 1 : 0);
}

// Sorts the whole subtree, the deeper levels first. Draw walks the arrays from the front, so after
// sorting a child with a higher z-order is painted over its lower siblings.
void Ctrl::SortChildrenByZOrder(bool unused)
{
    if (m_pChildren == nullptr)
        return;
    for (int i = 0; i < m_pChildren->Count(); ++i)
        if (Ctrl* child = m_pChildren->ObjectAtIndex(i))
            child->SortChildrenByZOrder(unused);
    m_pChildren->SortWithComparisonFn(reinterpret_cast<int (*)(const void*, const void*)>(&CompareFnZOrder));
}

// ---------------------------------------------------------------------------
// Geometry

void Ctrl::SetRect(int x, int y, int width, int height)
{
    const SRect previous = m_rect;
    m_rect.SetRect(x, y, width, height);
    // Recalculated even when the rectangle is unchanged, because the parent may have changed: Init
    // with the old rectangle under a new parent still needs new offsets here and in all children.
    m_absoluteOffset = AbsoluteOffset();
    RecalculateChildRects();
    if (previous != m_rect)
        Invalidate();
}

void Ctrl::SetRect(const SPoint& origin, const SSize& size)
{
    SetRect(origin.m_x, origin.m_y, size.m_width, size.m_height);
}

void Ctrl::SetRect(const SRect& rect)
{
    SetRect(rect.m_origin.m_x, rect.m_origin.m_y, rect.m_size.m_width, rect.m_size.m_height);
}

void Ctrl::SetWidth(int width)
{
    SetRect(m_rect.m_origin.m_x, m_rect.m_origin.m_y, width, m_rect.m_size.m_height);
}

void Ctrl::SetHeight(int height)
{
    SetRect(m_rect.m_origin.m_x, m_rect.m_origin.m_y, m_rect.m_size.m_width, height);
}

// Unlike SetRect this requests no redraw, and neither do the ShiftBydXY methods built on it. A
// caller that needs one calls Invalidate.
void Ctrl::SetPosition(int x, int y)
{
    m_rect.m_origin = SPoint(x, y);
    m_absoluteOffset = AbsoluteOffset();
    RecalculateChildRects();
}

void Ctrl::SetPosition(const SPoint& position)
{
    SetPosition(position.m_x, position.m_y);
}

void Ctrl::ShiftBydXY(int dx, int dy)
{
    SetPosition(m_rect.m_origin.m_x + dx, m_rect.m_origin.m_y + dy);
}

void Ctrl::ShiftBydXY(const SPoint& delta)
{
    ShiftBydXY(delta.m_x, delta.m_y);
}

// Adds up the origins along the parent chain. A control at (5, 7) in a topmost parent at (10, 20)
// gives (15, 27). It climbs the chain each time and does not read the parents' cached offsets, so
// a stale cache above does no harm. The returned reference is to the shared ms_pr.
SPoint& Ctrl::AbsoluteOffset()
{
    if (m_pParent == nullptr) {
        ms_pr = m_rect.m_origin;
    } else {
        const SPoint parentOffset = m_pParent->AbsoluteOffset();
        ms_pr = parentOffset + m_rect.m_origin;
    }
    return ms_pr;
}

// Uses the cached offset, which is as fresh as the last SetRect or SetPosition on this control or
// an ancestor.
SRect Ctrl::AbsRect() const
{
    return SRect(m_absoluteOffset, m_rect.m_size);
}

// The children's own rectangles are relative to their parent and stay as they are; only the cached
// absolute offsets below this control are renewed.
void Ctrl::RecalculateChildRects()
{
    if (m_pChildren == nullptr)
        return;
    for (int i = 0; i < m_pChildren->Count(); ++i) {
        Ctrl* child = m_pChildren->ObjectAtIndex(i);
        if (child == nullptr)
            continue;
        child->m_absoluteOffset = child->AbsoluteOffset();
        child->RecalculateChildRects();
    }
}

// The point is in the control's own coordinates, with (0, 0) at its top left. An active area given
// by the style replaces the full rectangle, and a disabled control is not hit anywhere.
bool Ctrl::PointInActiveZone(const SPoint& point)
{
    if (!IsEnabled())
        return false;
    if (m_pStyle != nullptr && m_pStyle->GetActiveAreaRect() != nullptr) {
        const SRect& area = m_pStyle->GetActiveAreaRect()->GetRect();
        return point.IsInRect(area.m_origin.m_x, area.m_origin.m_y, area.m_size.m_width, area.m_size.m_height);
    }
    return point.IsInRect(0, 0, m_rect.m_size.m_width, m_rect.m_size.m_height);
}

// Finds the direct child with the highest z-order under a point given in this control's
// coordinates.
Ctrl* Ctrl::ChildAtRelativePoint(const SPoint& point)
{
    if (m_pChildren == nullptr)
        return nullptr;
    Ctrl* best = nullptr;
    // A child must beat this rank, so one with a z-order of 0 or less is not found.
    int bestRank = 0;
    for (int i = m_pChildren->Count() - 1; i >= 0; --i) {
        Ctrl* child = m_pChildren->ObjectAtIndex(i);
        if (child == nullptr || !child->IsVisible())
            continue;
        if (!child->PointInActiveZone(point - child->m_rect.m_origin))
            continue;
        // The strict comparison and the backward walk settle ties for the later child, which Draw
        // paints on top: with two hits of z-order 3 at indexes 0 and 1, index 1 wins.
        if (child->m_sZOrder > bestRank) {
            best = child;
            bestRank = child->m_sZOrder;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// Flags, focus and modal control

void Ctrl::SetEnabled(bool enabled)
{
    SetFlag(kFlagEnabled, enabled);
}

void Ctrl::SetVisible(bool visible)
{
    if (visible == IsVisible())
        return;
    // Hidden after the redraw request, shown before it, so that the area
    // is redrawn either way.
    if (!visible)
        Invalidate();
    SetFlag(kFlagVisible, visible);
    if (visible)
        Invalidate();
}

void Ctrl::SetUserEnableState(bool enabled)
{
    SetVisible(enabled);
    SetEnabled(enabled);
}

void Ctrl::SetToolTipEnabled(bool enabled)
{
    SetFlag(kFlagToolTip, enabled);
}

void Ctrl::SetDynamicCtrl(bool dynamic)
{
    SetFlag(kFlagDynamic, dynamic);
}

void Ctrl::SetHighlighted(bool highlighted)
{
    // Only a style that lacks the highlight flag blocks the change; a control without any style
    // can be highlighted.
    if (m_pStyle != nullptr && !m_pStyle->HasFlag(CtrlStyle::kHighlight))
        return;
    if (highlighted == IsHighlighted())
        return;
    SetFlag(kFlagHighlighted, highlighted);
    Invalidate();
}

void Ctrl::SetFlag(uint32_t bit, bool on)
{
    if (on)
        m_ulFlags |= bit;
    else
        m_ulFlags &= ~bit;
}

bool Ctrl::IsFocused() const { return ms_pFocusCtrl == this; }
bool Ctrl::IsModal() const { return ms_pModalCtrl == this; }

void Ctrl::SetFocusCtrl(Ctrl* control)
{
    if (control == ms_pFocusCtrl)
        return;
    if (Ctrl* previous = ms_pFocusCtrl) {
        // Cleared before the redraw request, so IsFocused already answers false for the old
        // control. Release comes last because it may destroy that control.
        ms_pFocusCtrl = nullptr;
        previous->Invalidate();
        previous->Release();
    }
    if (control == nullptr)
        return;
    control->Retain();
    ms_pFocusCtrl = control;
    // Only the control that gains the focus reports an event; the one that loses it is merely
    // redrawn.
    if (control->m_pListener != nullptr) {
        CtrlEvent* event = CtrlEvent::DefaultCtrlEvent(control, CtrlEvent::kGotFocus, 0);
        control->m_pListener->ControlEvent(event);
    }
    control->Invalidate();
}

void Ctrl::SetModalCtrl(Ctrl* control)
{
    // Swaps the references and nothing more: no event and no redraw, unlike the focus.
    ExchangeRetained(ms_pModalCtrl, control);
}

// ---------------------------------------------------------------------------
// Names, text and values

const VString& Ctrl::GetName() const { return StringOrEmpty(m_pName); }
// These members stay null until their setter first runs, so the getters go through StringOrEmpty
// to have a string to return.
const VString& Ctrl::GetDisplayName() const { return StringOrEmpty(m_pDisplayName); }
const VString& Ctrl::GetDisplayDescription() const { return StringOrEmpty(m_pDisplayDescription); }

// Null leaves the current name untouched; an empty string is the way to clear it. The display name
// and description follow the same rule.
void Ctrl::SetName(const char* name)
{
    if (name != nullptr)
        AssignText(m_pName, name);
}

void Ctrl::SetDisplayName(const char* name)
{
    if (name != nullptr)
        AssignText(m_pDisplayName, name);
}

void Ctrl::SetDisplayDescription(const char* description)
{
    if (description != nullptr)
        AssignText(m_pDisplayDescription, description);
}

const VString& Ctrl::GetOverloadClassName() const { return StringOrEmpty(m_pOverloadClassName); }

// The first name that is not empty wins: "A" followed by "B" keeps "A". Null empties the name,
// after which "B" is accepted.
void Ctrl::SetOverloadClassName(const char* name)
{
    if (name == nullptr) {
        if (m_pOverloadClassName != nullptr)
            *m_pOverloadClassName = "";
        return;
    }
    if (m_pOverloadClassName != nullptr && !m_pOverloadClassName->IsEmpty())
        return;
    AssignText(m_pOverloadClassName, name);
}

const VString& Ctrl::GetText() const { return VString::EmptyString(); }
// The base control has no text, yet it answers true although the argument is ignored.
bool Ctrl::SetText(const char*) { return true; }

bool Ctrl::BoolValue() const { return false; }
float Ctrl::FloatValue() const { return 0.0f; }
double Ctrl::DoubleValue() const { return static_cast<double>(FloatValue()); }
int Ctrl::IntValue() const { return 0; }
const VString* Ctrl::StringValue() const { return nullptr; }

void Ctrl::SetValue(float) {}
void Ctrl::SetValueAndSend(float) {}
// Forwards to the float overload, so a control that handles only floats receives doubles as well,
// at float precision.
void Ctrl::SetValue(double value) { SetValue(static_cast<float>(value)); }
void Ctrl::SetValue(bool) {}
void Ctrl::SetValue(int) {}
void Ctrl::SetValue(const VString&) {}

// Picks the overload that fits the stored type. A double ends in the float overload by way of the
// double one, and types without a case are ignored.
void Ctrl::SetValue(const SValue& value)
{
    switch (value.Type()) {
    case SValue::e_bool:
        SetValue(value.ValueAsBool());
        break;
    case SValue::e_int:
        SetValue(static_cast<int>(value.ValueAsInt()));
        break;
    case SValue::e_double:
        SetValue(value.ValueAsDouble());
        break;
    default:
        break;
    }
}

VObject* Ctrl::GetObject() { return this; }

void Ctrl::SetStyle(CtrlStyle* style)
{
    ExchangeRetained(m_pStyle, style);
}

void Ctrl::FlushStyle() {}

// ---------------------------------------------------------------------------
// Listener, events and timers

bool Ctrl::SetListener(ICtrlListener* listener)
{
    // Kept as a plain pointer without a reference, so the listener has to stay alive until it is
    // replaced or the control is gone.
    m_pListener = listener;
    return true;
}

void Ctrl::SendEvent(int32_t eventID, int modifiers)
{
    if (m_pListener == nullptr)
        return;
    m_pListener->ControlEvent(CtrlEvent::DefaultCtrlEvent(this, eventID, modifiers));
}

bool Ctrl::TimerSet(int id, int milliseconds, Ctrl* target)
{
    // The root runs the timers; a control outside a tree has none.
    if (m_pParent == nullptr)
        return false;
    // The first control in the chain fills in itself as target. The ancestors pass that target on
    // unchanged, so whoever runs the timer knows which control asked.
    return m_pParent->TimerSet(id, milliseconds, target != nullptr ? target : this);
}

bool Ctrl::TimerKill(int id, Ctrl* target)
{
    if (m_pParent == nullptr)
        return false;
    return m_pParent->TimerKill(id, target != nullptr ? target : this);
}

// The timer id is not passed on. A listener sees the same kTimer event whichever timer fired.
bool Ctrl::OnTimer(int)
{
    if (m_pListener != nullptr) {
        // A control outside a tree has no root to ask for the modifiers.
        ICtrlRoot* root = RootCtrlInterface();
        SendEvent(CtrlEvent::kTimer, root != nullptr ? root->GetModifiers() : 0);
    }
    return true;
}

bool Ctrl::OnAnimate(VNotification*) { return false; }

// ---------------------------------------------------------------------------
// Default mouse, key and drag handlers

bool Ctrl::OnMouseLButtonDown(const SPoint&, int) { return false; }
bool Ctrl::OnMouseLButtonUp(const SPoint&, int) { return false; }
bool Ctrl::OnMouseRButtonDown(const SPoint&, int) { return false; }
bool Ctrl::OnMouseRButtonUp(const SPoint&, int) { return false; }
bool Ctrl::OnMouseLButtonDblClick(const SPoint&, int) { return false; }
bool Ctrl::OnMouseWheel(const SPoint&, float, int) { return false; }

bool Ctrl::OnMouseMove(const SPoint&, int)
{
    if (!IsEnabled() || !IsVisible())
        return false;
    // Null makes UpdateToolTip name this control as the one the tooltip is for.
    if (IsToolTipEnabled())
        UpdateToolTip(nullptr);
    return true;
}

// Shared by entering and leaving. A style with kNoMouseOverEvent silences the event, but the
// result is still true; only a disabled or hidden control answers false.
bool Ctrl::ReportMouseOver(int32_t eventID)
{
    if (!IsEnabled() || !IsVisible())
        return false;
    if (m_pStyle == nullptr || !m_pStyle->HasFlag(CtrlStyle::kNoMouseOverEvent))
        SendEvent(eventID, 0);
    return true;
}

bool Ctrl::OnMouseEntered(const SPoint&, int)
{
    return ReportMouseOver(CtrlEvent::kMouseEnter);
}

bool Ctrl::OnMouseExited(const SPoint&, int)
{
    return ReportMouseOver(CtrlEvent::kMouseExit);
}

bool Ctrl::OnKeyDown(int, int) { return false; }
bool Ctrl::OnKeyUp(int, int) { return false; }
bool Ctrl::OnModifiersChanged(int) { return false; }
bool Ctrl::OnChar(unsigned int) { return false; }

// Asks up the chain on behalf of the control that started the question. Outside a tree the answer
// is (0, 0).
SPoint Ctrl::GetMouseDownPoint(Ctrl* control)
{
    if (m_pParent == nullptr)
        return SPoint(0, 0);
    return m_pParent->GetMouseDownPoint(control != nullptr ? control : this);
}

void Ctrl::UpdateToolTip(Ctrl* control)
{
    if (m_pParent != nullptr)
        m_pParent->UpdateToolTip(control != nullptr ? control : this);
}

// The result tells whether drag events are allowed here, not whether anyone listened: without a
// listener it is still true.
bool Ctrl::SendDragEvent(int32_t eventID, int modifiers, const SPoint* point, const VObject* object)
{
    if (!m_bDragEventsAllowed)
        return false;
    if (m_pListener == nullptr)
        return true;
    CtrlEvent* event = CtrlEvent::DefaultCtrlEvent(this, eventID, modifiers);
    // Leaving and cancelling come without a position, so the event then keeps the point that
    // DefaultCtrlEvent gave it.
    if (point != nullptr)
        event->SetPoint(*point);
    event->SetDraggedObject(const_cast<VObject*>(object));
    m_pListener->ControlEvent(event);
    return true;
}

bool Ctrl::OnDroppedObject(const SPoint& point, int modifiers, VObject* object, ICtrlDragSource*)
{
    return SendDragEvent(CtrlEvent::kDroppedObject, modifiers, &point, object);
}

bool Ctrl::DragEnter(const ICtrlDragSource*, const VObject* object, const SPoint& point, int modifiers)
{
    return SendDragEvent(CtrlEvent::kDragEnter, modifiers, &point, object);
}

bool Ctrl::DragMove(const ICtrlDragSource*, const VObject* object, const SPoint& point, int modifiers)
{
    return SendDragEvent(CtrlEvent::kDragMove, modifiers, &point, object);
}

bool Ctrl::DragExit(const ICtrlDragSource*, const VObject* object)
{
    return SendDragEvent(CtrlEvent::kDragExit, 0, nullptr, object);
}

bool Ctrl::DragCancelled(const ICtrlDragSource*, const VObject* object)
{
    return SendDragEvent(CtrlEvent::kDragCancel, 0, nullptr, object);
}

bool Ctrl::CanAcceptDraggedObject(const ICtrlDragSource*, const VObject*) { return false; }

VMouseCursor* Ctrl::GetDragCursor(const ICtrlDragSource*, const VObject*)
{
    return VMouseCursor::SystemCursor(VMouseCursor::kHandCursor);
}

bool Ctrl::StartDragFromSourceWithObject(ICtrlDragSource* source, VObject* object)
{
    ICtrlRoot* root = RootCtrlInterface();
    return root != nullptr && root->StartDragFromSourceWithObject(source, object);
}

void Ctrl::AllowedToHandleDragEvents(bool allowed) { m_bDragEventsAllowed = allowed; }

bool Ctrl::CanSelectInGUIEditor(const Ctrl*) { return true; }

// ---------------------------------------------------------------------------
// Drawing

void Ctrl::Draw(IGraphicsContext& context)
{
    // Covers every z-order a short can hold from 0 upwards; children with a negative one are not
    // drawn by this overload.
    Draw(context, 0, 0x7FFF);
}

void Ctrl::DrawReverseOrder(IGraphicsContext& context)
{
    DrawReverseOrder(context, 0, 0x7FFF);
}

namespace {

// Both sides must be 0. A rectangle of 0 by 10 still counts as an area here.
bool IsNoArea(const SRect& rect)
{
    return rect.m_size.m_width == 0 && rect.m_size.m_height == 0;
}

// The part of a child to be drawn, in the child's own coordinates. A 0 by 0
// update rectangle means the whole area is being drawn.
SRect ChildVisibleRect(const SRect& childAbs, const SRect* parentAbs, const SRect& update)
{
    // With a child at (100, 50) sized 40 by 20 and an update rectangle at (110, 40) sized 100 by
    // 20, the overlap is (110, 50) sized 30 by 10. In the child's coordinates that becomes (10, 0)
    // sized 30 by 10.
    SRect visible = childAbs;
    if (parentAbs != nullptr)
        visible = visible.IntersectionWithRect(*parentAbs);
    if (!IsNoArea(update))
        visible = visible.IntersectionWithRect(update);
    if (!IsNoArea(visible)) {
        visible.m_origin.m_x -= childAbs.m_origin.m_x;
        visible.m_origin.m_y -= childAbs.m_origin.m_y;
    }
    return visible;
}

// Draws a child in the z-order range at its offset, unless it lies outside
// the update rectangle (and not everything is drawn).
void DrawChildAt(IGraphicsContext& context, Ctrl* child, bool drawAll, short lowestZOrder, short highestZOrder,
                 const SRect* parentAbs)
{
    if (child == nullptr || !child->IsVisible() || child->GetZOrder() < lowestZOrder ||
        child->GetZOrder() > highestZOrder)
        return;
    const SRect& update = context.GetUpdateRect();
    const SRect childAbs = child->AbsRect();
    // Both rectangles are absolute here, whereas the origin shift below uses the position relative
    // to the parent, because the context's origin already stands at the parent.
    if (!drawAll && !update.RectIntersectsRect(childAbs))
        return;
    const SPoint position = child->GetRect().m_origin;
    context.OffsetOrigin(position.m_x, position.m_y);
    context.SetVisibleRect(ChildVisibleRect(childAbs, parentAbs, update));
    child->Draw(context);
    // Not reached when the child's Draw throws. Both callers therefore save the origin and put it
    // back in their handlers.
    context.OffsetOrigin(-position.m_x, -position.m_y);
}

} // namespace

// Draws the children from the front of the array, so later ones cover earlier ones. Exceptions do
// not leave this method: the inner handler deals with a failing child, the outer one with failures
// of the context calls around the loop.
void Ctrl::Draw(IGraphicsContext& context, short lowestZOrder, short highestZOrder)
{
    if (!IsVisible() || m_pChildren == nullptr || m_pChildren->Count() == 0)
        return;
    try {
        const SRect update = context.GetUpdateRect();
        // True when no update rectangle is set or when the visible rectangle holds this whole
        // control. The overlap test for each child is then skipped.
        const bool drawAll =
            IsNoArea(update) || context.GetVisibleRect().ContainsRect(SRect(0, 0, Width(), Height()));
        context.SaveState();
        const SRect savedVisible = context.GetVisibleRect();
        const SPoint savedOrigin = context.GetOriginOffset();
        const SRect ownAbs = AbsRect();
        // Declared outside the inner try so that the handler can name the class of the child that
        // failed.
        Ctrl* drawing = nullptr;
        try {
            for (int i = 0; i < m_pChildren->Count(); ++i) {
                drawing = m_pChildren->ObjectAtIndex(i);
                DrawChildAt(context, drawing, drawAll, lowestZOrder, highestZOrder, &ownAbs);
            }
        } catch (...) {
            // The failed child left the origin shifted. The loop has ended as well, so the
            // children after it are not drawn in this call.
            context.SetOriginOffset(savedOrigin);
            char message[256];
            std::snprintf(message, sizeof(message), "Exception when drawing %s\n",
                          drawing != nullptr ? drawing->ClassName() : "?");
            VLog::Trace("%s", message);
            // The alert appears only for the first failure. The flag set here reduces later ones
            // to the trace line, since a control that fails on every redraw would otherwise raise
            // a box each time.
            if (!VExceptionManager::ExceptionHasOccured()) {
                VApplication::AlertBox("%s: %s", VApplication::GetApplicationFilename().Buffer(), message);
                VExceptionManager::SetExceptionHasOccured(true);
            }
        }
        context.RestoreState();
        // DrawChildAt set the visible rectangle anew for each child, so the value for this control
        // is put back explicitly.
        context.SetVisibleRect(savedVisible);
    } catch (...) {
        VLog::Trace("Exception when drawing a ctrl: %s\n", ClassName());
    }
}

// Walks from the last child to the first, so here the earlier children cover the later ones. The
// drawing is clipped to this control's bounds, and the children's visible rectangles are not cut
// to it, as the null parent rectangle shows.
void Ctrl::DrawReverseOrder(IGraphicsContext& context, short lowestZOrder, short highestZOrder)
{
    if (!IsVisible() || m_pChildren == nullptr || m_pChildren->Count() == 0)
        return;
    try {
        const SRect update = context.GetUpdateRect();
        const bool drawAll = IsNoArea(update);
        context.SaveState();
        context.SetClipRect(SRect(0, 0, Width(), Height()));
        const SPoint savedOrigin = context.GetOriginOffset();
        try {
            for (int i = m_pChildren->Count() - 1; i >= 0; --i)
                DrawChildAt(context, m_pChildren->ObjectAtIndex(i), drawAll, lowestZOrder, highestZOrder, nullptr);
        } catch (...) {
            // A child's failure ends the loop silently here.
            context.SetOriginOffset(savedOrigin);
        }
        context.RestoreState();
    } catch (...) {
        VLog::Trace("Exception when drawing a ctrl: %s\n", ClassName());
    }
}

// ---------------------------------------------------------------------------
// Invalidation

void Ctrl::Invalidate()
{
    // The rectangle is already in the parent's coordinates, so it is passed up unchanged. A hidden
    // control asks for nothing, which is why SetVisible calls this while the control is still
    // visible.
    if (IsVisible() && m_pParent != nullptr)
        m_pParent->Invalidate(m_rect, this);
}

void Ctrl::Invalidate(const SRect& rect, Ctrl* control)
{
    Invalidate(rect.m_origin.m_x, rect.m_origin.m_y, rect.m_size.m_width, rect.m_size.m_height,
               control != nullptr ? control : this);
}

// Cuts the area to this control's bounds, moves it into the parent's coordinates and passes it up.
// In a control 100 wide at x 30, an area at x -5 with width 20 becomes x 0 with width 15, and the
// parent receives x 30 with width 15.
void Ctrl::Invalidate(int x, int y, int width, int height, Ctrl*)
{
    if (!IsVisible() || m_pParent == nullptr)
        return;
    if (x > Width() || y > Height())
        return;
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    if (x + width > Width())
        width = Width() - x;
    if (y + height > Height())
        height = Height() - y;
    // Areas cut down to nothing end here, including one that starts exactly at the right or bottom
    // edge, which the earlier test lets through.
    if (width > 0 && height > 0)
        m_pParent->Invalidate(x + m_rect.m_origin.m_x, y + m_rect.m_origin.m_y, width, height, this);
}

// ---------------------------------------------------------------------------
// Searches

namespace {

// The first control under the parent that matches, in array order; with
// recursive, each child's subtree is searched right after the child.
template <class Match>
Ctrl* FindDescendant(const Ctrl* parent, const Match& matches, bool recursive)
{
    for (int i = 0; i < parent->ChildCtrlCount(); ++i) {
        Ctrl* child = parent->GetChildAtIndex(i);
        if (child == nullptr)
            continue;
        if (matches(child))
            return child;
        // Searching a subtree before the next sibling means that a deep match under the first
        // child is returned ahead of a direct match in the second.
        if (recursive)
            if (Ctrl* found = FindDescendant(child, matches, true))
                return found;
    }
    return nullptr;
}

} // namespace

Ctrl* Ctrl::GetChildWithName(const char* name, bool recursive)
{
    if (name == nullptr)
        return nullptr;
    return FindDescendant(this, [name](Ctrl* child) { return child->GetName() == name; }, recursive);
}

// Only the first control with the name is tested against the class. If it is of another class the
// result is null, even when a later control has both the name and the class. A null class also
// gives null.
Ctrl* Ctrl::GetChildWithNameAndClass(const char* name, const VClass* pClass, bool recursive)
{
    Ctrl* found = GetChildWithName(name, recursive);
    if (found == nullptr || pClass == nullptr || !found->IsKindOfClass(pClass))
        return nullptr;
    return found;
}

Ctrl* Ctrl::GetChildWithDisplayName(const char* name, bool recursive)
{
    if (name == nullptr)
        return nullptr;
    return FindDescendant(this, [name](Ctrl* child) { return child->GetDisplayName() == name; }, recursive);
}

// Appends to the result without emptying it first, so several searches can collect into one array.
// Each match comes before the matches in its own subtree.
void Ctrl::GetChildrenWithClass(const VClass* pClass, CtrlArray* result, bool recursive)
{
    if (result == nullptr || pClass == nullptr || m_pChildren == nullptr)
        return;
    for (int i = 0; i < m_pChildren->Count(); ++i) {
        Ctrl* child = m_pChildren->ObjectAtIndex(i);
        if (child == nullptr)
            continue;
        if (child->IsKindOfClass(pClass))
            result->AddObject(child);
        if (recursive)
            child->GetChildrenWithClass(pClass, result, true);
    }
}

// Looks at direct children only; GetChildWithIDRecursive searches the whole subtree.
Ctrl* Ctrl::GetChildWithID(int id)
{
    return FindDescendant(this, [id](Ctrl* child) { return child->m_liID == id; }, false);
}

Ctrl* Ctrl::GetChildWithIDRecursive(int id)
{
    return FindDescendant(this, [id](Ctrl* child) { return child->m_liID == id; }, true);
}

// Looks up a named control anywhere below the parent, stores it in the slot and gives it the
// listener and id. The slot gets no reference of its own, so it is valid only as long as the
// control lives. After a failed search or a wrong class the slot is null.
bool Ctrl::Connect(Ctrl** slot, Ctrl* parent, const char* name, int id, VClass* expected, ICtrlListener* listener,
                   bool)
{
    if (slot == nullptr || parent == nullptr)
        return false;
    *slot = parent->GetChildWithName(name, true);
    if (*slot == nullptr)
        return false;
    if (expected != nullptr && !(*slot)->IsKindOfClass(expected)) {
        *slot = nullptr;
        return false;
    }
    (*slot)->SetListener(listener);
    (*slot)->m_liID = id;
    return true;
}

// ---------------------------------------------------------------------------
// Parameters as a dictionary

namespace {

// Null text is stored as an empty string, so the key is present either way.
void PutText(VDictionary* dictionary, const VString* key, const char* text)
{
    if (key == nullptr)
        return;
    VString* value = VString::NewString(text != nullptr ? text : "");
    dictionary->SetObjectForKey(value, key);
    // Gives up the creating reference; the dictionary's own keeps the string.
    value->Release();
}

void PutNumber(VDictionary* dictionary, const VString* key, int number)
{
    // Numbers are stored as text because TextEntry accepts nothing but strings when the dictionary
    // is read back.
    PutText(dictionary, key, std::to_string(number).c_str());
}

// A missing entry and one that is not a string both give null, which SetParamsFromDictionary takes
// as leaving that property alone.
const VString* TextEntry(const VDictionary* dictionary, const VString* key)
{
    if (key == nullptr)
        return nullptr;
    VObject* entry = dictionary->ObjectForKeyMutable(key);
    if (entry == nullptr || !entry->IsKindOfClass(VString::TheClass()))
        return nullptr;
    return static_cast<const VString*>(entry);
}

} // namespace

// The caller owns the returned dictionary. The value entry is written for information only in the
// sense that SetParamsFromDictionary does not read it back.
VDictionary* Ctrl::GetParamsAsDictionary()
{
    VDictionary* dictionary = VDictionary::New();
    PutNumber(dictionary, keyString_id, m_liID);
    PutText(dictionary, keyString_name, GetName().Buffer());
    PutNumber(dictionary, keyString_x, m_rect.m_origin.m_x);
    PutNumber(dictionary, keyString_y, m_rect.m_origin.m_y);
    PutNumber(dictionary, keyString_width, m_rect.m_size.m_width);
    PutNumber(dictionary, keyString_height, m_rect.m_size.m_height);
    PutNumber(dictionary, keyString_zOrder, m_sZOrder);
    const VString* value = StringValue();
    PutText(dictionary, keyString_value, value != nullptr ? value->Buffer() : "");
    PutText(dictionary, keyString_text, GetText().Buffer());
    PutText(dictionary, keyString_overld, GetOverloadClassName().Buffer());
    PutText(dictionary, keyString_styleName, m_pStyle != nullptr ? m_pStyle->GetName().Buffer() : "");
    PutText(dictionary, keyString_displayName, GetDisplayName().Buffer());
    PutText(dictionary, keyString_displayDescription, GetDisplayDescription().Buffer());
    return dictionary;
}

// Applies only the entries that are present. The geometry is gathered into one rectangle and set
// by a single Init at the end.
void Ctrl::SetParamsFromDictionary(const VDictionary* dictionary)
{
    if (dictionary == nullptr)
        return;
    const VString* id = TextEntry(dictionary, keyString_id);
    const VString* zOrder = TextEntry(dictionary, keyString_zOrder);
    const VString* name = TextEntry(dictionary, keyString_name);
    const VString* styleName = TextEntry(dictionary, keyString_styleName);
    const VString* text = TextEntry(dictionary, keyString_text);
    const VString* overload = TextEntry(dictionary, keyString_overld);
    const VString* x = TextEntry(dictionary, keyString_x);
    const VString* y = TextEntry(dictionary, keyString_y);
    const VString* width = TextEntry(dictionary, keyString_width);
    const VString* height = TextEntry(dictionary, keyString_height);
    const VString* displayName = TextEntry(dictionary, keyString_displayName);
    const VString* displayDescription = TextEntry(dictionary, keyString_displayDescription);

    if (id != nullptr)
        m_liID = id->ValueAsInteger();
    if (zOrder != nullptr) {
        const int z = zOrder->ValueAsInteger();
        // Limited to the positive range of a short: 0 becomes 1 and 40000 becomes 32767. The lower
        // bound matters because ChildAtRelativePoint does not find a child with z-order 0.
        m_sZOrder = static_cast<int16_t>(z < 1 ? 1 : (z > 0x7FFF ? 0x7FFF : z));
    }
    if (name != nullptr)
        SetName(name->Buffer());
    // A style name has an effect only on a control that already has a style.
    if (styleName != nullptr && m_pStyle != nullptr)
        SetStyle(CtrlStyle::FindStyleWithName(styleName->Buffer()));
    if (text != nullptr)
        SetText(text->Buffer());
    if (overload != nullptr)
        SetOverloadClassName(overload->Buffer());
    // Starts from the current rectangle, so a dictionary holding only "x" moves the control and
    // keeps its other three values.
    SRect rect = m_rect;
    if (x != nullptr)
        rect.m_origin.m_x = x->ValueAsInteger();
    if (y != nullptr)
        rect.m_origin.m_y = y->ValueAsInteger();
    if (width != nullptr)
        rect.m_size.m_width = width->ValueAsInteger();
    if (height != nullptr)
        rect.m_size.m_height = height->ValueAsInteger();
    if (displayName != nullptr)
        SetDisplayName(displayName->Buffer());
    if (displayDescription != nullptr)
        SetDisplayDescription(displayDescription->Buffer());
    // Passes the current parent and listener back in, so only the id and the rectangle can differ.
    Init(m_liID, rect, m_pParent, m_pListener);
}

// ---------------------------------------------------------------------------
// Default font and key names

VFont* Ctrl::GetDefaultFont()
{
    // Loaded on first use and then kept. The static pointer owns the reference, so a caller that
    // stores the font must retain it. After SetDefaultFont with null the next call loads the
    // built-in default again.
    if (ms_defaultFont == nullptr) {
        VFont* font = new VFont();
        font->LoadFont(kDefaultFontName, kDefaultFontSize, 0.0, VFont::kWeightNormal, true);
        ms_defaultFont = font;
    }
    return ms_defaultFont;
}

void Ctrl::SetDefaultFont(VFont* font)
{
    ExchangeRetained(ms_defaultFont, font);
}

namespace {

// The name of a key code, or null for a code the table lacks.
const char* KeyName(int key, char* scratch, size_t size)
{
    // Returns either a literal or the caller's scratch buffer, so the result must be used before
    // the scratch goes away or is written again.
    switch (key) {
    case 9: return "Tab";
    case 13: return "Enter";
    case 16: return "Shift";
    case 17: return "Ctrl";
    case 18: return "Alt";
    case 27: return "Esc";
    case 32: return "Space";
    // Page up and page down carry the arrow keys' names.
    case 33: case 38: return "Up";
    case 34: case 40: return "Down";
    case 35: return "End";
    case 36: return "Home";
    case 37: return "Left";
    case 39: return "Right";
    case 46: return "Del";
    case 91: return "Apple";
    case 107: return "+";
    case 109: return "-";
    case 188: return ",";
    case 190: return ".";
    default: break;
    }
    // For digits and capital letters the key code equals the character code, so 65 gives "A".
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
        std::snprintf(scratch, size, "%c", static_cast<char>(key));
        return scratch;
    }
    // Codes 96 to 105 become NUM0 to NUM9.
    if (key >= 96 && key <= 105) {
        std::snprintf(scratch, size, "NUM%d", key - 96);
        return scratch;
    }
    // Subtracting 111 turns 112 into F1 and 127 into F16.
    if (key >= 112 && key <= 127) {
        std::snprintf(scratch, size, "F%d", key - 111);
        return scratch;
    }
    return nullptr;
}

} // namespace

// Builds a text such as "Shift+Ctrl+A" from key 65 with those two modifiers. The order is fixed by
// the table below, not by the bit values.
void Ctrl::ScancodeAndModifiers2String(int key, int modifiers, char* buffer, int length)
{
    if (buffer == nullptr)
        return;
    buffer[0] = '\0';
    // At least 32 bytes are required, which fits the longest result: "Shift+Alt+Ctrl+Apple+" has
    // 21 characters, a hexadecimal key code up to 10, and the terminator takes one. A shorter
    // buffer receives an empty string.
    if (length <= 31)
        return;
    std::string text;
    const struct {
        int bit;
        const char* name;
    } kModifierNames[] = {{kModifierShift, "Shift"}, {kModifierAlt, "Alt"}, {kModifierCtrl, "Ctrl"},
                          {kModifierCmd, "Apple"}};
    for (const auto& modifier : kModifierNames) {
        if ((modifiers & modifier.bit) == 0)
            continue;
        if (!text.empty())
            text += '+';
        text += modifier.name;
    }
    if (!text.empty())
        text += '+';
    char scratch[16];
    const char* name = KeyName(key, scratch, sizeof(scratch));
    if (name != nullptr) {
        text += name;
    } else {
        // A key without a name is shown by its code in hexadecimal, so 200 appears as "0xC8".
        std::snprintf(scratch, sizeof(scratch), "0x%X", static_cast<unsigned>(key));
        text += scratch;
    }
    std::strncpy(buffer, text.c_str(), static_cast<size_t>(length));
    // strncpy writes no terminator when the text fills the whole length, so one is always set.
    buffer[length - 1] = '\0';
}

} // namespace VCtrl
