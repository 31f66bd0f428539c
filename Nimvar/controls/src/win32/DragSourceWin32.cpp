/*
 * Offers one file path to an OLE drag and drop and reports how the drop ended. StartFileDragDrop
 * turns the path into a CF_HDROP memory block, hands it to a data object that owns it from then
 * on, pairs that with a drop source watching the mouse buttons, and runs the modal drag. Meanwhile
 * OLE asks the source whether to go on, and the receiver takes copies of the block through
 * GetData. The objects count references and delete themselves on the last Release, so whoever
 * makes one takes the first reference.
 */
#include "VCtrl/win32/DragDropWin32.h"

#include "application/win32/VModalCalls.h"

#include <cstring>
#include <new>

namespace VCtrl {

namespace {

// Room for 260 UTF-16 units and the ending zero; a longer path gives an empty list, not a cut
// name.
constexpr int kPathUnits = 261;
// Zeroed memory matters: MakeDropFilesBlock writes two header fields and the path and relies on
// the rest being zero.
constexpr UINT kBlockFlags = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE;

// Shared by the COM classes below, each with the one interface it offers besides IUnknown. Both
// ids give the same pointer, as COM identity asks. Success hands out a counted reference; an
// unknown id sets the result to null.
template <class Interface, class Object>
HRESULT Query(Object* self, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(Interface))) {
        *object = static_cast<Interface*>(self);
        self->AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

} // namespace

// ---------------------------------------------------------------------------
// Drop source

DropSourceWin32::DropSourceWin32(DWORD heldButtons)
{
    // The left button wins when both are down, and the right one then cancels: QueryContinueDrag
    // ends such a drag while both stay held.
    if ((heldButtons & MK_LBUTTON) != 0) {
        m_dragButton = MK_LBUTTON;
        m_cancelButton = MK_RBUTTON;
    } else if ((heldButtons & MK_RBUTTON) != 0) {
        m_dragButton = MK_RBUTTON;
        m_cancelButton = MK_LBUTTON;
    }
}

DWORD DropSourceWin32::HeldButtons()
{
    return (GetKeyState(VK_LBUTTON) < 0 ? MK_LBUTTON : 0) | (GetKeyState(VK_RBUTTON) < 0 ? MK_RBUTTON : 0);
}

HRESULT DropSourceWin32::QueryInterface(REFIID iid, void** object)
{
    return Query<IDropSource>(this, iid, object);
}

ULONG DropSourceWin32::AddRef()
{
    return static_cast<ULONG>(++m_references);
}

ULONG DropSourceWin32::Release()
{
    // The count is kept in a local because the member is gone after the delete.
    const LONG left = --m_references;
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

HRESULT DropSourceWin32::QueryContinueDrag(BOOL escapePressed, DWORD keyState)
{
    // Cancel is tested before the drag button, so pressing the other button ends the drag even
    // with the first still held. Letting go of the drag button with the other one up is the drop.
    if (escapePressed || (keyState & m_cancelButton) != 0)
        return DRAGDROP_S_CANCEL;
    if ((keyState & m_dragButton) != 0)
        return S_OK;
    return DRAGDROP_S_DROP;
}

HRESULT DropSourceWin32::GiveFeedback(DWORD)
{
    // The cursor stays as it is.
    return S_OK;
}

// ---------------------------------------------------------------------------
// Format enumerator

EnumFormatEtcWin32::EnumFormatEtcWin32(const FORMATETC* formats, int count, int index)
    : m_formats(formats, formats + (formats != nullptr && count > 0 ? count : 0)), m_index(index)
{
}

HRESULT EnumFormatEtcWin32::QueryInterface(REFIID iid, void** object)
{
    return Query<IEnumFORMATETC>(this, iid, object);
}

ULONG EnumFormatEtcWin32::AddRef()
{
    return static_cast<ULONG>(++m_references);
}

ULONG EnumFormatEtcWin32::Release()
{
    const LONG left = --m_references;
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

HRESULT EnumFormatEtcWin32::Next(ULONG count, FORMATETC* formats, ULONG* fetched)
{
    if (fetched != nullptr)
        *fetched = 0;
    const ULONG size = static_cast<ULONG>(m_formats.size());
    // A null fetched is allowed only for a single element, since a caller asking for more could
    // not learn how many came.
    if (count == 0 || formats == nullptr || static_cast<ULONG>(m_index) >= size || (fetched == nullptr && count != 1))
        return S_FALSE;
    ULONG copied = 0;
    // The target-device pointer is shared, not copied: the list owns none.
    while (copied < count && static_cast<ULONG>(m_index) < size)
        formats[copied++] = m_formats[static_cast<size_t>(m_index++)];
    if (fetched != nullptr)
        *fetched = copied;
    // With one format in the list, Next(2) copies it, reports 1 and returns S_FALSE; a further
    // call finds the index at the end and copies nothing.
    return copied < count ? S_FALSE : S_OK;
}

HRESULT EnumFormatEtcWin32::Skip(ULONG count)
{
    // Added in 64 bits, so a large count cannot wrap round and pass the test.
    if (static_cast<unsigned long long>(m_index) + count >= m_formats.size())
        return S_FALSE;
    m_index += static_cast<int>(count);
    return S_OK;
}

HRESULT EnumFormatEtcWin32::Reset()
{
    m_index = 0;
    return S_OK;
}

HRESULT EnumFormatEtcWin32::Clone(IEnumFORMATETC** clone)
{
    if (clone == nullptr)
        return E_POINTER;
    auto* copy = new (std::nothrow)
        EnumFormatEtcWin32(m_formats.data(), static_cast<int>(m_formats.size()), m_index);
    *clone = copy;
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    copy->AddRef();
    return S_OK;
}

// ---------------------------------------------------------------------------
// Data object

DataObjectWin32::DataObjectWin32(const FORMATETC* formats, int count, HGLOBAL block)
    : m_formats(formats, formats + (formats != nullptr && count > 0 ? count : 0)), m_block(block)
{
}

DataObjectWin32::~DataObjectWin32()
{
    // The block belongs to this object from construction on; GetData hands out copies of it.
    if (m_block != nullptr)
        GlobalFree(m_block);
}

HRESULT DataObjectWin32::QueryInterface(REFIID iid, void** object)
{
    return Query<IDataObject>(this, iid, object);
}

ULONG DataObjectWin32::AddRef()
{
    return static_cast<ULONG>(++m_references);
}

ULONG DataObjectWin32::Release()
{
    const LONG left = --m_references;
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

HRESULT DataObjectWin32::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    if (format == nullptr || medium == nullptr || format->cfFormat != CF_HDROP || (format->tymed & TYMED_HGLOBAL) == 0)
        return E_NOTIMPL;
    if (m_block == nullptr)
        return E_OUTOFMEMORY;
    // Each call a block of its own: the receiver frees it.
    const SIZE_T size = GlobalSize(m_block);
    HGLOBAL copy = GlobalAlloc(kBlockFlags, size);
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    const void* from = GlobalLock(m_block);
    void* to = GlobalLock(copy);
    if (from != nullptr && to != nullptr)
        std::memcpy(to, from, size);
    if (to != nullptr)
        GlobalUnlock(copy);
    if (from != nullptr)
        GlobalUnlock(m_block);
    if (from == nullptr || to == nullptr) {
        GlobalFree(copy);
        return E_OUTOFMEMORY;
    }
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = copy;
    // With no release object, ReleaseStgMedium frees hGlobal itself, so the copy passes wholly to
    // the receiver.
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT DataObjectWin32::GetDataHere(FORMATETC*, STGMEDIUM*)
{
    return E_NOTIMPL;
}

HRESULT DataObjectWin32::QueryGetData(FORMATETC* format)
{
    return format != nullptr && format->cfFormat == CF_HDROP ? S_OK : E_NOTIMPL;
}

HRESULT DataObjectWin32::GetCanonicalFormatEtc(FORMATETC*, FORMATETC*)
{
    return E_NOTIMPL;
}

HRESULT DataObjectWin32::SetData(FORMATETC*, STGMEDIUM*, BOOL)
{
    return E_NOTIMPL;
}

HRESULT DataObjectWin32::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats)
{
    if (formats == nullptr)
        return E_POINTER;
    if (direction != DATADIR_GET)
        return E_NOTIMPL;
    auto* enumerator = new (std::nothrow) EnumFormatEtcWin32(m_formats.data(), static_cast<int>(m_formats.size()));
    *formats = enumerator;
    if (enumerator == nullptr)
        return E_OUTOFMEMORY;
    enumerator->AddRef();
    return S_OK;
}

HRESULT DataObjectWin32::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*)
{
    return E_NOTIMPL;
}

HRESULT DataObjectWin32::DUnadvise(DWORD)
{
    return E_NOTIMPL;
}

HRESULT DataObjectWin32::EnumDAdvise(IEnumSTATDATA**)
{
    return E_NOTIMPL;
}

// ---------------------------------------------------------------------------
// Drag out

HGLOBAL MakeDropFilesBlock(const VString& path)
{
    wchar_t wide[kPathUnits];
    // 0 when the path does not fit or is not UTF-8: the list is then empty.
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.Buffer(), -1, wide, kPathUnits);
    // units counts the path's own ending zero, and the two extra units hold the second zero that
    // ends the list. A path of 4 characters has units 5, so the size is 20 + 2 * 7 = 34 bytes.
    // With units 0 only zeros follow the header.
    const SIZE_T size = sizeof(DROPFILES) + sizeof(wchar_t) * (static_cast<SIZE_T>(units) + 2);
    HGLOBAL block = GlobalAlloc(kBlockFlags, size);
    if (block == nullptr)
        return nullptr;
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    if (bytes == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    auto* header = reinterpret_cast<DROPFILES*>(bytes);
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    // The rest is zero already: the point, the flag and the list's end.
    std::memcpy(bytes + sizeof(DROPFILES), wide, sizeof(wchar_t) * static_cast<SIZE_T>(units));
    GlobalUnlock(block);
    return block;
}

int StartFileDragDrop(const VString& path)
{
    HGLOBAL block = MakeDropFilesBlock(path);
    if (block == nullptr)
        return 0;
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    auto* data = new (std::nothrow) DataObjectWin32(&format, 1, block);
    if (data == nullptr) {
        // No data object took the block over, so it is freed here; from now on releasing data does
        // that.
        GlobalFree(block);
        return 0;
    }
    data->AddRef();
    auto* source = new (std::nothrow) DropSourceWin32(DropSourceWin32::HeldButtons());
    if (source == nullptr) {
        data->Release();
        return 0;
    }
    source->AddRef();
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT result =
        VApplication::GetModalCalls().doDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    source->Release();
    data->Release();
    // The effect counts only after a drop: 1 is a copy, 2 a move, and 0 stands for a cancel, a
    // failure or another effect.
    if (result != DRAGDROP_S_DROP)
        return 0;
    if (effect == DROPEFFECT_COPY)
        return 1;
    if (effect == DROPEFFECT_MOVE)
        return 2;
    return 0;
}

} // namespace VCtrl
