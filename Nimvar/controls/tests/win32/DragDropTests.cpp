// Drag and drop on Windows: the drop target the root's window registers and
// what it hands the drag mapper (readable names, shortcuts, client points,
// internal drags), and the drag out of the window through the modal-call
// table (the DROPFILES block, the data object, its format enumerator, the
// drop source and what the root gets after the drag), and the folder the
// dragged files are written into.

#include "VCtrl/CDragMapper.h"
#include "VCtrl/Ctrl.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/ICtrlDragSource.h"
#include "VCtrl/VCtrlLibrary.h"
#include "VCtrl/win32/DragDropWin32.h"
#include "VCtrl/win32/NativeRootViewWin32.h"

#include "application/win32/VModalCalls.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include "../../../application/tests/win32/FakeShell.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace DragDropTests_ {

namespace {

using namespace VCtrl;
using win32filetest::Narrow;
using win32filetest::TempFolder;
using win32filetest::Wide;

// A hang guard only: every wait ends on what it waits for.
constexpr ULONGLONG kHangLimitMilliseconds = 120000;

// Earlier files of a unity batch may have let windows.h rename Ctrl's
// GetObject to GetObjectA before Ctrl.h was read; a control class made here
// then spells the override out.
template <typename T, typename = void>
struct RenamedGetObject : std::false_type
{
};
// Chosen when T has a member called GetObjectA, since taking its address is then well formed.
// Otherwise the substitution drops this version and the false one above stands.
template <typename T>
struct RenamedGetObject<T, std::void_t<decltype(&T::GetObjectA)>> : std::true_type
{
};
// The second argument is worked out from the base, so users write only Spelled<Base>. This version
// adds nothing, for a base whose GetObject kept its name.
template <class Base, bool = RenamedGetObject<Base>::value>
class Spelled : public Base
{
public:
    using Base::Base;
};
template <class Base>
class Spelled<Base, true> : public Base
{
public:
    using Base::Base;
    // The renamed name is written out, so it matches the base's virtual method whether or not the
    // macro is still defined at this point.
    VObject* GetObjectA() override { return this; }
};

std::string At(const SPoint& p)
{
    return "(" + std::to_string(p.m_x) + "," + std::to_string(p.m_y) + ")";
}

// A dragged object as text: a string, or an array's strings joined by "|".
std::string Describe(const VObject* object)
{
    // A one-element array gives "[x]" and a lone string gives "x", so a test can tell whether a
    // single name was offered inside an array.
    if (object == nullptr)
        return "null";
    if (object->IsKindOfClass(VObjectArray::TheClass())) {
        const auto* array = static_cast<const VObjectArray*>(object);
        std::string text = "[";
        for (int i = 0; i < array->Count(); ++i)
            text += (i == 0 ? "" : "|") + Describe(array->ObjectAtIndex(i));
        return text + "]";
    }
    // Anything that isn't an array is taken to be a string without a check, so these tests may
    // drag only strings and arrays of strings.
    return static_cast<const VString*>(object)->Buffer();
}

// Takes every drag and notes what it is offered and what reaches it.
class DropCtrl : public Spelled<Ctrl>
{
public:
    // The last object asked about overwrites the earlier one. Answering true for everything lets
    // the drag go on to the enter, move and drop calls below.
    bool CanAcceptDraggedObject(const ICtrlDragSource*, const VObject* object) override
    {
        offered = Describe(object);
        return true;
    }
    bool DragEnter(const ICtrlDragSource*, const VObject*, const SPoint& p, int) override
    {
        log.push_back("Enter" + At(p));
        return true;
    }
    bool DragMove(const ICtrlDragSource*, const VObject*, const SPoint& p, int) override
    {
        log.push_back("Move" + At(p));
        return true;
    }
    bool DragExit(const ICtrlDragSource*, const VObject*) override
    {
        log.push_back("Exit");
        return true;
    }
    bool OnDroppedObject(const SPoint& p, int, VObject* object, ICtrlDragSource*) override
    {
        log.push_back("Drop" + At(p) + " " + Describe(object));
        return true;
    }
    // The drag-out test waits for this entry to learn that the button's release reached the
    // control.
    bool OnMouseLButtonUp(const SPoint& p, int) override
    {
        log.push_back("LBU" + At(p));
        return true;
    }
    std::string offered;
    std::vector<std::string> log;
};

// Ending and aborting are logged under different words, so a test can check which one the source
// was told and that it was told just once.
class Source : public ICtrlDragSource
{
public:
    Ctrl* GetCtrl() override { return control; }
    VApplication::VMouseCursor* GetDragCursor(const ICtrlDragSource*, const VObject*) override { return nullptr; }
    void DragEnded(const VObject*) override { log.push_back("Ended"); }
    void DragAborted(const VObject*) override { log.push_back("Aborted"); }
    Ctrl* control = nullptr;
    std::vector<std::string> log;
};

// Gives the same file for every object.
class FixedExporter : public IFileExportMapper
{
public:
    // No file is created at the path. The drag only carries the name, so the tests don't need one.
    VString CreateFileFromObject(ICtrlDragSource*, VObject*, int32_t*) override { return VString(path.c_str()); }
    std::string path = "C:\\drag\\kick.wav";
};

// A CF_HDROP block of wide names; without its end the last name runs to
// the block's end.
HGLOBAL ListBlock(const std::vector<std::wstring>& names, bool ended = true)
{
    // Each name is followed by its own zero, and one more zero ends the list. For the single name
    // "a.wav" that is 5 + 1 + 1 = 7 units.
    std::vector<wchar_t> list;
    for (const std::wstring& name : names) {
        list.insert(list.end(), name.begin(), name.end());
        list.push_back(L'\0');
    }
    // Leaving the end out also removes the last name's own zero, so "a.wav" takes exactly 5 units
    // and the reader meets the block's end before any terminator. The list of names must not be
    // empty here.
    if (ended)
        list.push_back(L'\0');
    else
        list.pop_back();
    const SIZE_T size = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    // GHND gives movable memory filled with zeros, so the header fields not set below are zero.
    // Being movable, it has to be locked before its bytes can be touched.
    HGLOBAL block = GlobalAlloc(GHND, size);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    // The offset of the first name, counted in bytes from the start of the block.
    reinterpret_cast<DROPFILES*>(bytes)->pFiles = sizeof(DROPFILES);
    reinterpret_cast<DROPFILES*>(bytes)->fWide = TRUE;
    std::memcpy(bytes + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    return block;
}

std::vector<unsigned char> Bytes(HGLOBAL block)
{
    // The whole block is copied, header and tail included, so a comparison also catches stray
    // bytes after the names.
    const SIZE_T size = GlobalSize(block);
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(block));
    std::vector<unsigned char> copy(bytes, bytes + size);
    GlobalUnlock(block);
    return copy;
}

// The data object offering a CF_HDROP list, one reference for the caller.
IDataObject* DataWith(HGLOBAL block)
{
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    auto* data = new DataObjectWin32(&format, 1, block);
    // The object's count starts at zero, so without this reference the first AddRef and Release
    // pair made by a receiver would delete it.
    data->AddRef();
    return data;
}

// Makes a shortcut to the target at the path; false when the shell cannot.
bool MakeShortcut(const std::wstring& path, const std::wstring& target)
{
    IShellLinkW* link = nullptr;
    // COM must already be running on this thread. If it isn't, the creation fails and the caller
    // gets false.
    if (FAILED(CoCreateInstance(__uuidof(ShellLink), nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link))))
        return false;
    IPersistFile* file = nullptr;
    // The steps stop at the first failure, so file is still null when the target couldn't be set.
    // The check before its release depends on that.
    const bool made = SUCCEEDED(link->SetPath(target.c_str())) &&
                      SUCCEEDED(link->QueryInterface(IID_PPV_ARGS(&file))) &&
                      SUCCEEDED(file->Save(path.c_str(), TRUE));
    if (file != nullptr)
        file->Release();
    link->Release();
    return made;
}

// The target a shortcut names, read back without resolving it.
std::wstring ShortcutTarget(const std::wstring& path)
{
    // Only the stored text is loaded. Resolve isn't called, so a network target is read back
    // without looking for the server.
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(__uuidof(ShellLink), nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link))))
        return L"";
    IPersistFile* file = nullptr;
    // Filled with zeros, so a shortcut that can't be loaded gives an empty string, the same answer
    // as when the link object can't be made.
    wchar_t target[MAX_PATH] = {};
    if (SUCCEEDED(link->QueryInterface(IID_PPV_ARGS(&file))) && SUCCEEDED(file->Load(path.c_str(), STGM_READ)))
        link->GetPath(target, MAX_PATH, nullptr, 0);
    if (file != nullptr)
        file->Release();
    link->Release();
    return target;
}

// Waiting messages are dispatched before the condition is tested, so the test sees what they
// caused. At least one round of dispatching happens even if the condition already holds.
bool PumpUntil(const std::function<bool()>& done)
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        if (done())
            return true;
        if (GetTickCount64() - start > kHangLimitMilliseconds)
            return false;
        // The wait ends after 100 milliseconds even when no message comes, so the condition and
        // the time limit are looked at again in an idle queue.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
}

// Installs a table whose DoDragDrop is the given function for its lifetime.
class ScriptedDrag
{
public:
    // Only doDragDrop is set here. The table in place before is remembered and put back by the
    // destructor, so these can be nested as long as they end in reverse order.
    explicit ScriptedDrag(std::function<HRESULT(IDataObject*, IDropSource*, DWORD, DWORD*)> drag)
    {
        m_calls.doDragDrop = std::move(drag);
        m_previous = VApplication::SetModalCalls(&m_calls);
    }
    ~ScriptedDrag() { VApplication::SetModalCalls(m_previous); }
    ScriptedDrag(const ScriptedDrag&) = delete;
    ScriptedDrag& operator=(const ScriptedDrag&) = delete;

private:
    VApplication::VModalCalls m_calls;
    const VApplication::VModalCalls* m_previous = nullptr;
};

LRESULT CALLBACK HostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

constexpr wchar_t kHostClass[] = L"DragDropTestsHost";

// A host window holding the root's window, with a drop control at
// (50, 40, 100, 80) and the names' import mapper for ".wav" and ".lnk".
class DragDropWin32 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &HostProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kHostClass;
        RegisterClassW(&windowClass);
        // The window is visible and has a real place on the screen, because the drag-out test
        // moves the cursor over the drop control inside it.
        m_host = CreateWindowExW(0, kHostClass, L"Drag test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 420, 320,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(m_host, nullptr);
        m_root = VObjectRef<CtrlRootVstGui>(new Spelled<CtrlRootVstGui>(SRect(0, 0, 300, 200)), true);
        m_drop = new DropCtrl();
        // The control's corner is at (50, 40), so the points it logs are client points less that:
        // client (70, 75) is logged as (20,35).
        m_drop->Init(0, SRect(50, 40, 100, 80), m_root.Get(), nullptr);
        // From here the root holds the control. m_drop is a plain pointer that stays good until
        // TearDown removes the root's children.
        m_drop->Release();
        // Only these two extensions have an import mapper here. The tests also offer ".WAV" and
        // ".LNK", so the match has to ignore case.
        m_root->GetDragMapper()->AddGlobalImportMapper(&CStringDragMapper::ms_stringMapper, "wav");
        m_root->GetDragMapper()->AddGlobalImportMapper(&CStringDragMapper::ms_stringMapper, "lnk");
        // The native view, its window and its drop target are read only after this call, which
        // creates the window.
        m_root->GCreateWindow(m_host, 0, 0, 300, 200);
        m_view = dynamic_cast<NativeRootViewWin32*>(m_root->GetNativeView());
        ASSERT_NE(m_view, nullptr);
        m_window = m_view->GetRootWindow();
        // No reference is added, so m_target must not be used once the root's window has gone.
        m_target = m_view->GetDropTarget();
        ASSERT_NE(m_target, nullptr);
    }

    void TearDown() override
    {
        Ctrl::SetModalCtrl(nullptr);
        // The root is still null when the host window couldn't be made, because SetUp stops before
        // creating it.
        if (m_root.Get() != nullptr) {
            // The root's window closes first, while the host still exists, and then the children
            // and the root go. The host follows, since Windows won't unregister a class that still
            // has a window.
            m_root->GDestroyWindow();
            m_root->RemoveAllChildren();
        }
        m_root = VObjectRef<CtrlRootVstGui>();
        if (IsWindow(m_host))
            DestroyWindow(m_host);
        UnregisterClassW(kHostClass, GetModuleHandleW(nullptr));
    }

    POINTL Screen(int x, int y) const
    {
        // OLE hands drop targets screen points, so the tests start from client points and convert
        // them. The target under test has to do the reverse.
        POINT p = {x, y};
        ClientToScreen(m_window, &p);
        return POINTL{p.x, p.y};
    }

    // What the drop control is offered after an enter with the data at
    // client (60, 70); the drag then leaves.
    std::string OfferedOnEnter(IDataObject* data)
    {
        // Emptied first, so an enter that offers nothing gives "" and not the object of an earlier
        // drag.
        m_drop->offered.clear();
        // Starts as a move, so finding a copy afterwards shows that the target wrote its own
        // answer.
        DWORD effect = DROPEFFECT_MOVE;
        EXPECT_EQ(m_target->DragEnter(data, MK_LBUTTON, Screen(60, 70), &effect), S_OK);
        EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
        const std::string offered = m_drop->offered;
        m_target->DragLeave();
        return offered;
    }

    HWND m_host = nullptr;
    VObjectRef<CtrlRootVstGui> m_root;
    DropCtrl* m_drop = nullptr;
    NativeRootViewWin32* m_view = nullptr;
    HWND m_window = nullptr;
    DropTargetWin32* m_target = nullptr;
};

// ---------------------------------------------------------------------------
// The drop target

TEST_F(DragDropWin32, TheWindowRegistersItsTargetUntilItGoes)
{
    // Taken already: a second registration is refused.
    auto* other = new DropTargetWin32(nullptr, nullptr);
    // Objects of this class start with a count of zero. This reference keeps the target alive
    // through the refused registration, and the release below deletes it.
    other->AddRef();
    EXPECT_EQ(RegisterDragDrop(m_window, other), DRAGDROP_E_ALREADYREGISTERED);
    other->Release();

    struct Case
    {
        const char* name;
        bool hostGoesFirst;
    };
    // The two orders in which windows can go. In the second, the root's window is destroyed along
    // with its host, and the root is asked to close it only afterwards.
    const Case cases[] = {{"the root closes its window", false}, {"the host's window goes first", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VObjectRef<CtrlRootVstGui> root(new Spelled<CtrlRootVstGui>(SRect(0, 0, 100, 100)), true);
        HWND host = CreateWindowExW(0, kHostClass, L"Second", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
        root->GCreateWindow(host, 0, 0, 100, 100);
        auto* view = dynamic_cast<NativeRootViewWin32*>(root->GetNativeView());
        ASSERT_NE(view, nullptr);
        DropTargetWin32* target = view->GetDropTarget();
        ASSERT_NE(target, nullptr);
        // Kept so that the target can still be called after its window has gone, and so that the
        // final count can be read.
        target->AddRef();
        if (c.hostGoesFirst)
            DestroyWindow(host);
        root->GDestroyWindow();
        // When the host went first, this handle is already dead and the call merely fails.
        DestroyWindow(host);
        // Nothing reaches the root any more, and only this test still holds
        // the target: OLE has let it go.
        DWORD effect = 0;
        EXPECT_EQ(target->DragOver(0, POINTL{0, 0}, &effect), S_FALSE);
        EXPECT_EQ(target->DragLeave(), S_FALSE);
        EXPECT_EQ(target->DragEnter(nullptr, 0, POINTL{0, 0}, &effect), S_FALSE);
        EXPECT_EQ(target->Drop(nullptr, 0, POINTL{0, 0}, &effect), S_FALSE);
        EXPECT_EQ(target->Release(), 0u);
    }
    // The first window still takes drops.
    EXPECT_EQ(OfferedOnEnter(nullptr), "");
}

TEST_F(DragDropWin32, AnEnterHandsTheMapperTheNamesThatCanBeRead)
{
    // 9 + 280 + 4 = 293 units, which is more than MAX_PATH, 260.
    const std::wstring tooLong = L"C:\\drums\\" + std::wstring(280, L'x') + L".wav";
    // The first half of a surrogate pair with no second half. It has no UTF-8 form, so the name
    // can't be turned into a string.
    const std::wstring unpaired = std::wstring(L"C:\\drums\\") + wchar_t(0xD800) + L".wav";
    struct Case
    {
        const char* name;
        HGLOBAL block;
        std::string offered;
    };
    const Case cases[] = {
        {"three names, one too long", ListBlock({L"C:\\drums\\a.wav", tooLong, L"C:\\drums\\c.wav"}),
         "[C:\\drums\\a.wav|C:\\drums\\c.wav]"},
        // One name read is offered alone: the count is the names read.
        {"three names, two unreadable", ListBlock({tooLong, L"C:\\drums\\b.WAV", unpaired}), "C:\\drums\\b.WAV"},
        {"a list that runs past its block", ListBlock({L"C:\\drums\\a.wav"}, false), ""},
        {"no list at all", nullptr, ""},
    };
    // Unreadable names are dropped one by one and the rest keep their order: three names with a
    // long one in the middle give "[a|c]". A list that never ends offers nothing at all, not even
    // its first name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDataObject* data = DataWith(c.block);
        EXPECT_EQ(OfferedOnEnter(data), c.offered);
        data->Release();
        // The leave made by OfferedOnEnter must end the drag in the mapper, or the next case would
        // start inside the old one.
        EXPECT_FALSE(m_root->GetDragMapper()->IsActive());
    }
    // Without a data object nothing is entered, and the answer is still copy.
    EXPECT_EQ(OfferedOnEnter(nullptr), "");
}

TEST_F(DragDropWin32, AShortcutBecomesItsTargetUnlessTheTargetIsOnTheNetwork)
{
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string kit = folder.File("Kit.wav");
    ASSERT_TRUE(win32filetest::WriteWholeFile(kit, "RIFF"));
    // The target is wide because it goes straight to the shell. The expected offer is narrow, as
    // the control receives it.
    struct Case
    {
        const char* name;
        std::string shortcut;
        std::wstring target;
        std::string offered;
    };
    const Case cases[] = {
        {"a file's shortcut in capitals", folder.File("Kit.LNK"), Wide(kit), kit},
        {"a network target", folder.File("Net.lnk"), L"\\\\server\\share\\Kit.wav", folder.File("Net.lnk")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeShortcut(Wide(c.shortcut), c.target));
        // Reads the link back first, so a shell that stored another target fails here and isn't
        // mistaken for a wrong offer below.
        ASSERT_EQ(Narrow(ShortcutTarget(Wide(c.shortcut))), Narrow(c.target));
        IDataObject* data = DataWith(ListBlock({Wide(c.shortcut)}));
        // The local link is replaced by the file it names. The network link is offered under its
        // own path, Net.lnk, with its target left alone.
        EXPECT_EQ(OfferedOnEnter(data), c.offered);
        data->Release();
    }
}

TEST_F(DragDropWin32, MovesAnswerCopyAtClientPointsAndADropEndsTheDrag)
{
    IDataObject* data = DataWith(ListBlock({L"C:\\drums\\a.wav"}));
    DWORD effect = DROPEFFECT_NONE;
    ASSERT_EQ(m_target->DragEnter(data, MK_LBUTTON, Screen(60, 70), &effect), S_OK);
    // Drops the entry made by the enter, so the log holds only what the next call causes.
    m_drop->log.clear();
    // Copy isn't among the effects passed in, yet the answer is copy: the target overwrites the
    // value and doesn't choose from it.
    effect = DROPEFFECT_MOVE | DROPEFFECT_LINK;
    EXPECT_EQ(m_target->DragOver(MK_LBUTTON, Screen(70, 75), &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(m_drop->log, std::vector<std::string>{"Move(20,35)"});

    // The drop, then the leave; the answer is a copy whatever the source allowed.
    m_drop->log.clear();
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(m_target->Drop(data, 0, Screen(80, 90), &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    // Client (80, 90) less the corner (50, 40) is (30,50). The drop first moves the drag to the
    // new point, then delivers the object, and the exit comes last.
    EXPECT_EQ(m_drop->log, (std::vector<std::string>{"Move(30,50)", "Drop(30,50) C:\\drums\\a.wav", "Exit"}));
    EXPECT_FALSE(m_root->GetDragMapper()->IsActive());
    data->Release();
}

TEST_F(DragDropWin32, OurOwnDragComingBackEntersWithoutTheFiles)
{
    Source source;
    VObjectRef<VString> object(VString::NewString("dragged"), true);
    // The press comes before the start of the drag, as it would from a user, at a point outside
    // the drop control so that its log stays clear.
    m_root->OnMouseLButtonDown(SPoint(10, 10), 0);
    ASSERT_TRUE(m_root->StartDragFromSourceWithObject(&source, object.Get()));
    IDataObject* data = DataWith(ListBlock({L"C:\\drums\\a.wav"}));
    DWORD effect = DROPEFFECT_NONE;
    EXPECT_EQ(m_target->DragEnter(data, MK_LBUTTON, Screen(60, 70), &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    // The data object carries a file name, but the control is offered the object already being
    // dragged. The drag that is under way wins over the incoming list.
    EXPECT_EQ(m_drop->offered, "dragged");
    m_drop->log.clear();
    EXPECT_EQ(m_target->Drop(data, 0, Screen(60, 70), &effect), S_OK);
    // Client (60, 70) less (50, 40) is (10,30). The internal drag ends by the same move, drop and
    // exit as one from outside.
    EXPECT_EQ(m_drop->log, (std::vector<std::string>{"Move(10,30)", "Drop(10,30) dragged", "Exit"}));
    // One entry: the source hears once that the drag ended, with no abort beside it.
    EXPECT_EQ(source.log, std::vector<std::string>{"Ended"});
    data->Release();
}

TEST_F(DragDropWin32, EachObjectAnswersOnlyItsOwnInterfaces)
{
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // All four are made without a window, a root or a data block, since only their interfaces and
    // reference counts are used here.
    IUnknown* source = new DropSourceWin32(0);
    IUnknown* formats = new EnumFormatEtcWin32(&format, 1);
    IUnknown* data = new DataObjectWin32(&format, 1, nullptr);
    IUnknown* target = new DropTargetWin32(nullptr, nullptr);
    struct Case
    {
        const char* name;
        IUnknown* object;
        IID own;
    };
    const Case cases[] = {{"drop target", target, __uuidof(IDropTarget)},
                          {"drop source", source, __uuidof(IDropSource)},
                          {"format enumerator", formats, __uuidof(IEnumFORMATETC)},
                          {"data object", data, __uuidof(IDataObject)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts start at zero, so this is the first reference. The two successful queries below
        // add one each, making three.
        c.object->AddRef();
        for (const IID& iid : {__uuidof(IUnknown), c.own}) {
            void* found = nullptr;
            EXPECT_EQ(c.object->QueryInterface(iid, &found), S_OK);
            EXPECT_EQ(found, static_cast<void*>(c.object));
        }
        // The data object and the drop target each skip their own entry. Every object is asked for
        // IPersistFile, which none of them has.
        for (const IID& iid : {__uuidof(IDropTarget), __uuidof(IDataObject), __uuidof(IPersistFile)}) {
            if (IsEqualIID(iid, c.own))
                continue;
            // Starts as a pointer that isn't null, so finding null afterwards shows that the
            // refusal cleared it, as COM requires.
            void* found = reinterpret_cast<void*>(1);
            EXPECT_EQ(c.object->QueryInterface(iid, &found), E_NOINTERFACE);
            EXPECT_EQ(found, nullptr);
        }
        // The two found and the first reference: the last release deletes it.
        EXPECT_EQ(c.object->Release(), 2u);
        EXPECT_EQ(c.object->Release(), 1u);
        EXPECT_EQ(c.object->Release(), 0u);
    }
}

// ---------------------------------------------------------------------------
// The drag out

TEST(DragDropBlock, TheDropFilesBlockHoldsOnePathAndTheListsEnd)
{
    const std::wstring kick = L"C:\\Kits\\Kick \u00e9.wav";
    // 260 units is the longest path that is taken. One more gives an empty list and not a
    // shortened name.
    const std::string fits(260, 'a');
    struct Case
    {
        const char* name;
        std::string path;
        std::wstring listed;
    };
    const Case cases[] = {
        {"a path with an accent", Narrow(kick), kick},
        {"260 units", fits, Wide(fits)},
        {"261 units", fits + "b", L""},
        {"not UTF-8", "C:\\\xff.wav", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HGLOBAL block = MakeDropFilesBlock(VString(c.path.c_str()));
        ASSERT_NE(block, nullptr);
        // The header as ListBlock also fills it: the names begin at byte 20, and the wide flag is
        // 1.
        std::vector<unsigned char> expected = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
        if (!c.listed.empty()) {
            // Each unit is written low byte first, and the added zero ends the name.
            for (wchar_t unit : c.listed + L'\0') {
                expected.push_back(static_cast<unsigned char>(unit & 0xFF));
                expected.push_back(static_cast<unsigned char>(unit >> 8));
            }
        }
        // Two wide zeros close each block. With no name before them, they read as an empty name
        // followed by the list's end.
        expected.insert(expected.end(), 4, 0);
        EXPECT_EQ(Bytes(block), expected);
        // An empty list reads as one empty name.
        EXPECT_EQ(DragQueryFileW(static_cast<HDROP>(block), 0, nullptr, 0), c.listed.size());
        GlobalFree(block);
    }
}

TEST(DragDropOut, TheDataObjectGivesACopyOfTheBlockForEachRequest)
{
    const std::wstring path = L"C:\\drag\\snare.wav";
    std::vector<std::string> seen;
    // Runs inside StartFileDragDrop in place of the system's drag loop, so the data object and the
    // drop source are used here while their owner still holds them.
    ScriptedDrag drag([&](IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect) {
        EXPECT_EQ(allowed, static_cast<DWORD>(DROPEFFECT_COPY | DROPEFFECT_MOVE));
        void* found = nullptr;
        EXPECT_EQ(source->QueryInterface(__uuidof(IDropSource), &found), S_OK);
        // Gives back the reference that the successful query added.
        source->Release();

        // Two media are allowed. The object has to pick the memory block from the mask, not insist
        // on an exact match.
        FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_ISTREAM};
        STGMEDIUM first = {};
        STGMEDIUM second = {};
        EXPECT_EQ(data->GetData(&format, &first), S_OK);
        EXPECT_EQ(data->GetData(&format, &second), S_OK);
        EXPECT_EQ(first.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
        // With no release object, ReleaseStgMedium frees the memory itself. Each request therefore
        // needs a block of its own, or the second release would free the same memory again.
        EXPECT_EQ(first.pUnkForRelease, nullptr);
        EXPECT_NE(first.hGlobal, second.hGlobal);
        EXPECT_EQ(Bytes(first.hGlobal), Bytes(second.hGlobal));
        // 20 bytes of header and 4 of closing zeros make 24. The path has 17 units and a
        // terminator, so the whole block is 24 + 36 = 60 bytes.
        EXPECT_EQ(GlobalSize(first.hGlobal), 24u + 2u * (path.size() + 1));
        // The receiver frees each: the other stays whole.
        ReleaseStgMedium(&first);
        wchar_t name[MAX_PATH] = {};
        DragQueryFileW(static_cast<HDROP>(second.hGlobal), 0, name, MAX_PATH);
        seen.push_back(Narrow(name));
        ReleaseStgMedium(&second);

        struct Request
        {
            const char* name;
            CLIPFORMAT format;
            DWORD media;
        };
        // The first asks for another format in the right medium, the second for the right format
        // in another medium. Both parts must match for a request to be met.
        const Request others[] = {{"text", CF_TEXT, TYMED_HGLOBAL}, {"a stream", CF_HDROP, TYMED_ISTREAM}};
        for (const Request& r : others) {
            SCOPED_TRACE(r.name);
            FORMATETC asked = {r.format, nullptr, DVASPECT_CONTENT, -1, r.media};
            STGMEDIUM medium = {};
            EXPECT_EQ(data->GetData(&asked, &medium), E_NOTIMPL);
        }
        FORMATETC text = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        EXPECT_EQ(data->QueryGetData(&format), S_OK);
        EXPECT_EQ(data->QueryGetData(&text), E_NOTIMPL);
        // The released medium can be passed again because both calls refuse before using it.
        EXPECT_EQ(data->GetDataHere(&format, &first), E_NOTIMPL);
        EXPECT_EQ(data->SetData(&format, &first, FALSE), E_NOTIMPL);

        IEnumFORMATETC* formats = nullptr;
        // A missing result pointer is reported as such. Only the get direction has formats to
        // list, so the set direction is refused.
        EXPECT_EQ(data->EnumFormatEtc(DATADIR_GET, nullptr), E_POINTER);
        EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &formats), E_NOTIMPL);
        EXPECT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
        FORMATETC offered = {};
        ULONG fetched = 0;
        // Two formats are asked for and one exists. The enumerator hands out the one, counts it
        // and answers S_FALSE for the shortfall.
        EXPECT_EQ(formats->Next(2, &offered, &fetched), S_FALSE);
        EXPECT_EQ(fetched, 1u);
        EXPECT_EQ(offered.cfFormat, CF_HDROP);
        EXPECT_EQ(offered.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
        // The enumerator came with a single reference that belongs to the caller, so this release
        // deletes it.
        EXPECT_EQ(formats->Release(), 0u);
        *effect = DROPEFFECT_COPY;
        return DRAGDROP_S_DROP;
    });
    // The scripted copy comes back as 1. The names seen are checked after the call, which also
    // shows that the scripted drag ran exactly once.
    EXPECT_EQ(StartFileDragDrop(VString(Narrow(path).c_str())), 1);
    EXPECT_EQ(seen, std::vector<std::string>{Narrow(path)});
}

// The effect counts only when the answer is a drop. Cancelled and failed drags give 0 although
// their scripts leave a copy in the effect.
TEST(DragDropOut, TheReceiversAnswerGivesTheResult)
{
    struct Case
    {
        const char* name;
        HRESULT answer;
        DWORD effect;
        int result;
    };
    const Case cases[] = {
        {"copied", DRAGDROP_S_DROP, DROPEFFECT_COPY, 1},   {"moved", DRAGDROP_S_DROP, DROPEFFECT_MOVE, 2},
        {"linked", DRAGDROP_S_DROP, DROPEFFECT_LINK, 0},   {"taken as nothing", DRAGDROP_S_DROP, DROPEFFECT_NONE, 0},
        {"cancelled", DRAGDROP_S_CANCEL, DROPEFFECT_COPY, 0}, {"failed", E_OUTOFMEMORY, DROPEFFECT_COPY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDrag drag([&](IDataObject*, IDropSource*, DWORD, DWORD* effect) {
            *effect = c.effect;
            return c.answer;
        });
        EXPECT_EQ(StartFileDragDrop(VString("C:\\drag\\kick.wav")), c.result);
    }
}

TEST(DragDropOut, TheFormatEnumeratorWalksItsOwnCopy)
{
    DVTARGETDEVICE device = {};
    FORMATETC list[3] = {{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                         {CF_TEXT, &device, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                         {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}};
    auto* formats = new EnumFormatEtcWin32(list, 3);
    formats->AddRef();
    // Changed after the enumerator was made. The first step still gets CF_HDROP, so the list was
    // copied and isn't read through the caller's array.
    list[0].cfFormat = CF_BITMAP;
    enum Op { Next, NextUncounted, Skip, Reset, Clone };
    struct Step
    {
        const char* name;
        Op op;
        ULONG count;
        HRESULT result;
        ULONG fetched;
        std::vector<CLIPFORMAT> got;
        int index;
    };
    // The steps share one enumerator, so each starts at the index the last one left and their
    // order can't be changed. From index 1, asking for five gives the two that remain, answers
    // S_FALSE and leaves the index at 3.
    const Step steps[] = {
        {"one without a count", NextUncounted, 1, S_OK, 0, {CF_HDROP}, 1},
        {"two without a count", NextUncounted, 2, S_FALSE, 0, {}, 1},
        {"none", Next, 0, S_FALSE, 0, {}, 1},
        {"more than are left", Next, 5, S_FALSE, 2, {CF_TEXT, CF_UNICODETEXT}, 3},
        {"at the end", Next, 1, S_FALSE, 0, {}, 3},
        {"reset", Reset, 0, S_OK, 0, {}, 0},
        {"skip one", Skip, 1, S_OK, 0, {}, 1},
        {"skip exactly what is left", Skip, 2, S_FALSE, 0, {}, 1},
        {"skip past the end", Skip, 7, S_FALSE, 0, {}, 1},
        {"a clone goes on where it was", Clone, 2, S_OK, 2, {CF_TEXT, CF_UNICODETEXT}, 1},
        {"two exactly", Next, 2, S_OK, 2, {CF_TEXT, CF_UNICODETEXT}, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        FORMATETC got[8] = {};
        // A value that no step expects, so a counted Next that forgets to write its count fails.
        // The other operations have no count and set 0 to match the table.
        ULONG fetched = 99;
        HRESULT result = E_FAIL;
        switch (step.op) {
        case Next: result = formats->Next(step.count, got, &fetched); break;
        case NextUncounted:
            result = formats->Next(step.count, got, nullptr);
            fetched = 0;
            break;
        case Skip: result = formats->Skip(step.count); fetched = 0; break;
        case Reset: result = formats->Reset(); fetched = 0; break;
        // The clone starts at index 1, like the original, and reads the last two formats. The
        // original must still be at 1 afterwards, since each keeps its own position.
        case Clone: {
            IEnumFORMATETC* clone = nullptr;
            result = formats->Clone(&clone);
            ASSERT_NE(clone, nullptr);
            clone->Next(step.count, got, &fetched);
            EXPECT_EQ(clone->Release(), 0u);
            break;
        }
        }
        EXPECT_EQ(result, step.result);
        EXPECT_EQ(fetched, step.fetched);
        std::vector<CLIPFORMAT> kinds;
        // Only as many entries are compared as the step expects. The number really delivered is
        // covered by the check of fetched above.
        for (ULONG i = 0; i < step.got.size(); ++i)
            kinds.push_back(got[i].cfFormat);
        EXPECT_EQ(kinds, step.got);
        // Each step that begins at CF_TEXT also checks that the device pointer comes through
        // unchanged.
        if (!step.got.empty() && step.got[0] == CF_TEXT) {
            EXPECT_EQ(got[0].ptd, &device);
        }
        EXPECT_EQ(formats->Index(), step.index);
    }
    EXPECT_EQ(formats->Clone(nullptr), E_POINTER);
    EXPECT_EQ(formats->Release(), 0u);
}

TEST(DragDropOut, TheButtonThatStartedTheDragDropsAndTheOtherCancels)
{
    struct Start
    {
        const char* name;
        DWORD held;
        DWORD drag;
        DWORD cancel;
    };
    // When both buttons are down, the left one counts as the one that started the drag. When
    // neither is down, there is no drag button and no cancel button.
    const Start starts[] = {{"left", MK_LBUTTON, MK_LBUTTON, MK_RBUTTON},
                            {"right", MK_RBUTTON, MK_RBUTTON, MK_LBUTTON},
                            {"both", MK_LBUTTON | MK_RBUTTON, MK_LBUTTON, MK_RBUTTON},
                            {"neither", 0, 0, 0}};
    for (const Start& s : starts) {
        SCOPED_TRACE(s.name);
        auto* source = new DropSourceWin32(s.held);
        source->AddRef();
        EXPECT_EQ(source->DragButton(), s.drag);
        EXPECT_EQ(source->CancelButton(), s.cancel);
        struct Case
        {
            const char* name;
            BOOL escape;
            DWORD keys;
            HRESULT result;
        };
        // Extra keys such as Shift don't matter while the drag button is down. With no drag button
        // nothing can be held, so that case expects a drop at once.
        const Case cases[] = {{"escape", TRUE, s.drag, DRAGDROP_S_CANCEL},
                              {"the other button", FALSE, s.drag | s.cancel, DRAGDROP_S_CANCEL},
                              {"held", FALSE, s.drag | MK_SHIFT, s.drag != 0 ? S_OK : DRAGDROP_S_DROP},
                              {"released", FALSE, MK_CONTROL, DRAGDROP_S_DROP}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Without a cancel button the second case passes no keys at all, which means a drop.
            // Only that case is left out; escape is still tried.
            if (s.drag == 0 && c.escape == FALSE && c.result == DRAGDROP_S_CANCEL)
                continue;
            EXPECT_EQ(source->QueryContinueDrag(c.escape, c.keys), c.result);
        }
        // S_OK, and not DRAGDROP_S_USEDEFAULTCURSORS, tells OLE to leave the cursor to the source.
        EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), S_OK);
        EXPECT_EQ(source->Release(), 0u);
    }
}

TEST_F(DragDropWin32, AfterADragOutTheSourceEndsAndTheControlUnderTheCursorGetsTheRelease)
{
    FixedExporter exporter;
    // The mapper turns the dragged string into a file path, which is what the data object carries
    // once the drag leaves the window.
    m_root->GetDragMapper()->AddGlobalExportMapper(&exporter, VString::TheClass());
    // Both answers have the same expectations: the source is told that the drag ended, not that it
    // was aborted, even when the user cancels.
    const HRESULT answers[] = {DRAGDROP_S_CANCEL, DRAGDROP_S_DROP};
    for (const HRESULT answer : answers) {
        SCOPED_TRACE(answer == DRAGDROP_S_CANCEL ? "cancelled" : "dropped");
        std::vector<std::string> dragged;
        ScriptedDrag drag([&](IDataObject* data, IDropSource*, DWORD, DWORD* effect) {
            FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
            STGMEDIUM medium = {};
            if (data->GetData(&format, &medium) == S_OK) {
                wchar_t text[MAX_PATH] = {};
                DragQueryFileW(static_cast<HDROP>(medium.hGlobal), 0, text, MAX_PATH);
                dragged.push_back(Narrow(text));
                ReleaseStgMedium(&medium);
            }
            // The user lets go over the drop control. The drag's own loop
            // hands the window no moves: nothing is dispatched here.
            const POINTL over = Screen(70, 60);
            // The cursor really moves, because after the drag the root has to find the control
            // that is now under it.
            SetCursorPos(over.x, over.y);
            const ULONGLONG start = GetTickCount64();
            POINT cursor = {};
            // The new position may not show at once, so the loop polls until the cursor arrives.
            // The time limit only keeps a blocked cursor from hanging the test, and the two checks
            // below then fail.
            while (GetCursorPos(&cursor) && (cursor.x != over.x || cursor.y != over.y) &&
                   GetTickCount64() - start < kHangLimitMilliseconds)
                Sleep(10);
            EXPECT_EQ(cursor.x, over.x);
            EXPECT_EQ(cursor.y, over.y);
            *effect = DROPEFFECT_COPY;
            return answer;
        });
        Source source;
        VObjectRef<VString> object(VString::NewString("dragged"), true);
        // The control lives through both rounds, so the release logged in the first would
        // otherwise satisfy the wait in the second.
        m_drop->log.clear();
        // The press at (200, 150) and the next move lie inside the window but outside the drop
        // control, which covers x 50 to 149 and y 40 to 119.
        SendMessageW(m_window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 150));
        ASSERT_TRUE(m_root->StartDragFromSourceWithObject(&source, object.Get()));
        SendMessageW(m_window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(230, 150));
        // Out of the window to the left.
        SendMessageW(m_window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-20, 150));
        // The scripted drag has already run by now: it happens inside the sent move that leaves
        // the window.
        EXPECT_EQ(dragged, std::vector<std::string>{exporter.path});
        EXPECT_EQ(source.log, std::vector<std::string>{"Ended"});
        EXPECT_FALSE(m_root->GetDragMapper()->IsActive());
        // The release may still be waiting in the message queue, so messages are pumped until the
        // control logs it. Client (70, 60) less the corner (50, 40) gives (20,20).
        EXPECT_TRUE(PumpUntil([&] { return !m_drop->log.empty(); }));
        EXPECT_EQ(m_drop->log, std::vector<std::string>{"LBU(20,20)"});
        EXPECT_EQ(m_view->GetModifiers() & 16, 0);
        // Looked at again after pumping, to show that the late release didn't end the drag a
        // second time.
        EXPECT_EQ(source.log, std::vector<std::string>{"Ended"});
    }
}

// ---------------------------------------------------------------------------
// The export folder

TEST(DragDropExportFolder, OnePrivateFolderPerStartBelowTheCacheGoesWithEverythingInIt)
{
    TempFolder cache;
    ASSERT_FALSE(cache.Path().empty());
    {
        // A shell that knows no folders: with nowhere to put the export folder, the answer is an
        // empty path. The braces remove this shell before the next one is installed.
        win32apptest::FakeShell shell;
        EXPECT_EQ(std::string(CDragMapper::GetExportFolder().Buffer()), "");
    }
    win32apptest::FakeShell shell({{CSIDL_LOCAL_APPDATA, cache.Path()}});
    const std::string first = CDragMapper::GetExportFolder().Buffer();
    // The separator is part of the comparison, so the folder must lie below the cache. The cache
    // itself or a neighbour with a longer name doesn't pass.
    ASSERT_EQ(first.compare(0, cache.Path().size() + 1, cache.Path() + "\\"), 0) << first;
    EXPECT_TRUE(VFileManager::DirectoryExistsAtPath(VString(first.c_str())));
    // Asking again gives the same folder, so files from several drags in one run end up together.
    EXPECT_EQ(std::string(CDragMapper::GetExportFolder().Buffer()), first);
    ASSERT_TRUE(win32filetest::WriteWholeFile(first + "\\kick.wav", "RIFF"));
    // A folder with a file inside, because Windows removes only empty folders and the cleanup
    // therefore has to go down into it first.
    ASSERT_TRUE(win32filetest::MakeFolder(first + "\\kit"));
    ASSERT_TRUE(win32filetest::WriteWholeFile(first + "\\kit\\snare.wav", "RIFF"));
    // Windows refuses to delete a read-only file, so the cleanup has to deal with the attribute to
    // empty the folder.
    SetFileAttributesW(Wide(first + "\\kit\\snare.wav").c_str(), FILE_ATTRIBUTE_READONLY);

    CDragMapper::RemoveExportFolder();
    EXPECT_FALSE(VFileManager::FileExistsAtPath(VString(first.c_str())));
    // The next start makes another.
    const std::string second = CDragMapper::GetExportFolder().Buffer();
    // The name must be new after a removal, and not merely the old folder made again.
    EXPECT_NE(second, first);
    EXPECT_TRUE(VFileManager::DirectoryExistsAtPath(VString(second.c_str())));
    CDragMapper::RemoveExportFolder();
    EXPECT_FALSE(VFileManager::FileExistsAtPath(VString(second.c_str())));

    // The library's stop takes it too.
    ASSERT_FALSE(VCtrl::IsLibraryInitialized());
    VCtrl::InitializeLibrary();
    const std::string third = CDragMapper::GetExportFolder().Buffer();
    ASSERT_TRUE(win32filetest::WriteWholeFile(third + "\\kick.wav", "RIFF"));
    // No explicit removal this time: stopping the library has to delete the folder together with
    // the file in it.
    VCtrl::UninitializeLibrary();
    EXPECT_FALSE(VFileManager::FileExistsAtPath(VString(third.c_str())));
}

} // namespace

} // namespace DragDropTests_
