/*
 * Keeps preferences in two lists, local (user level) and global, each saved to its own XML file,
 * and arranges them for display in categories and groups. Code registers a preference through
 * AddPreference, which reuses a record with the same title, so registering before or after
 * LoadFromDisk ends with one record. The manager is a delegate of its preferences: a reported
 * change sets m_bDirty, and the destructor saves if it is still set. Groups share the records in
 * the manager's lists instead of copying them.
 */
#include "application/VPreference.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VXMLFile.h"

namespace VApplication {

V_DEFINE_CLASS(VPreferenceManager, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VPreferenceManager)
V_DEFINE_CLASS(VPreferenceGroup, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VPreferenceGroup)
V_DEFINE_CLASS(VPreferenceCategory, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VPreferenceCategory)

namespace {

// The first item whose name (or title) equals the given one; null when none.
template <class T>
T* FirstNamed(const VObjectArrayTmpl<T>* items, const VString& name, const VString& (T::*nameOf)() const)
{
    // Names are not forced to be unique, so list order decides between equal ones. Null entries
    // are skipped, but the list itself must exist.
    for (int i = 0; i < items->Count(); ++i) {
        T* item = items->ObjectAtIndex(i);
        if (item != nullptr && (item->*nameOf)() == name)
            return item;
    }
    return nullptr;
}

VPreference* FindTitled(const VObjectArrayTmpl<VPreference>* preferences, const VString& title)
{
    return FirstNamed(preferences, title, &VPreference::GetTitle);
}

// The type, not the stored value's own kind, picks the conversion and format. Types without a
// case, such as selection and notify, print nothing.
void LogPreference(const VPreference& preference)
{
    const char* title = preference.GetTitle().Buffer();
    const SValue& value = preference.GetActualValue().GetValue();
    VString range;
    switch (preference.GetType()) {
    case e_prefBoolean:
        VLog::Trace("%-20s = %s [bool]\n", title, value.ValueAsString().Buffer());
        break;
    case e_prefMidi:
        VLog::Trace("%-20s = %i [midi]\n", title, value.ValueAsInt());
        break;
    case e_prefInteger:
        // The range text stays empty without matching limits. A value of 5 with limits 0 and 10
        // ends in "= 5 [int, range:[0,10]]", and without limits in "= 5 [int]".
        if (const auto* limits = VObjectCastExact<VPreference::VLongMinMax>(preference.GetUserData()))
            range.Format(", range:[%d,%d]", limits->m_liMin, limits->m_liMax);
        VLog::Trace("%-20s = %d [int%s]\n", title, value.ValueAsInt(), range.Buffer());
        break;
    case e_prefFloating:
        if (const auto* limits = VObjectCastExact<VPreference::VFloatMinMax>(preference.GetUserData()))
            range.Format(", range:[%.5f,%.5f]", limits->m_dMin, limits->m_dMax);
        VLog::Trace("%-20s = %.3lf [float%s]\n", title, value.ValueAsDouble(), range.Buffer());
        break;
    case e_prefPath:
        VLog::Trace("%-20s = \"%s\" [path]\n", title, value.ValueAsString().Buffer());
        break;
    case e_prefMultiPath: {
        VLog::Trace("%-20s [multipath]\n", title);
        // The value is asked for an object only if it holds one, and the class is checked before
        // the cast below, because a preference can be of multi-path type while its value is still
        // something else.
        const VObject* held = value.Type() == SValue::e_object ? value.ValueAsObject() : nullptr;
        if (held == nullptr || !held->IsKindOfClass(VObjectArray::TheClass())) {
            VLog::Trace("WARN: Object array is NULL\n");
            break;
        }
        const auto* paths = static_cast<const VObjectArray*>(held);
        for (int i = 0; i < paths->Count(); ++i) {
            const VObject* path = paths->ObjectAtIndex(i);
            // An entry that is null or not a string still gets its line, with empty text, so the
            // printed indexes match the array.
            const bool isText = path != nullptr && path->IsKindOfClass(VString::TheClass());
            VLog::Trace("Path[%d] = %s\n", i, isText ? static_cast<const VString*>(path)->Buffer() : "");
        }
        break;
    }
    case e_prefString:
        VLog::Trace("%-20s = \"%s\" [string]\n", title, value.ValueAsString().Buffer());
        break;
    default:
        break;
    }
}

// Traces a failed step of writing or reading a preference file; false.
bool FileStepFailed(const char* step, const VString& tagName)
{
    VLog::Trace("ERR: VPreference Manager Failed to %s with tagName = %s\n", step, tagName.Buffer());
    return false;
}

// The sort passes pointers to the array's slots, hence the double indirection. Null entries go
// last: a null first argument against a real one gives 1 - 0 = 1.
int CompareSortOrders(const void* first, const void* second)
{
    const auto* a = static_cast<const VPreferenceCategory*>(*static_cast<VObject* const*>(first));
    const auto* b = static_cast<const VPreferenceCategory*>(*static_cast<VObject* const*>(second));
    if (a == nullptr || b == nullptr)
        return (a == nullptr) - (b == nullptr);
    // Orders 3 and 7 give 0 - 1 = -1, equal orders give 0. Comparing instead of subtracting avoids
    // overflow for values far apart.
    return (a->GetSortOrder() > b->GetSortOrder()) - (a->GetSortOrder() < b->GetSortOrder());
}

} // namespace

// ---- VPreferenceGroup

VPreferenceGroup::VPreferenceGroup() : VObject(TheClass()), m_pPreferences(VObjectArrayTmpl<VPreference>::NewTyped()) {}

VPreferenceGroup::~VPreferenceGroup()
{
    m_pPreferences->Release();
}

// An index of -1 or one at or past the end appends: with three preferences, index 5 adds a fourth
// at the end.
bool VPreferenceGroup::AddPreference(VPreference* preference, int index)
{
    if (index == -1 || index >= m_pPreferences->Count())
        return m_pPreferences->AddObjectTyped(preference);
    return m_pPreferences->InsertObjectAtIndex(preference, index);
}

bool VPreferenceGroup::RemovePreference(VPreference* preference)
{
    return m_pPreferences->RemoveObject(preference);
}

VPreference* VPreferenceGroup::FindPreference(const VString& name) const
{
    return FindTitled(m_pPreferences, name);
}

// The record is made or found by the manager and then shared with this group, so the returned
// pointer is borrowed and not the caller's to release.
VPreference* VPreferenceGroup::CreatePreference(VPreferenceManager* manager, EPreferenceType type, const VString& name,
                                                bool visible, bool userLevel, const SValue& defaultValue,
                                                const SValue& value, IVPreferenceDelegate* delegate, VObject* userData,
                                                const VString& description)
{
    if (manager == nullptr)
        return nullptr;
    VPreference* preference = manager->AddPreference(type, name, visible, userLevel, defaultValue, value, delegate);
    if (preference == nullptr)
        return nullptr;
    AddPreference(preference);
    // Applied after registration, so a value already loaded is checked against this range and
    // reset if it falls outside. Null keeps the data the preference has, such as the 0 to 127 a
    // new MIDI preference starts with.
    if (userData != nullptr)
        preference->SetUserData(userData);
    preference->SetDescriptionText(description);
    return preference;
}

// ---- VPreferenceCategory

VPreferenceCategory::VPreferenceCategory()
    : VObject(TheClass()), m_pGroups(VObjectArrayTmpl<VPreferenceGroup>::NewTyped())
{}

VPreferenceCategory::~VPreferenceCategory()
{
    if (m_pAttachedObject != nullptr)
        m_pAttachedObject->Release();
    m_pGroups->Release();
}

void VPreferenceCategory::SetAttachedObject(VObject* object)
{
    if (object == m_pAttachedObject)
        return;
    // Retain comes before release, in case the old object holds the last other reference to the
    // new one.
    if (object != nullptr)
        object->Retain();
    if (m_pAttachedObject != nullptr)
        m_pAttachedObject->Release();
    m_pAttachedObject = object;
}

// Group names are unique within a category. If the name is taken, the group already present is
// returned and the given one is not added, so callers must go on with the returned pointer. Null
// means nothing was added.
VPreferenceGroup* VPreferenceCategory::AddGroup(VPreferenceGroup* group)
{
    if (group == nullptr)
        return nullptr;
    if (VPreferenceGroup* present = FindGroup(group->GetName()))
        return present;
    return m_pGroups->AddObjectTyped(group) ? group : nullptr;
}

bool VPreferenceCategory::RemoveGroup(VPreferenceGroup* group)
{
    return m_pGroups->RemoveObject(group);
}

VPreferenceGroup* VPreferenceCategory::FindGroup(const VString& name) const
{
    return FirstNamed(m_pGroups, name, &VPreferenceGroup::GetName);
}

// Groups are searched in their order, so the first group with a match wins when two hold the same
// title.
VPreference* VPreferenceCategory::FindPreference(const VString& name) const
{
    for (int i = 0; i < m_pGroups->Count(); ++i) {
        const VPreferenceGroup* group = m_pGroups->ObjectAtIndex(i);
        if (VPreference* preference = group != nullptr ? group->FindPreference(name) : nullptr)
            return preference;
    }
    return nullptr;
}

// ---- VPreferenceManager

VPreferenceManager::VPreferenceManager(const VString& globalPath, const VString& localPath, const VString& rootName,
                                       const VString& globalTagName, const VString& localTagName)
    : VObject(TheClass()), m_pLocalPreferences(VObjectArrayTmpl<VPreference>::NewTyped()),
      m_pGlobalPreferences(VObjectArrayTmpl<VPreference>::NewTyped()),
      m_pCategories(VObjectArrayTmpl<VPreferenceCategory>::NewTyped()), m_globalPath(globalPath),
      m_localPath(localPath), m_globalTagName(globalTagName), m_localTagName(localTagName), m_rootName(rootName)
{}

VPreferenceManager::~VPreferenceManager()
{
    // Saving needs both lists, so it comes before anything is released.
    if (m_bDirty)
        SaveToDisk();
    // Groups may keep preferences alive after the manager is gone.
    for (VObjectArrayTmpl<VPreference>* preferences : {m_pLocalPreferences, m_pGlobalPreferences})
        for (int i = 0; i < preferences->Count(); ++i)
            if (VPreference* preference = preferences->ObjectAtIndex(i))
                preference->RemoveDelegate(this);
    m_pCategories->Release();
    m_pGlobalPreferences->Release();
    m_pLocalPreferences->Release();
}

// Registering a known title updates its default and visibility but leaves its actual value and its
// list alone. If a file gave 7 and the call passes 5 as default and value, the value stays 7 and
// the default becomes 5.
VPreference* VPreferenceManager::AddPreference(EPreferenceType type, const VString& name, bool visible, bool userLevel,
                                               const SValue& defaultValue, const SValue& value,
                                               IVPreferenceDelegate* delegate)
{
    if (VPreference* present = FindPreference(name)) {
        present->AddDelegate(delegate);
        present->AddDelegate(this);
        present->SetDefaultValue(defaultValue);
        present->SetVisible(visible);
        if (present->GetType() != type) {
            // The type is set first because ResetValue depends on it. The old type's user data
            // goes last; null data sets no range, so no second reset follows.
            present->SetType(type);
            present->ResetValue(true);
            present->SetUserData(nullptr);
        }
        return present;
    }
    VPreference* made = new VPreference(type, name, visible, userLevel, defaultValue, value, delegate);
    // Added after the caller's delegate, so the manager is told last of the two.
    made->AddDelegate(this);
    (userLevel ? m_pLocalPreferences : m_pGlobalPreferences)->AddObject(made);
    // The list's reference now keeps the preference alive, and the caller gets a borrowed pointer.
    made->Release();
    return made;
}

// A local preference hides a global one with the same title.
VPreference* VPreferenceManager::FindPreference(const VString& name) const
{
    if (VPreference* local = FindLocalPreference(name))
        return local;
    return FindGlobalPreference(name);
}

VPreference* VPreferenceManager::FindLocalPreference(const VString& name) const
{
    return FindTitled(m_pLocalPreferences, name);
}

VPreference* VPreferenceManager::FindGlobalPreference(const VString& name) const
{
    return FindTitled(m_pGlobalPreferences, name);
}

bool VPreferenceManager::WritePreferenceFile(const VString& path, const VString& tagName,
                                             VObjectArrayTmpl<VPreference>* preferences)
{
    VXMLFile file;
    if (!file.OpenFileForWrite(path.Buffer(), m_rootName.Buffer())) {
        // Dropped, so that closing the file object saves nothing.
        file.Clear();
        return FileStepFailed("open the preferences to write", tagName);
    }
    // A temporary list leaves out null entries and run-time-only preferences, so the latter never
    // reach the file while staying in memory.
    VObjectArrayTmpl<VPreference> written;
    for (int i = 0; i < preferences->Count(); ++i) {
        VPreference* preference = preferences->ObjectAtIndex(i);
        if (preference != nullptr && !preference->IsRunTimeOnly())
            written.AddObject(preference);
    }
    if (!file.SerializeObject(tagName.Buffer(), &written)) {
        file.Clear();
        return FileStepFailed("serialise the preferences", tagName);
    }
    // Closed explicitly so that a failure at this last step is reported to the caller.
    if (!file.CloseFile())
        return FileStepFailed("close the preferences", tagName);
    return true;
}

// Merges the file into the list by title. With A and B in memory and B and C in the file, A is
// untouched, B takes the file's values and C is appended.
bool VPreferenceManager::ReadPreferenceFile(const VString& path, const VString& tagName,
                                            VObjectArrayTmpl<VPreference>* preferences)
{
    VXMLFile file;
    if (!file.OpenFileForRead(path.Buffer(), m_rootName.Buffer()))
        return FileStepFailed("open the preferences to read", tagName);
    // Read aside: nothing in memory changes unless the whole element was read.
    VObjectArrayTmpl<VPreference> read;
    if (!file.ReadObject(tagName.Buffer(), &read))
        return FileStepFailed("serialise the preferences", tagName);
    if (!file.CloseFile())
        return FileStepFailed("close the preferences", tagName);
    for (int i = 0; i < read.Count(); ++i) {
        VPreference* preference = read.ObjectAtIndex(i);
        if (preference == nullptr)
            continue;
        // Needed for records that join the list below, so that their later changes mark the
        // manager dirty.
        preference->AddDelegate(this);
        // Only the given list is searched, so a title in the local file does not alter a global
        // preference. TakeValuesFrom tells no delegates, so loading alone does not set m_bDirty. A
        // title repeated in the file merges into its first record.
        if (VPreference* present = FindTitled(preferences, preference->GetTitle()))
            present->TakeValuesFrom(*preference);
        else
            preferences->AddObject(preference);
    }
    return true;
}

// An existing file is left untouched. A missing one is created from the preferences in memory, so
// that the read that follows has something to open.
bool VPreferenceManager::WriteMissingFile(const VString& path, const VString& tagName,
                                          VObjectArrayTmpl<VPreference>* preferences, const char* which)
{
    if (VFileManager::FileExistsAtPath(path))
        return true;
    VLog::Trace("Could not find the %s path preferences:\n", which);
    VLog::Trace("    \"%s\"\n", path.Buffer());
    VLog::Trace("saving new copy.\n");
    return WritePreferenceFile(path, tagName, preferences);
}

bool VPreferenceManager::LoadFromDisk()
{
    VLog::VLogContext context("VApplication::VPreferenceManager::LoadFromDisk");
    bool failed = false;
    if (!WriteMissingFile(m_globalPath, m_globalTagName, m_pGlobalPreferences, "global")) {
        VLog::Trace("Failed to write global preference to disk during load\n");
        failed = true;
    }
    if (!failed && !WriteMissingFile(m_localPath, m_localTagName, m_pLocalPreferences, "user")) {
        VLog::Trace("Failed to write local preference to disk during load\n");
        failed = true;
    }
    // The global file is read first, and a failure there leaves the local one unread. If only the
    // local read fails, the global values already merged stay in place.
    if (!failed && ReadPreferenceFile(m_globalPath, m_globalTagName, m_pGlobalPreferences) &&
        ReadPreferenceFile(m_localPath, m_localTagName, m_pLocalPreferences)) {
        VLog::Trace("Sucessfully read preferences from disk file: %s\n", m_globalPath.Buffer());
        return true;
    }
    VLog::Trace("Failed to read preferences from disk file: %s\n", m_globalPath.Buffer());
    return false;
}

bool VPreferenceManager::SaveToDisk()
{
    // The local file is written only after the global one succeeded.
    const bool saved = WritePreferenceFile(m_globalPath, m_globalTagName, m_pGlobalPreferences) &&
                       WritePreferenceFile(m_localPath, m_localTagName, m_pLocalPreferences);
    if (!saved)
        VLog::Trace("Failed to write preferences to disk file: %s\n", m_globalPath.Buffer());
    m_bDirty = false;
    return saved;
}

bool VPreferenceManager::LoadAndSave()
{
    // A failed load ends here, so SaveToDisk does not overwrite files that could not be read.
    // After a good load, saving adds preferences known only in memory to the files.
    return LoadFromDisk() && SaveToDisk();
}

// With notify set, the manager hears of each reset through PreferenceChanged and becomes dirty;
// without it, m_bDirty keeps its state.
void VPreferenceManager::ResetPreferences(bool notify)
{
    for (VObjectArrayTmpl<VPreference>* preferences : {m_pGlobalPreferences, m_pLocalPreferences})
        for (int i = 0; i < preferences->Count(); ++i)
            if (VPreference* preference = preferences->ObjectAtIndex(i))
                preference->ResetValue(notify);
}

void VPreferenceManager::LogPreferenceArray(const char* contextName, VObjectArrayTmpl<VPreference>* preferences)
{
    // Paired with EndLoggingContext below, so an early return added between them would leave the
    // context open.
    VLog::StartLoggingContext(contextName);
    // One step deeper than the context's own; the context's end restores it.
    VLog* log = VLog::GetDefaultLog();
    if (log != nullptr && log->GetIndentation() < VLog::kMaxIndentation)
        log->SetIndentation(log->GetIndentation() + 1);
    for (int i = 0; i < preferences->Count(); ++i)
        if (const VPreference* preference = preferences->ObjectAtIndex(i))
            LogPreference(*preference);
    VLog::EndLoggingContext();
}

void VPreferenceManager::LogPreferences()
{
    LogPreferenceArray("VPreferenceManager::LogPreferences (local)", m_pLocalPreferences);
    LogPreferenceArray("VPreferenceManager::LogPreferences (global)", m_pGlobalPreferences);
}

void VPreferenceManager::AddCategory(VPreferenceCategory* category)
{
    // Unlike AddGroup, this does not look for an equal name; FindCategory returns the first match.
    m_pCategories->AddObjectTyped(category);
}

VPreferenceCategory* VPreferenceManager::FindCategory(const VString& name) const
{
    return FirstNamed(m_pCategories, name, &VPreferenceCategory::GetName);
}

// Sorting happens only on this call, so call it again after adding categories or changing their
// sort order.
void VPreferenceManager::SortCategories()
{
    m_pCategories->SortWithComparisonFn(&CompareSortOrders);
}

// Run-time-only preferences are not written, so their changes need no save, and notify preferences
// are passed over too. Nothing is written here: the flag waits for SaveToDisk or the destructor.
void VPreferenceManager::PreferenceChanged(VPreference* preference)
{
    if (preference == nullptr || preference->GetType() == e_prefNotify || preference->IsRunTimeOnly())
        return;
    m_bDirty = true;
}

} // namespace VApplication
