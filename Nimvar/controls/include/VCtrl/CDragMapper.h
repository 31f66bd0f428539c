#pragma once
// Every drag and drop over one control tree: internal drags of an object
// from a drag source to another control, and drags of file names or texts
// from other applications into the window. The mapper finds the control that
// accepts what is dragged, delivers enter, move, exit and drop, sets the
// cursor and ends the drag.
//
// Dropped names become objects through import mappers chosen per control,
// per control class or globally; nothing in the product enters a mapper, so
// a system drag offers no control anything unless one is entered.

#include "VFoundation/VGeometry.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <cstdint>
#include <vector>

class VClass;
class VObject;
class VObjectArray;

namespace VCtrl {

class Ctrl;
class CtrlRootVstGui;
class ICtrlDragSource;

class IFileImportMapper
{
public:
    virtual ~IFileImportMapper() = default;
    // The object standing for the file or folder, one reference for the
    // caller; null when the item cannot be mapped. The control may be null.
    virtual VObject* CreateObjectFromFile(Ctrl* control, const VString& path) = 0;
};

// Maps any item to a string holding its path.
class CStringDragMapper : public IFileImportMapper
{
public:
    VObject* CreateObjectFromFile(Ctrl* control, const VString& path) override;
    static CStringDragMapper ms_stringMapper;
};

class IFileExportMapper
{
public:
    virtual ~IFileExportMapper() = default;
    // The path of a file standing for the dragged object; empty when none.
    virtual VString CreateFileFromObject(ICtrlDragSource* source, VObject* object, int32_t* result) = 0;
};

class CDragMapper
{
public:
    explicit CDragMapper(CtrlRootVstGui* owner);
    virtual ~CDragMapper();
    CDragMapper(const CDragMapper&) = delete;
    CDragMapper& operator=(const CDragMapper&) = delete;
    void SetOwner(CtrlRootVstGui* owner) { m_pOwner = owner; }

    // Internal drags, driven by the root's mouse handlers (root coordinates).
    bool DoMappedDrag(ICtrlDragSource* source, VObject* object);
    bool OnDragMoveLL(SPoint point, int modifiers, bool insideRoot);
    bool OnDropLL(SPoint point, int modifiers);
    bool OnDragCancelLL(SPoint point, int modifiers);

    // System drags, driven by the native view.
    void OnDragEnter(SPoint point, const VString* names, int count);
    bool OnDragMove(SPoint point, int modifiers);
    void OnDragExit(SPoint point);
    bool OnDrop(SPoint point, int modifiers);

    bool IsActive() const { return m_pDraggedObject != nullptr || m_liDroppedCount != 0; }
    bool IsPending() const { return m_bPending; }
    VObject* GetDraggedObject() const { return m_pDraggedObject; }
    Ctrl* GetTarget() const { return m_target.Get(); }

    // Mapper lists. The mappers are not owned and must outlive the mapper.
    void AddCtrlImportMapper(Ctrl* control, IFileImportMapper* mapper, const char* extension);
    void AddClassImportMapper(VClass* controlClass, IFileImportMapper* mapper, const char* extension);
    void AddGlobalImportMapper(IFileImportMapper* mapper, const char* extension);
    void AddCtrlExportMapper(Ctrl* control, IFileExportMapper* mapper, VClass* objectClass);
    void AddClassExportMapper(VClass* controlClass, IFileExportMapper* mapper, VClass* objectClass);
    void AddGlobalExportMapper(IFileExportMapper* mapper, VClass* objectClass);

    // Starts a platform file drag out of the view (a NativeRootView); false
    // where there is none.
    static bool DoDragOut(const VString& path, void* view, const SPoint& point);

    // The folder export mappers write the files of drags out of the window
    // into: made on first use, private to the user, below the user's cache
    // folder in the product's own; empty when it cannot be made. The
    // library's stop removes it with everything in it.
    static VString GetExportFolder();
    static void RemoveExportFolder();

private:
    struct SCtrlImportMapper { Ctrl* control; IFileImportMapper* mapper; VString extension; };
    struct SClassImportMapper { VClass* controlClass; IFileImportMapper* mapper; VString extension; };
    struct SGlobalImportMapper { IFileImportMapper* mapper; VString extension; };
    struct SCtrlImportInstance { Ctrl* control; VObject* object; VString path; };
    struct SClassImportInstance { VClass* controlClass; VObject* object; VString path; };
    struct SGlobalImportInstance { VObject* object; VString path; };
    struct SCtrlExportMapper { Ctrl* control; IFileExportMapper* mapper; VClass* objectClass; };
    struct SClassExportMapper { VClass* controlClass; IFileExportMapper* mapper; VClass* objectClass; };
    struct SGlobalExportMapper { IFileExportMapper* mapper; VClass* objectClass; };

    bool StartSystemDrag(SPoint point);
    void OnDragEnterCtrl(Ctrl* control, SPoint point);
    void OnDragExitCtrl(Ctrl* control, SPoint point);
    VObject* GetObjectForControl(Ctrl* control, int index);
    VObjectArray* GetObjectsForControl(Ctrl* control);
    VObject* GetObjectOrObjectsForControl(Ctrl* control);
    void RemoveAllObjects();
    void RemoveObjectsForControl(Ctrl* control);
    // Ends a drag that never delivered a drop: no exit to the target.
    void AbortDrag();
    void ReleaseDraggedObject();
    static void SetArrowCursor();

    std::vector<SCtrlImportMapper> m_ctrlImportMappers;
    std::vector<SClassImportMapper> m_classImportMappers;
    std::vector<SGlobalImportMapper> m_globalImportMappers;
    std::vector<SCtrlImportInstance> m_ctrlImportInstances;
    std::vector<SClassImportInstance> m_classImportInstances;
    std::vector<SGlobalImportInstance> m_globalImportInstances;
    std::vector<SCtrlExportMapper> m_ctrlExportMappers;
    std::vector<SClassExportMapper> m_classExportMappers;
    std::vector<SGlobalExportMapper> m_globalExportMappers;
    CtrlRootVstGui* m_pOwner;
    VObject* m_pDraggedObject = nullptr;
    std::vector<VString> m_droppedNames;
    VObjectRef<Ctrl> m_target;
    int32_t m_liDroppedCount = 0;
    ICtrlDragSource* m_pDragSource = nullptr;
    SPoint m_startPoint;
    bool m_bPending = false;
    bool m_bMayLeaveRoot = false;
    IFileExportMapper* m_pExportMapper = nullptr;
};

} // namespace VCtrl
