#include "VCtrl/win32/DragDropWin32.h"

#include "VCtrl/CDragMapper.h"
#include "VCtrl/CtrlRootVstGui.h"

#include <shellapi.h>

#include <cwchar>

namespace VCtrl {

namespace {

// Resolving asks for the target only where it was: no window, no search for
// a moved target, no link tracking, no network look-up, at most 500 ms.
const DWORD kResolveFlags = static_cast<DWORD>(SLR_NO_UI) | SLR_NOSEARCH | SLR_NOTRACK | SLR_NOLINKINFO | (500u << 16);

// DragQueryFileW walks the list up to its final zero and knows no size: a
// list that does not end inside its block is not read at all.
bool ListEndsInBlock(HGLOBAL handle)
{
    const SIZE_T size = GlobalSize(handle);
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(handle));
    if (bytes == nullptr)
        return false;
    bool ends = false;
    if (size >= sizeof(DROPFILES)) {
        const auto* header = reinterpret_cast<const DROPFILES*>(bytes);
        const SIZE_T unit = header->fWide ? sizeof(wchar_t) : 1;
        const auto zeroAt = [&](SIZE_T at) {
            for (SIZE_T i = 0; i < unit; ++i)
                if (bytes[at + i] != 0)
                    return false;
            return true;
        };
        SIZE_T at = header->pFiles;
        while (at <= size && size - at >= unit) {
            if (zeroAt(at)) {
                ends = true;
                break;
            }
            while (size - at >= unit && !zeroAt(at))
                at += unit;
            at += unit;
        }
    }
    GlobalUnlock(handle);
    return ends;
}

// The link's target path when it fits below capacity units.
bool TargetPath(IShellLinkW* link, wchar_t* target, int capacity)
{
    target[0] = L'\0';
    if (link->GetPath(target, capacity, nullptr, 0) != S_OK)
        return false;
    const size_t length = std::wcslen(target);
    return length > 0 && length + 1 < static_cast<size_t>(capacity);
}

} // namespace

DropTargetWin32::DropTargetWin32(CtrlRootVstGui* root, HWND window) : m_root(root), m_window(window) {}

void DropTargetWin32::Detach()
{
    m_root = nullptr;
    m_window = nullptr;
}

HRESULT DropTargetWin32::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IDropTarget))) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG DropTargetWin32::AddRef()
{
    return static_cast<ULONG>(++m_references);
}

ULONG DropTargetWin32::Release()
{
    const LONG left = --m_references;
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

SPoint DropTargetWin32::ClientPoint(POINTL point) const
{
    POINT p = {point.x, point.y};
    ScreenToClient(m_window, &p);
    return SPoint(p.x, p.y);
}

HRESULT DropTargetWin32::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect)
{
    CDragMapper* mapper = m_root != nullptr ? m_root->GetDragMapper() : nullptr;
    if (mapper == nullptr)
        return S_FALSE;
    if (mapper->GetDraggedObject() != nullptr) {
        // Our own drag out came back over the window: it goes on as the internal one.
        mapper->OnDragEnter(ClientPoint(point), nullptr, 0);
        return DragOver(keyState, point, effect);
    }
    if (data == nullptr) {
        if (effect != nullptr)
            *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    const std::vector<VString> names = DroppedNames(data);
    mapper->OnDragEnter(ClientPoint(point), names.data(), static_cast<int>(names.size()));
    return DragOver(keyState, point, effect);
}

HRESULT DropTargetWin32::DragOver(DWORD, POINTL point, DWORD* effect)
{
    CDragMapper* mapper = m_root != nullptr ? m_root->GetDragMapper() : nullptr;
    if (mapper == nullptr)
        return S_FALSE;
    if (effect != nullptr)
        *effect = DROPEFFECT_COPY;
    mapper->OnDragMove(ClientPoint(point), m_root->GetModifiers());
    return S_OK;
}

HRESULT DropTargetWin32::DragLeave()
{
    CDragMapper* mapper = m_root != nullptr ? m_root->GetDragMapper() : nullptr;
    if (mapper == nullptr)
        return S_FALSE;
    POINT cursor = {};
    GetCursorPos(&cursor);
    mapper->OnDragExit(ClientPoint(POINTL{cursor.x, cursor.y}));
    return S_OK;
}

HRESULT DropTargetWin32::Drop(IDataObject*, DWORD, POINTL point, DWORD* effect)
{
    CDragMapper* mapper = m_root != nullptr ? m_root->GetDragMapper() : nullptr;
    if (mapper == nullptr)
        return S_FALSE;
    mapper->OnDrop(ClientPoint(point), m_root->GetModifiers());
    DragLeave();
    // What comes in is every effect the source allows, move among them: left
    // as it is, a source could take the drop for a move and delete its file.
    if (effect != nullptr)
        *effect = DROPEFFECT_COPY;
    return S_OK;
}

std::vector<VString> DropTargetWin32::DroppedNames(IDataObject* data)
{
    std::vector<VString> names;
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    if (data == nullptr || data->GetData(&format, &medium) != S_OK)
        return names;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr && ListEndsInBlock(medium.hGlobal)) {
        HDROP drop = static_cast<HDROP>(medium.hGlobal);
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            // A name cut to the buffer would be another file's.
            const UINT length = DragQueryFileW(drop, i, nullptr, 0);
            if (length == 0 || length >= static_cast<UINT>(kNameCapacity))
                continue;
            wchar_t name[kNameCapacity] = {};
            if (DragQueryFileW(drop, i, name, kNameCapacity) != length)
                continue;
            ResolveShortcut(name, kNameCapacity);
            VString text;
            VString::VStringFromUTF16(name, text);
            if (!text.IsEmpty())
                names.push_back(text);
        }
    }
    ReleaseStgMedium(&medium);
    return names;
}

bool DropTargetWin32::IsNetworkPath(const wchar_t* path)
{
    if (path == nullptr)
        return false;
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (separator(path[0]) && separator(path[1]))
        return true;
    const wchar_t letter = path[0] | 0x20;
    if (letter >= L'a' && letter <= L'z' && path[1] == L':') {
        const wchar_t root[] = {path[0], L':', L'\\', L'\0'};
        return GetDriveTypeW(root) == DRIVE_REMOTE;
    }
    return false;
}

void DropTargetWin32::ResolveShortcut(wchar_t* name, int capacity)
{
    const wchar_t* dot = std::wcsrchr(name, L'.');
    if (dot == nullptr || _wcsicmp(dot, L".lnk") != 0)
        return;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(__uuidof(ShellLink), nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link))))
        return;
    IPersistFile* file = nullptr;
    wchar_t target[kNameCapacity] = {};
    bool resolved = false;
    if (SUCCEEDED(link->QueryInterface(IID_PPV_ARGS(&file))) && SUCCEEDED(file->Load(name, STGM_READ))) {
        // The stored target is looked at first: resolving a network one
        // would already reach for it.
        resolved = TargetPath(link, target, kNameCapacity) && !IsNetworkPath(target) &&
                   link->Resolve(nullptr, kResolveFlags) == S_OK && TargetPath(link, target, kNameCapacity) &&
                   !IsNetworkPath(target);
    }
    if (file != nullptr)
        file->Release();
    link->Release();
    if (resolved && std::wcslen(target) < static_cast<size_t>(capacity))
        std::wcscpy(name, target);
}

} // namespace VCtrl
