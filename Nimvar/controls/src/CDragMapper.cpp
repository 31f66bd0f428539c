/*
 * Carries two kinds of drag through the control tree: objects dragged from a control, and files
 * dragged in from the system. An inner drag holds one retained object and its source, while a
 * system drag holds file names that import mappers turn into objects when a control is asked about
 * them. Both kinds share OnDragMove, which finds the target and sends enter, exit and move, and
 * OnDrop, which offers the objects up the tree. An inner drag starts as pending until the pointer
 * has moved far enough, and an export mapper can turn it into a system file drag once it leaves
 * the root. OnDragExit and AbortDrag clear the shared state, so the next drag starts empty.
 */
#include "VCtrl/CDragMapper.h"

#include "VCtrl/Ctrl.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/ICtrlDragSource.h"
#include "VCtrl/NativeRootView.h"

#include "application/VMouse.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VObjectArray.h"

#include <algorithm>
#include <cmath>

namespace VCtrl {

CStringDragMapper CStringDragMapper::ms_stringMapper;

VObject* CStringDragMapper::CreateObjectFromFile(Ctrl*, const VString& path)
{
    // The object made for a file is its path as a string; the file itself is not opened.
    return VString::NewString(path.Buffer());
}

namespace {

// Turns a point in root coordinates into the control's own: with an absolute offset of (100, 50),
// the point (120, 80) becomes (20, 30).
SPoint RelativeToCtrl(const SPoint& point, Ctrl* control)
{
    const SPoint& offset = control->AbsoluteOffset();
    return SPoint(point.m_x - offset.m_x, point.m_y - offset.m_y);
}

bool SameTextIgnoringCase(const VString& a, const VString& b)
{
    return VString::stricmp(a.Buffer(), b.Buffer()) == 0;
}

void ReleaseObject(VObject* object)
{
    if (object != nullptr)
        object->Release();
}

} // namespace

CDragMapper::CDragMapper(CtrlRootVstGui* owner) : m_pOwner(owner) {}

CDragMapper::~CDragMapper()
{
    // The imported objects and the dragged object are held by reference here, so both have to be
    // given up.
    RemoveAllObjects();
    ReleaseDraggedObject();
}

void CDragMapper::AddCtrlImportMapper(Ctrl* control, IFileImportMapper* mapper, const char* extension)
{
    // Entries are searched in the order they were added and the first match wins, so a second
    // mapper for the same control and extension is not reached.
    m_ctrlImportMappers.push_back({control, mapper, VString(extension)});
}

void CDragMapper::AddClassImportMapper(VClass* controlClass, IFileImportMapper* mapper, const char* extension)
{
    m_classImportMappers.push_back({controlClass, mapper, VString(extension)});
}

void CDragMapper::AddGlobalImportMapper(IFileImportMapper* mapper, const char* extension)
{
    m_globalImportMappers.push_back({mapper, VString(extension)});
}

void CDragMapper::AddCtrlExportMapper(Ctrl* control, IFileExportMapper* mapper, VClass* objectClass)
{
    m_ctrlExportMappers.push_back({control, mapper, objectClass});
}

void CDragMapper::AddClassExportMapper(VClass* controlClass, IFileExportMapper* mapper, VClass* objectClass)
{
    // Classes are later compared for equality, so an entry for a base class does not cover
    // controls or objects of a derived class.
    m_classExportMappers.push_back({controlClass, mapper, objectClass});
}

void CDragMapper::AddGlobalExportMapper(IFileExportMapper* mapper, VClass* objectClass)
{
    m_globalExportMappers.push_back({mapper, objectClass});
}

void CDragMapper::SetArrowCursor()
{
    VApplication::VMouse::SetCursor(VApplication::VMouseCursor::SystemCursor(VApplication::VMouseCursor::kArrowCursor));
}

void CDragMapper::ReleaseDraggedObject()
{
    // The member is cleared before the release, so code run by the object's destruction cannot
    // find a dangling pointer here.
    VObject* object = m_pDraggedObject;
    m_pDraggedObject = nullptr;
    ReleaseObject(object);
}

// ---------------------------------------------------------------------------
// Internal drags

bool CDragMapper::DoMappedDrag(ICtrlDragSource* source, VObject* object)
{
    if (object == nullptr)
        return false;
    m_pDragSource = source;
    m_startPoint = m_pOwner != nullptr ? m_pOwner->GetMouseDownPoint(nullptr) : SPoint();
    // The drag stays pending until OnDragMoveLL has seen enough movement; until then no control
    // hears of it.
    m_bPending = true;
    m_bMayLeaveRoot = true;
    m_pExportMapper = nullptr;
    // Retained before the previous object is released, because both may be the same object and the
    // release could otherwise destroy it.
    object->Retain();
    ReleaseDraggedObject();
    m_pDraggedObject = object;

    VClass* objectClass = object->Class();
    Ctrl* sourceCtrl = source != nullptr ? source->GetCtrl() : nullptr;
    if (sourceCtrl != nullptr) {
        // The search goes from the most specific to the most general: this control, then its
        // class, then the global entries. The first entry whose object class equals that of the
        // dragged object supplies the export mapper.
        for (const SCtrlExportMapper& entry : m_ctrlExportMappers)
            if (entry.control == sourceCtrl && entry.objectClass == objectClass) {
                m_pExportMapper = entry.mapper;
                return true;
            }
        for (const SClassExportMapper& entry : m_classExportMappers)
            if (entry.controlClass == sourceCtrl->Class() && entry.objectClass == objectClass) {
                m_pExportMapper = entry.mapper;
                return true;
            }
    }
    for (const SGlobalExportMapper& entry : m_globalExportMappers)
        if (entry.objectClass == objectClass) {
            m_pExportMapper = entry.mapper;
            return true;
        }
    // Finding no export mapper is still a success. The object can be dragged within the tree, and
    // StartSystemDrag will decline to take it outside.
    return true;
}

bool CDragMapper::OnDragMoveLL(SPoint point, int modifiers, bool insideRoot)
{
    if (m_bPending) {
        const double dx = point.m_x - m_startPoint.m_x;
        const double dy = point.m_y - m_startPoint.m_y;
        // The distance must exceed 10 units, so a click with a shaky hand does not become a drag.
        // A move of (6, 8) is exactly 10 and stays pending; (8, 8) is about 11.3 and starts the
        // drag.
        if (std::sqrt(dx * dx + dy * dy) > 10.0) {
            m_bPending = false;
            return OnDragMove(point, modifiers);
        }
        return true;
    }
    // False tells the caller that the system drag has taken over and already finished. If
    // StartSystemDrag declines, the drag goes on as an inner one, even with the pointer outside
    // the root.
    if (m_bMayLeaveRoot && !insideRoot && StartSystemDrag(point))
        return false;
    return OnDragMove(point, modifiers);
}

void CDragMapper::AbortDrag()
{
    // The source hears of the abort first, while the object it is given is still held.
    if (m_pDragSource != nullptr)
        m_pDragSource->DragAborted(m_pDraggedObject);
    m_target = VObjectRef<Ctrl>();
    m_droppedNames.clear();
    RemoveAllObjects();
    m_liDroppedCount = 0;
    ReleaseDraggedObject();
    m_pDragSource = nullptr;
    m_bPending = false;
    SetArrowCursor();
}

bool CDragMapper::OnDropLL(SPoint point, int modifiers)
{
    m_bMayLeaveRoot = false;
    // The button came up before the threshold was passed, so this was a click: the source is told
    // of an abort and no control is offered a drop.
    if (m_bPending) {
        AbortDrag();
        return false;
    }
    return OnDrop(point, modifiers);
}

bool CDragMapper::OnDragCancelLL(SPoint, int)
{
    m_bMayLeaveRoot = false;
    if (!IsActive())
        return false;
    AbortDrag();
    return true;
}

bool CDragMapper::StartSystemDrag(SPoint point)
{
    if (m_pExportMapper == nullptr)
        return false;
    int32_t scratch = 0;
    // The mapper writes the object out as a file and returns its path. An empty path means there
    // is nothing to drag, and since no state has changed yet, the inner drag can carry on.
    const VString path = m_pExportMapper->CreateFileFromObject(m_pDragSource, m_pDraggedObject, &scratch);
    if (path.Length() == 0)
        return false;
    const bool dragged = DoDragOut(path, m_pOwner != nullptr ? m_pOwner->GetNativeView() : nullptr, SPoint(0, 0));
    // The drag has left the tree either way: the control under it last
    // takes down what it showed for it.
    if (m_target.Get() != nullptr)
        OnDragExitCtrl(m_target.Get(), RelativeToCtrl(point, m_target.Get()));
    m_target = VObjectRef<Ctrl>();
    m_bMayLeaveRoot = false;
    // The source gets exactly one closing call, DragEnded or DragAborted, depending on how the
    // system drag went. It has to come before the object is released below.
    if (m_pDragSource != nullptr) {
        if (dragged)
            m_pDragSource->DragEnded(m_pDraggedObject);
        else
            m_pDragSource->DragAborted(m_pDraggedObject);
    }
    ReleaseDraggedObject();
    m_pDragSource = nullptr;
    m_liDroppedCount = 0;
    Ctrl::SetModalCtrl(nullptr);
    SetArrowCursor();
    return true;
}

bool CDragMapper::DoDragOut(const VString& path, void* view, const SPoint&)
{
    if (view == nullptr)
        return false;
    // The cast is unchecked, so the pointer must be a NativeRootView, as StartSystemDrag passes
    // from the owner's GetNativeView.
    return static_cast<NativeRootView*>(view)->StartFileDrag(path);
}

// ---------------------------------------------------------------------------
// Moves, enter and exit

bool CDragMapper::OnDragMove(SPoint point, int modifiers)
{
    if (!IsActive() || m_pOwner == nullptr)
        return false;
    Ctrl* const root = m_pOwner;
    VObjectRef<Ctrl> hit(m_pOwner->DrillDownToChildAtPoint(point, true));
    // Nothing lies under the pointer: the old target is told to take down its feedback, but the
    // drag itself is still alive, hence true.
    if (hit.Get() == nullptr) {
        if (m_target.Get() != nullptr)
            OnDragExitCtrl(m_target.Get(), RelativeToCtrl(point, m_target.Get()));
        m_target = VObjectRef<Ctrl>();
        return true;
    }
    VObjectRef<Ctrl> newTarget;
    if (m_pDraggedObject != nullptr && m_pDragSource != nullptr) {
        Ctrl* current = hit.Get();
        // An inner drag looks upward from the deepest control under the pointer, stopping short of
        // the root, for the first one that accepts the object. That control also becomes the hit,
        // so the move event below starts from it and not from a child that refused.
        for (; current != nullptr && current != root; current = current->GetParent()) {
            if (current->CanAcceptDraggedObject(m_pDragSource, m_pDraggedObject)) {
                VApplication::VMouse::SetCursor(current->GetDragCursor(m_pDragSource, m_pDraggedObject));
                newTarget = VObjectRef<Ctrl>(current);
                hit = VObjectRef<Ctrl>(current);
                break;
            }
        }
        // With no taker, the source picks the cursor and the control under the pointer still
        // becomes the target, so it receives enter and exit.
        if (newTarget.Get() == nullptr) {
            VApplication::VMouse::SetCursor(m_pDragSource->GetDragCursor(m_pDragSource, m_pDraggedObject));
            newTarget = hit;
        }
    } else {
        // Files are tested control by control, because each control may have its own import mapper
        // and so see a different object for the same file. Unlike an inner drag, no taker here
        // means no target, and the hit stays the deepest control.
        for (Ctrl* current = hit.Get(); current != nullptr && current != root; current = current->GetParent()) {
            VObject* objects = GetObjectOrObjectsForControl(current);
            if (objects == nullptr)
                continue;
            const bool accepts = current->CanAcceptDraggedObject(nullptr, objects);
            if (accepts)
                VApplication::VMouse::SetCursor(current->GetDragCursor(nullptr, objects));
            // Gives up the reference that GetObjectOrObjectsForControl handed over, whether or not
            // the control accepted.
            objects->Release();
            if (accepts) {
                newTarget = VObjectRef<Ctrl>(current);
                break;
            }
        }
    }
    // Enter and exit are sent only when the target changes, the old control being left before the
    // new one is entered. The held reference in m_target keeps the control valid for its exit call
    // on a later move.
    if (newTarget.Get() != m_target.Get()) {
        if (m_target.Get() != nullptr)
            OnDragExitCtrl(m_target.Get(), RelativeToCtrl(point, m_target.Get()));
        if (newTarget.Get() != nullptr)
            OnDragEnterCtrl(newTarget.Get(), RelativeToCtrl(point, newTarget.Get()));
        m_target = newTarget;
    }
    // The move goes to one control only: the first enabled one, from the hit upward, for which
    // there are objects. For files this can be a child of the target. If the hit itself is
    // disabled, no control gets the move.
    if (hit->IsEnabled()) {
        for (Ctrl* current = hit.Get(); current != nullptr; current = current->GetParent()) {
            if (!current->IsEnabled())
                continue;
            VObject* objects = GetObjectOrObjectsForControl(current);
            if (objects == nullptr)
                continue;
            current->DragMove(m_pDragSource, objects, RelativeToCtrl(point, current), modifiers);
            objects->Release();
            break;
        }
    }
    return true;
}

void CDragMapper::OnDragEnterCtrl(Ctrl* control, SPoint point)
{
    // Disabled controls take no part, so no file is converted for them here.
    if (control == nullptr || !control->IsEnabled())
        return;
    VObject* objects = GetObjectOrObjectsForControl(control);
    if (objects == nullptr)
        return;
    control->DragEnter(m_pDragSource, objects, point, 0);
    objects->Release();
}

void CDragMapper::OnDragExitCtrl(Ctrl* control, SPoint)
{
    if (control == nullptr || !control->IsEnabled())
        return;
    VObject* objects = GetObjectOrObjectsForControl(control);
    if (objects != nullptr) {
        control->DragExit(m_pDragSource, objects);
        objects->Release();
    }
    // The imports made for this control alone are dropped once it has had its exit call; coming
    // back over it asks the mapper again. Objects cached by class or globally stay until the drag
    // ends.
    RemoveObjectsForControl(control);
}

// ---------------------------------------------------------------------------
// Drops and system drags

bool CDragMapper::OnDrop(SPoint point, int modifiers)
{
    if (!IsActive()) {
        if (m_pDragSource != nullptr)
            m_pDragSource->DragEnded(nullptr);
        return false;
    }
    // One last move at the drop point brings the target, with its enter and exit calls, in line
    // with where the button was released.
    OnDragMove(point, modifiers);
    if (Ctrl* target = m_target.Get()) {
        SPoint local = RelativeToCtrl(point, target);
        // The target is asked first, then its parents up to and including the root, until one
        // takes the drop. Disabled controls are passed over without ending the climb.
        for (Ctrl* current = target; current != nullptr; current = current->GetParent()) {
            // Held for the offer: a control may leave the tree as it takes the drop.
            VObjectRef<Ctrl> keep(current);
            bool taken = false;
            if (current->IsEnabled()) {
                if (m_pDraggedObject != nullptr) {
                    taken = current->OnDroppedObject(local, modifiers, m_pDraggedObject, m_pDragSource);
                } else if (VObject* objects = GetObjectOrObjectsForControl(current)) {
                    taken = current->OnDroppedObject(local, modifiers, objects, m_pDragSource);
                    objects->Release();
                }
            }
            if (taken)
                break;
            // Moves the point into the parent's coordinates for the next offer: (5, 5) in a
            // control placed at (20, 30) becomes (25, 35) in its parent.
            local.m_x += current->GetRect().m_origin.m_x;
            local.m_y += current->GetRect().m_origin.m_y;
        }
    }
    // The source is told the drag has ended even when no control took the object.
    if (m_pDragSource != nullptr && m_pDraggedObject != nullptr)
        m_pDragSource->DragEnded(m_pDraggedObject);
    // This runs while m_pDragSource is still set, because the target's exit call passes the source
    // along; only then is the source forgotten.
    OnDragExit(point);
    m_pDragSource = nullptr;
    SetArrowCursor();
    return true;
}

void CDragMapper::OnDragEnter(SPoint point, const VString* names, int count)
{
    for (int i = 0; names != nullptr && i < count; ++i)
        m_droppedNames.push_back(names[i]);
    // A negative count is stored as zero, so the loops and the single-file test can rely on it.
    m_liDroppedCount = count > 0 ? count : 0;
    // An empty target makes the move below send an enter call to whichever control accepts the
    // files.
    m_target = VObjectRef<Ctrl>();
    OnDragMove(point, m_pOwner != nullptr ? m_pOwner->GetModifiers() : 0);
}

void CDragMapper::OnDragExit(SPoint point)
{
    // The target is told first, since its exit call still needs the names and objects that are
    // cleared after it.
    if (m_target.Get() != nullptr)
        OnDragExitCtrl(m_target.Get(), RelativeToCtrl(point, m_target.Get()));
    m_target = VObjectRef<Ctrl>();
    m_droppedNames.clear();
    RemoveAllObjects();
    m_liDroppedCount = 0;
    ReleaseDraggedObject();
}

// ---------------------------------------------------------------------------
// Objects for controls

VObject* CDragMapper::GetObjectForControl(Ctrl* control, int index)
{
    // An inner drag has one object, whatever the index. The pointer returned by this method is
    // borrowed: the object belongs to m_pDraggedObject or to an instance list, and a caller that
    // keeps it must retain it.
    if (m_pDraggedObject != nullptr)
        return m_pDraggedObject;
    // Both limits are needed: OnDragEnter can be given a count with a null name array, which
    // leaves m_liDroppedCount above the number of stored names.
    if (index < 0 || index >= m_liDroppedCount || index >= static_cast<int>(m_droppedNames.size()))
        return nullptr;
    const VString path = m_droppedNames[static_cast<size_t>(index)];
    const VString extension = path.GetPathExtension();
    const bool folder = VFileManager::DirectoryExistsAtPath(path);
    // A folder fits a mapper of any extension, so the first entry registered for the control, its
    // class or globally takes it.
    auto matches = [&](const VString& mapperExtension) { return folder || SameTextIgnoringCase(mapperExtension, extension); };
    auto standsFor = [&](const VString& storedPath) {
        return folder || SameTextIgnoringCase(storedPath.GetPathExtension(), extension);
    };
    if (control != nullptr) {
        for (const SCtrlImportInstance& instance : m_ctrlImportInstances)
            if (instance.control == control && standsFor(instance.path))
                return instance.object;
        // The first fitting mapper decides, even when it returns null: the class and global
        // mappers are then not tried. A null result is not stored, so the mapper is asked again on
        // the next call.
        for (const SCtrlImportMapper& entry : m_ctrlImportMappers) {
            if (entry.control != control || !matches(entry.extension))
                continue;
            VObject* object = entry.mapper->CreateObjectFromFile(control, path);
            if (object != nullptr)
                m_ctrlImportInstances.push_back({control, object, path});
            return object;
        }
        VClass* controlClass = control->Class();
        for (const SClassImportInstance& instance : m_classImportInstances)
            if (instance.controlClass == controlClass && standsFor(instance.path))
                return instance.object;
        // Reached only when the control has no fitting mapper of its own. Objects made here are
        // stored under the class, so other controls of that same class can share them.
        for (const SClassImportMapper& entry : m_classImportMappers) {
            if (entry.controlClass != controlClass || !matches(entry.extension))
                continue;
            VObject* object = entry.mapper->CreateObjectFromFile(control, path);
            if (object != nullptr)
                m_classImportInstances.push_back({controlClass, object, path});
            return object;
        }
    }
    for (const SGlobalImportInstance& instance : m_globalImportInstances)
        if (folder || SameTextIgnoringCase(instance.path, path))
            return instance.object;
    // The last resort, and the only search made when the control is null; these mappers can
    // therefore be called with a null control.
    for (const SGlobalImportMapper& entry : m_globalImportMappers) {
        if (!matches(entry.extension))
            continue;
        VObject* object = entry.mapper->CreateObjectFromFile(control, path);
        if (object != nullptr)
            m_globalImportInstances.push_back({object, path});
        return object;
    }
    return nullptr;
}

VObjectArray* CDragMapper::GetObjectsForControl(Ctrl* control)
{
    VObjectArray* objects = new VObjectArray();
    if (m_pDraggedObject != nullptr) {
        objects->AddObject(m_pDraggedObject);
    } else {
        for (int i = 0; i < m_liDroppedCount; ++i)
            if (VObject* object = GetObjectForControl(control, i))
                objects->AddObject(object);
    }
    // Callers get null, not an empty array, so one test tells them that the control has nothing to
    // be offered. A returned array belongs to the caller.
    if (objects->Count() == 0) {
        objects->Release();
        return nullptr;
    }
    return objects;
}

VObject* CDragMapper::GetObjectOrObjectsForControl(Ctrl* control)
{
    // One object or one file is handed out as itself, several files as an array. The single object
    // is borrowed and so gets a Retain here, while the array is newly made; in both cases the
    // caller owes one Release.
    if (m_pDraggedObject != nullptr || m_liDroppedCount == 1) {
        VObject* object = GetObjectForControl(control, 0);
        if (object != nullptr)
            object->Retain();
        return object;
    }
    return GetObjectsForControl(control);
}

void CDragMapper::RemoveObjectsForControl(Ctrl* control)
{
    // The objects are collected first and released after the list has been cut down, so a
    // destructor that calls back in finds no entry for an object being destroyed.
    std::vector<VObject*> released;
    auto end = std::remove_if(m_ctrlImportInstances.begin(), m_ctrlImportInstances.end(),
                              [&](const SCtrlImportInstance& instance) {
                                  if (instance.control != control)
                                      return false;
                                  // Collected inside the predicate, which runs once for each
                                  // entry, because remove_if does not preserve the removed entries
                                  // behind the new end.
                                  released.push_back(instance.object);
                                  return true;
                              });
    m_ctrlImportInstances.erase(end, m_ctrlImportInstances.end());
    for (VObject* object : released)
        ReleaseObject(object);
}

void CDragMapper::RemoveAllObjects()
{
    // As for a single control, all three lists are emptied before the first release.
    std::vector<VObject*> released;
    for (const SCtrlImportInstance& instance : m_ctrlImportInstances)
        released.push_back(instance.object);
    for (const SClassImportInstance& instance : m_classImportInstances)
        released.push_back(instance.object);
    for (const SGlobalImportInstance& instance : m_globalImportInstances)
        released.push_back(instance.object);
    m_ctrlImportInstances.clear();
    m_classImportInstances.clear();
    m_globalImportInstances.clear();
    for (VObject* object : released)
        ReleaseObject(object);
}

} // namespace VCtrl
