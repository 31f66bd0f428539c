// Skin files: a control tree read from and written to XML, the styles,
// colours and fonts a skin defines, and the cache of parsed skin documents.

#include "VCtrl/Ctrl.h"

#include "application/VApplication.h"
#include "application/VFont.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VXMLFile.h"

#include <cstdio>
#include <string>

namespace VCtrl {

using VApplication::VFontManager;

namespace {

// The class name an element stands for: its "class" attribute, else its tag.
VString ElementClassName(VXMLFile& file)
{
    VString className;
    if (!file.ReadAttribute("class", className)) {
        const char* tag = file.GetNodeName();
        className = tag != nullptr ? tag : "";
    }
    return className;
}

// The folder part of a path in host separators ("" for a bare name).
std::string FolderOfPath(const char* path)
{
    // A null path is treated as an empty one. Only the host separator is searched for, so the
    // caller converts the path first: with a slash as separator, "skins/main.xml" gives "skins".
    const std::string text = path != nullptr ? path : "";
    const size_t slash = text.find_last_of(VFileManager::HostFileSystemPathComponentSeparator());
    return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

// Puts the default image folder back when a load ends, however it ends.
class ImageFolderScope
{
public:
    // The old folder is copied into a string of its own before the setting changes, so the
    // destructor can restore it after the setting's own text has been replaced.
    explicit ImageFolderScope(const std::string& folder) : m_saved(VImage::DefaultImageResourcePath().Buffer())
    {
        VImage::SetDefaultImageResourcePath(folder.c_str());
    }
    ~ImageFolderScope() { VImage::SetDefaultImageResourcePath(m_saved.c_str()); }
    // A copy would restore the folder a second time, at the end of its own life, so copying is
    // ruled out.
    ImageFolderScope(const ImageFolderScope&) = delete;
    ImageFolderScope& operator=(const ImageFolderScope&) = delete;

private:
    std::string m_saved;
};

} // namespace

// ---------------------------------------------------------------------------
// Cache entries

Ctrl::VXMLCacheEntry::VXMLCacheEntry(VCriticalSection* lock, VXMLFile* document)
    : m_pLock(lock), m_pDocument(document)
{
    if (m_pLock != nullptr)
        m_pLock->Retain();
    if (m_pDocument != nullptr)
        m_pDocument->Retain();
}

// Delegating to the main constructor gives the copy its own references to the lock and the
// document, to match the releases in the destructor.
Ctrl::VXMLCacheEntry::VXMLCacheEntry(const VXMLCacheEntry& other) : VXMLCacheEntry(other.m_pLock, other.m_pDocument)
{
}

Ctrl::VXMLCacheEntry& Ctrl::VXMLCacheEntry::operator=(const VXMLCacheEntry& other)
{
    if (&other == this)
        return *this;
    // The new pair is retained before the old pair is released. If both entries share a lock or
    // document, releasing first could destroy it before it is taken over.
    if (other.m_pLock != nullptr)
        other.m_pLock->Retain();
    if (other.m_pDocument != nullptr)
        other.m_pDocument->Retain();
    if (m_pLock != nullptr)
        m_pLock->Release();
    if (m_pDocument != nullptr)
        m_pDocument->Release();
    m_pLock = other.m_pLock;
    m_pDocument = other.m_pDocument;
    return *this;
}

Ctrl::VXMLCacheEntry::~VXMLCacheEntry()
{
    if (m_pLock != nullptr)
        m_pLock->Release();
    if (m_pDocument != nullptr)
        m_pDocument->Release();
}

// The lock is made first because it guards the creation of the map. A repeated call keeps the
// existing lock and entries.
void Ctrl::EnableSkinCache()
{
    if (ms_skinCacheCritSect == nullptr)
        ms_skinCacheCritSect = new VCriticalSection();
    VCriticalSectionScope hold(ms_skinCacheCritSect);
    if (ms_skinCache == nullptr)
        ms_skinCache = new std::map<VString, VXMLCacheEntry>();
}

void Ctrl::ClearCachedSkins()
{
    VCriticalSectionScope hold(ms_skinCacheCritSect);
    if (ms_skinCache == nullptr)
        return;
    // Loads from the cache leave their document open for the next one, so it falls to this loop to
    // close the documents before the entries drop their references.
    for (auto& entry : *ms_skinCache)
        if (entry.second.m_pDocument != nullptr)
            entry.second.m_pDocument->CloseFile();
    ms_skinCache->clear();
}

// Both results are borrowed: no reference is added, so a caller that keeps them must retain them
// itself. A miss returns null.
VXMLFile* Ctrl::FindCachedSkinForPath(const VString& path, VCriticalSection** lock)
{
    VCriticalSectionScope hold(ms_skinCacheCritSect);
    // Cleared before the early returns, so a miss leaves the caller with null and not with an old
    // pointer.
    if (lock != nullptr)
        *lock = nullptr;
    if (ms_skinCache == nullptr)
        return nullptr;
    auto found = ms_skinCache->find(path);
    if (found == ms_skinCache->end())
        return nullptr;
    if (lock != nullptr)
        *lock = found->second.m_pLock;
    return found->second.m_pDocument;
}

// The first document stored for a path stays; a later one for the same path is ignored, as is a
// null document. Callers therefore look the path up again to learn whether theirs was taken.
void Ctrl::AddCachedSkinForPath(const VString& path, VXMLFile* document)
{
    VCriticalSectionScope hold(ms_skinCacheCritSect);
    if (ms_skinCache == nullptr || document == nullptr || ms_skinCache->count(path) != 0)
        return;
    VCriticalSection* lock = new VCriticalSection();
    ms_skinCache->emplace(path, VXMLCacheEntry(lock, document));
    // The map entry holds its own reference to the lock, so the one from new is given up here and
    // the entry remains the sole owner.
    lock->Release();
}

// ---------------------------------------------------------------------------
// Loading

bool Ctrl::InitializeSkinFromXMLDefinitionFileNamed(const VString& path, bool keepName, bool keepRect,
                                                    bool createAll)
{
    VCriticalSection* entryLock = nullptr;
    VObjectRef<VXMLFile> document(FindCachedSkinForPath(path, &entryLock));
    // The entry's lock and document stay alive for the load even when the
    // cache is cleared meanwhile.
    VObjectRef<VCriticalSection> lockRef(entryLock);
    if (document.Get() == nullptr) {
        VXMLFile* opened = VXMLFile::New();
        document = VObjectRef<VXMLFile>(opened, true);
        if (!opened->OpenFileForRead(path.Buffer(), "root")) {
            VLog::Trace("Error opening \"%s\" for skin serialization\n", path.Buffer());
            return false;
        }
        // Another thread may have stored a document for this path in the meantime. The lock is
        // adopted only if the lookup returns the document opened here; otherwise this load goes on
        // with its private document and closes it at the end.
        if (ms_skinCache != nullptr) {
            AddCachedSkinForPath(path, opened);
            if (FindCachedSkinForPath(path, &entryLock) == opened)
                lockRef = VObjectRef<VCriticalSection>(entryLock);
        }
    }
    // Having an entry lock is what marks the document as belonging to the cache, and it decides
    // below whether the file is closed.
    const bool cached = lockRef.Get() != nullptr;
    // Reading moves the document's current element, so two loads must not walk one cached document
    // together. The scope is declared after lockRef and so ends first: the lock is let go before
    // the reference that keeps it alive.
    VCriticalSectionScope hold(lockRef.Get());

    VString hostPath(path);
    VFileManager::MakePathUseHostSeparator(hostPath);
    bool result = false;
    {
        // Relative image names in the skin are looked up from the skin's own folder. The inner
        // block ends the scope right after the load, which puts the former folder back before the
        // document is closed.
        ImageFolderScope images(FolderOfPath(hostPath.Buffer()));
        result = InitializeSkinFromXMLDefinitionFile(document.Get(), keepName, keepRect, createAll);
    }
    if (!cached)
        document->CloseFile();
    return result;
}

// Walks the top-level elements in order. Styles, colours and fonts are registered under their
// names; with createAll each control element becomes a child, and without it the first element
// that describes this control is read into it and ends the walk. Any non-null document returns
// true, even if no element matched.
bool Ctrl::InitializeSkinFromXMLDefinitionFile(VXMLFile* document, bool keepName, bool keepRect, bool createAll)
{
    if (document == nullptr)
        return false;
    // Dropped children are detached as RemoveAllChildren detaches them, so
    // none keeps a pointer to this control.
    if (ChildCtrlCount() > 0)
        RemoveAllChildren();
    // Both are copied now because reading the element overwrites the rectangle and the name.
    const SRect savedRect = m_rect;
    const VString savedName(GetName());

    VXMLFile& file = *document;
    if (file.OpenFirstChildElement(nullptr)) {
        do {
            // A continue in this loop still runs the loop condition, so a skipped element moves on
            // to its next sibling.
            const VString className = ElementClassName(file);
            VString name;
            const bool named = file.ReadAttribute("name", name);
            VClass* pClass = VClass::ClassForClassName(className.Buffer());
            if (pClass == nullptr)
                continue;
            try {
                if (pClass->IsSubClassOfClass(CtrlStyle::TheClass())) {
                    // An unnamed style could not be referred to, and a name already registered
                    // keeps its first definition. Loading a second skin therefore does not replace
                    // styles that controls already use.
                    if (!named || CtrlStyle::FindStyleWithName(name.Buffer()) != nullptr)
                        continue;
                    if (VObject* style = pClass->NewInstance()) {
                        VObjectRef<VObject> hold(style, true);
                        style->SerializeAsXML(file);
                    }
                } else if (pClass->IsSubClassOfClass(VColour::TheClass())) {
                    if (!named)
                        continue;
                    if (VColour::GetColourNamed(name.Buffer()) != nullptr) {
                        VLog::Trace("Ctrl::InitializeSkinFromXML..: Duplicate colour: %s\n", name.Buffer());
                        continue;
                    }
                    if (VObject* colour = pClass->NewInstance()) {
                        VObjectRef<VObject> hold(colour, true);
                        colour->SerializeAsXML(file);
                        // Named by the element, whichever form its components take.
                        static_cast<VColour*>(colour)->SetName(name.Buffer());
                        VColour::AddColourNamed(static_cast<VColour*>(colour));
                    }
                } else if (pClass->IsSubClassOfClass(VFont::TheClass())) {
                    if (!named)
                        continue;
                    if (VFontManager::FindFontByName(name.Buffer()) != nullptr) {
                        VLog::Trace("Ctrl::InitializeSkinFromXML..: Duplicate font: %s\n", name.Buffer());
                        continue;
                    }
                    if (VObject* font = pClass->NewInstance()) {
                        VObjectRef<VObject> hold(font, true);
                        font->SerializeAsXML(file);
                        VFontManager::RegisterFont(static_cast<VFont*>(font), false);
                    }
                } else if (createAll) {
                    // Only controls are placed under a control.
                    if (!pClass->IsSubClassOfClass(Ctrl::TheClass()))
                        continue;
                    if (VObject* created = pClass->NewInstance()) {
                        VObjectRef<VObject> hold(created, true);
                        Ctrl* control = static_cast<Ctrl*>(created);
                        control->SerializeAsXML(file);
                        // The identifier the skin gives is kept.
                        control->Init(control->m_liID, control->m_rect, this, nullptr);
                    }
                } else {
                    const VClass* substitute = VClass::GetClassSubstitution(className.Buffer());
                    // An element fits if its class is this control's class or one of its bases, so
                    // a CtrlScrollView accepts a CtrlPanel element. It also fits if the class
                    // registered as its substitute has exactly this control's class name.
                    const bool describesThis =
                        IsKindOfClass(pClass) || (substitute != nullptr && std::string(substitute->Name()) == ClassName());
                    if (describesThis) {
                        SerializeAsXML(file);
                        // Leaves the sibling loop, not just the try block; CloseChild below still
                        // runs. Definitions after the matching element are not read, so styles it
                        // uses must stand before it.
                        break;
                    }
                }
            } catch (...) {
                // A class that cannot be made or read is passed over.
            }
        } while (file.OpenNextSiblingElement(nullptr));
        // Returns the reader to the parent level, which a cached document needs so that the next
        // load starts from the same place.
        file.CloseChild();
    }

    if (keepName)
        SetName(savedName.Buffer());
    if (keepRect) {
        SetRect(savedRect);
    } else {
        // The rectangle was read without SetRect: the cached offsets follow
        // it here, still without a redraw.
        m_absoluteOffset = AbsoluteOffset();
        RecalculateChildRects();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Saving

bool Ctrl::SaveSkinToXMLDefinitionFileNamed(const VString& path)
{
    VObjectRef<VXMLFile> document(VXMLFile::New(), true);
    if (!document->OpenFileForWrite(path.Buffer(), "root")) {
        VLog::Trace("Error opening \"%s\" for skin serialization\n", path.Buffer());
        return false;
    }
    // The file is closed whether or not the writing succeeded, and both results are kept in
    // variables so that a failed write cannot skip the close.
    const bool written = SaveSkinToXMLDefinitionFile(document.Get());
    const bool closed = document->CloseFile();
    return written && closed;
}

bool Ctrl::SaveSkinToXMLDefinitionFile(VXMLFile* document)
{
    if (document == nullptr)
        return false;
    // Styles go out before the control because ReadControlElement looks a style up by name at the
    // moment it meets the attribute; a style defined later would not be found.
    VObjectArrayTmpl<CtrlStyle>* styles = CtrlStyle::GetRegisteredStylesArray();
    for (int i = 0; i < styles->Count(); ++i)
        if (CtrlStyle* style = styles->ObjectAtIndex(i))
            document->WriteObject(style->GetName().Buffer(), style);
    SerializeAsXML(*document);
    return true;
}

// ---------------------------------------------------------------------------
// A control element

void Ctrl::SerializeAsXML(VXMLFile& file)
{
    SerializeAsXML(file, true, false);
}

// One method serves both directions, depending on the state of the file. Exceptions end here and
// are only reported, so a caller gets no sign of them and may be left with an element partly
// written or read.
void Ctrl::SerializeAsXML(VXMLFile& file, bool withChildren, bool keepName)
{
    if (file.IsSaving()) {
        try {
            WriteControlElement(file, withChildren);
        } catch (...) {
            std::fprintf(stderr, "Exception detected in Ctrl::SerializeAsXML\n");
        }
    } else if (file.IsLoading()) {
        try {
            ReadControlElement(file, withChildren, keepName);
        } catch (...) {
            VLog::Trace("Ctrl::SerializeAsXML - aha, an exception");
        }
    }
}

// Empty texts and a z-order of 1 are left out, while the rectangle and the ID are written on each
// call.
void Ctrl::WriteControlElement(VXMLFile& file, bool withChildren)
{
    VObject::SerializeAsXML(file);
    if (!GetOverloadClassName().IsEmpty())
        file.WriteAttribute("overloadClass", GetOverloadClassName());
    if (m_pStyle != nullptr && !m_pStyle->GetName().IsEmpty())
        file.WriteAttribute("style", m_pStyle->GetName());
    file.WriteRectAttribute("rect", m_rect);
    file.WriteAttribute("id", static_cast<int>(m_liID));
    if (!GetDisplayName().IsEmpty())
        file.WriteAttribute("displayName", GetDisplayName());
    if (!GetDisplayDescription().IsEmpty())
        file.WriteAttribute("displayDesc", GetDisplayDescription());
    if (m_sZOrder != 1)
        file.WriteAttribute("zorder", static_cast<int>(m_sZOrder));
    if (!withChildren || m_pChildren == nullptr)
        return;
    for (int i = 0; i < m_pChildren->Count(); ++i) {
        Ctrl* child = m_pChildren->ObjectAtIndex(i);
        // Dynamic children are made by their owner in code, like the bars and port of
        // CtrlScrollView, so they are not part of the saved skin.
        if (child == nullptr || child->IsDynamicCtrl())
            continue;
        file.WriteObject(child->GetName().IsEmpty() ? nullptr : child->GetName().Buffer(), child);
    }
}

// A missing name or display name is cleared, but the other missing attributes leave the present
// value alone. A style that is not registered yet is ignored, and the control keeps the one it
// has.
void Ctrl::ReadControlElement(VXMLFile& file, bool withChildren, bool keepName)
{
    VObject::SerializeAsXML(file);
    if (!keepName) {
        VString name;
        SetName(file.ReadAttribute("name", name) ? name.Buffer() : "");
    }
    SRect rect;
    const bool rectRead = file.ReadRectAttribute("rect", rect);
    // Set directly, without SetRect, so no layout follows here. The caller places the control
    // through Init or refreshes the offsets when the load ends.
    if (rectRead)
        m_rect = rect;
    short zOrder = 1;
    if (file.ReadAttribute("zorder", zOrder))
        m_sZOrder = zOrder;
    int id = 0;
    if (file.ReadAttribute("id", id))
        m_liID = id;
    VString text;
    if (file.ReadAttribute("overloadClass", text))
        SetOverloadClassName(text.Buffer());
    if (file.ReadAttribute("style", text))
        if (CtrlStyle* style = CtrlStyle::FindStyleWithName(text.Buffer()))
            SetStyle(style);
    SetDisplayName(file.ReadAttribute("displayName", text) ? text.Buffer() : "");
    if (file.ReadAttribute("displayDesc", text))
        SetDisplayDescription(text.Buffer());
    // Tells the child pass whether a rectangle was read, since the attribute takes precedence over
    // a nested VRect element.
    if (withChildren)
        ReadChildElements(file, rectRead);
}

// Creates what the nested elements describe. Each child control reads its own element first,
// including its children, so the tree is built depth first.
void Ctrl::ReadChildElements(VXMLFile& file, bool rectRead)
{
    if (!file.OpenFirstChildElement(nullptr))
        return;
    bool rectTaken = rectRead;
    do {
        const VString className = ElementClassName(file);
        VClass* pClass = nullptr;
        VString overload;
        if (file.ReadAttribute("overloadClass", overload))
            pClass = VClass::ClassForClassName(overload.Buffer());
        if (pClass == nullptr)
            pClass = VClass::ClassForClassName(className.Buffer());
        if (pClass == nullptr)
            pClass = VClass::ClassForClassName("CtrlClassView");
        if (pClass == nullptr)
            continue;

        if (pClass->IsSubClassOfClass(CtrlStyle::TheClass())) {
            try {
                if (VObject* style = pClass->NewInstance()) {
                    VObjectRef<VObject> hold(style, true);
                    style->SerializeAsXML(file);
                }
            } catch (...) {
                // A style that cannot be made is passed over.
            }
        } else if (pClass->IsSubClassOfClass(Ctrl::TheClass())) {
            VObject* created = nullptr;
            try {
                created = pClass->NewInstance();
            } catch (...) {
                created = nullptr;
            }
            // Unlike a style, a control that cannot be created ends the reading of its remaining
            // siblings; those already added stay, and CloseChild still runs.
            if (created == nullptr) {
                VApplication::AlertBox("Error creating a ctrl of class %s from XML skin definition",
                                       pClass->Name());
                break;
            }
            VObjectRef<VObject> hold(created, true);
            Ctrl* child = static_cast<Ctrl*>(created);
            // Reading comes before Init because Init is given the ID and rectangle that the
            // element has just supplied.
            child->SerializeAsXML(file);
            child->Init(child->m_liID, child->m_rect, this, m_pListener);
        } else if (pClass->IsSubClassOfClass(VRect::TheClass())) {
            // Only the first VRect element counts, and none does when the rect attribute was
            // present.
            if (!rectTaken) {
                VRect rect;
                rect.SerializeAsXML(file);
                m_rect = rect.GetRect();
                rectTaken = true;
            }
        }
    } while (file.OpenNextSiblingElement(nullptr));
    file.CloseChild();
}

} // namespace VCtrl
