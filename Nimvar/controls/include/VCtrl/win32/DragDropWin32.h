#pragma once
// Drag and drop between the root's window and other programs on Windows:
// the OLE drop target each root window registers, which hands dropped file
// names to the root's drag mapper, and the drag source with its data object
// that carries one file out of the editor. Everything runs on the thread
// that made the window; OLE is initialised for it by the root window.

#include "VFoundation/VGeometry.h"
#include "VFoundation/VString.h"

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>
// The drawing interface has a DrawText of its own, controls a GetObject.
#undef DrawText
#undef GetObject

#include <vector>

namespace VCtrl {

class CtrlRootVstGui;

// The root window's IDropTarget: OLE's drag events become the calls of the
// root's drag mapper, points in the window's client coordinates.
class DropTargetWin32 final : public IDropTarget
{
public:
    // A name longer than this (terminator included) cannot be read.
    static constexpr int kNameCapacity = 260;

    DropTargetWin32(CtrlRootVstGui* root, HWND window);
    DropTargetWin32(const DropTargetWin32&) = delete;
    DropTargetWin32& operator=(const DropTargetWin32&) = delete;

    // From now on every drag call answers S_FALSE: OLE may keep the object
    // after the window and the root are gone.
    void Detach();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

    // The UTF-8 names of a CF_HDROP data object: each name that can be read
    // (it fits kNameCapacity and is valid UTF-16), shortcuts replaced by
    // their targets. Empty when the object offers no well-formed list.
    static std::vector<VString> DroppedNames(IDataObject* data);
    // Replaces a ".lnk" name (any letter case) by its target's path, without
    // user interface, search, link tracking or network look-up; a target on
    // a network path, or any failure, leaves the name as it is.
    static void ResolveShortcut(wchar_t* name, int capacity);
    // A UNC path or a path on a network drive.
    static bool IsNetworkPath(const wchar_t* path);

private:
    ~DropTargetWin32() = default;
    SPoint ClientPoint(POINTL point) const;

    LONG m_references = 0;
    CtrlRootVstGui* m_root;
    HWND m_window;
};

// IDropSource of a drag out: the button held at the start drags, the other
// one or Escape cancels.
class DropSourceWin32 final : public IDropSource
{
public:
    // The buttons held (MK_LBUTTON, MK_RBUTTON): with the left one it drags
    // and the right one cancels; with only the right one the other way
    // round; with neither both masks are 0.
    explicit DropSourceWin32(DWORD heldButtons);
    // From the buttons down now (GetKeyState).
    static DWORD HeldButtons();
    DropSourceWin32(const DropSourceWin32&) = delete;
    DropSourceWin32& operator=(const DropSourceWin32&) = delete;

    DWORD DragButton() const { return m_dragButton; }
    DWORD CancelButton() const { return m_cancelButton; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;

private:
    ~DropSourceWin32() = default;

    LONG m_references = 0;
    DWORD m_dragButton = 0;
    DWORD m_cancelButton = 0;
};

// IEnumFORMATETC over its own copy of a list of formats.
class EnumFormatEtcWin32 final : public IEnumFORMATETC
{
public:
    EnumFormatEtcWin32(const FORMATETC* formats, int count, int index = 0);
    EnumFormatEtcWin32(const EnumFormatEtcWin32&) = delete;
    EnumFormatEtcWin32& operator=(const EnumFormatEtcWin32&) = delete;

    int Index() const { return m_index; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* formats, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** clone) override;

private:
    ~EnumFormatEtcWin32() = default;

    LONG m_references = 0;
    std::vector<FORMATETC> m_formats;
    int m_index = 0;
};

// IDataObject offering formats of which only CF_HDROP in global memory is
// delivered, from one DROPFILES block it owns.
class DataObjectWin32 final : public IDataObject
{
public:
    // Takes the block (freed with the object).
    DataObjectWin32(const FORMATETC* formats, int count, HGLOBAL block);
    DataObjectWin32(const DataObjectWin32&) = delete;
    DataObjectWin32& operator=(const DataObjectWin32&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* format, FORMATETC* canonical) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** advises) override;

private:
    ~DataObjectWin32();

    LONG m_references = 0;
    std::vector<FORMATETC> m_formats;
    HGLOBAL m_block;
};

// The DROPFILES block of one path: 24 + 2m bytes, m the path's UTF-16 units
// with its terminator (0, an empty list, when it does not fit 261 units or
// is not UTF-8). Null when the memory cannot be had.
HGLOBAL MakeDropFilesBlock(const VString& path);

// Drags the file at the path out of the window (through the modal-call
// table's DoDragDrop); returns when the drag ends: 1 when the receiver
// copied it, 2 when it moved it, 0 for anything else.
int StartFileDragDrop(const VString& path);

} // namespace VCtrl
