/*
 * Reads, writes and copies swing templates, and keeps two things for the whole process: the list
 * of template paths and the last file parsed. InitializeClass builds the list, and
 * UninitializeClass drops both the list and the parsed file. CopyFromSharedFile compares a path,
 * size and modification time with the shared record under g_sharedFileLock, then either copies the
 * parsed template or parses the file again and replaces the record. The loaded values pass through
 * SerializeAsXML, which keeps the step count between 1 and kMaxSwingSteps.
 */
#include "model/SwingTemplate.h"

#include "model/Defines.h"
#include "model/ModelDocumentSupport.h"

#include "core/Paths.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

V_DEFINE_CLASS(SwingTemplate, SelfSerializableObject)

VObjectArrayTmpl<VString>* SwingTemplate::ms_swingTemplatePaths = nullptr;

namespace {

const char* const kEmptyTemplateName = "Empty Template";
constexpr float kSwingTemplateDocumentVersion = 2.0f;

// The last template file parsed, shared by every engine of the process.
// Nothing here has a destructor that runs when the library is unloaded (the
// class may be uninitialised after that): the record is made on first use
// and deleted by UninitializeClass.
struct SharedTemplateFile
{
    // Path, size and time together identify the parsed content; a difference in one of them makes
    // CopyFromSharedFile read the file again.
    std::string path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    // The record owns this reference; ForgetSharedFile releases it.
    SwingTemplate* parsed = nullptr;
};

// Guards both g_sharedFile and g_sharedFileReads.
std::mutex g_sharedFileLock;
SharedTemplateFile* g_sharedFile = nullptr;
unsigned g_sharedFileReads = 0;

// Size and time of the file; false when it cannot be examined.
bool StampOf(const char* path, std::uintmax_t& size, std::filesystem::file_time_type& modified)
{
    // The error_code overloads report a missing or unreadable file through the code instead of
    // throwing.
    std::error_code error;
    size = std::filesystem::file_size(path, error);
    if (error)
        return false;
    modified = std::filesystem::last_write_time(path, error);
    return !error;
}

// Under the lock.
void ForgetSharedFile()
{
    // The global is cleared before the release, so it does not point at a record that is being
    // deleted.
    SharedTemplateFile* gone = g_sharedFile;
    g_sharedFile = nullptr;
    if (gone == nullptr)
        return;
    if (gone->parsed != nullptr)
        gone->parsed->Release();
    delete gone;
}

} // namespace

void SwingTemplate::InitializeClass()
{
    // A second call finds the list and leaves it as it is; only UninitializeClass makes a rebuild
    // possible.
    V_GUARD_BEGIN
    if (ms_swingTemplatePaths != nullptr)
        return;
    ms_swingTemplatePaths = VObjectArrayTmpl<VString>::NewTyped();

    // User templates first, so that a user's file comes before a factory file of the same name.
    VFileInfoArray* listing = VFileInfoArray::NewTyped();
    VFileManager::DirectoryContentsAtPath(*listing, Paths::GetSwingTemplatePath(false),
                                          Defines::kFileExtensionSwingTemplate, true, true, true);
    VFileManager::DirectoryContentsAtPath(*listing, Paths::GetSwingTemplatePath(true),
                                          Defines::kFileExtensionSwingTemplate, true, true, true);
    const int count = listing->Count();
    for (int i = 0; i < count; ++i) {
        const VFileInfo* info = listing->ObjectAtIndex(i);
        if (info == nullptr)
            continue;
        // The array keeps its own reference to the string, so the one from NewString is given up
        // right after adding.
        VString* path = VString::NewString(info->GetFileName());
        ms_swingTemplatePaths->AddObject(path);
        path->Release();
    }
    listing->Release();
    V_GUARD_END("InitializeClass")
}

void SwingTemplate::UninitializeClass()
{
    if (ms_swingTemplatePaths != nullptr)
        ms_swingTemplatePaths->Release();
    ms_swingTemplatePaths = nullptr;
    std::lock_guard<std::mutex> hold(g_sharedFileLock);
    ForgetSharedFile();
}

bool SwingTemplate::CopyFromSharedFile(const VString& path)
{
    V_GUARD_BEGIN
    const char* name = path.Buffer() != nullptr ? path.Buffer() : "";
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    // The stamp is taken before the file is parsed. If the file changes in between, the record
    // carries the older stamp, and the next call sees a mismatch and reads again.
    const bool stamped = StampOf(name, size, modified);
    // Held through the parse as well, so engines that start together wait for one read and then
    // copy it.
    std::lock_guard<std::mutex> hold(g_sharedFileLock);
    if (stamped && g_sharedFile != nullptr && g_sharedFile->path == name && g_sharedFile->size == size &&
        g_sharedFile->modified == modified) {
        *this = *g_sharedFile->parsed;
        return true;
    }
    // The old record goes first, so a read that fails below leaves no record and the next call
    // tries again.
    ForgetSharedFile();
    // Counts attempts: a file that cannot be stamped or parsed adds one too.
    ++g_sharedFileReads;
    // Parsed into a separate object, because the record needs a template that later edits of this
    // one do not reach.
    SwingTemplate* parsed = new SwingTemplate();
    bool read = false;
    try {
        read = stamped && parsed->LoadFromFile(path);
    } catch (...) {
        parsed->Release();
        throw;
    }
    if (!read) {
        parsed->Release();
        // Loading straight into this template gives the caller the same result and the same
        // remains as a plain LoadFromFile.
        return LoadFromFile(path);
    }
    *this = *parsed;
    // Made only after a successful read. The reference from new passes to the record, so parsed is
    // not released here.
    g_sharedFile = new SharedTemplateFile();
    g_sharedFile->path = name;
    g_sharedFile->size = size;
    g_sharedFile->modified = modified;
    g_sharedFile->parsed = parsed;
    return true;
    V_GUARD_END("CopyFromSharedFile")
}

unsigned SwingTemplate::GetSharedFileReadCount()
{
    std::lock_guard<std::mutex> hold(g_sharedFileLock);
    return g_sharedFileReads;
}

SwingTemplate::SwingTemplate() : SelfSerializableObject(TheClass()), m_name(kEmptyTemplateName)
{
    for (VFoundation::VRelaxed<double>& offset : m_stepOffsets)
        offset = 0.0;
}

// Delegating to the default constructor registers the object with its class before the fields are
// assigned.
SwingTemplate::SwingTemplate(const SwingTemplate& other) : SwingTemplate()
{
    *this = other;
}

SwingTemplate::~SwingTemplate() = default;

SwingTemplate& SwingTemplate::operator=(const SwingTemplate& other)
{
    // Only the template's own three fields are taken over; the base object's part stays as it is.
    m_liNumberOfSteps = other.m_liNumberOfSteps;
    m_name = other.m_name;
    for (int i = 0; i < kMaxSwingSteps; ++i)
        m_stepOffsets[i] = other.m_stepOffsets[i];
    return *this;
}

double SwingTemplate::GetStepValue(unsigned index) const
{
    // The limit is the storage, not the number of steps: with 16 steps, index 20 still gives the
    // stored offset. A negative int converted to unsigned lands far above 127 and gives 0.
    return index < static_cast<unsigned>(kMaxSwingSteps) ? m_stepOffsets[index].load() : 0.0;
}

void SwingTemplate::ResetState()
{
    for (VFoundation::VRelaxed<double>& offset : m_stepOffsets)
        offset = 0.0;
    m_name = kEmptyTemplateName;
}

void SwingTemplate::SerializeAsXML(VXMLFile& file)
{
    V_GUARD_BEGIN
    const bool saving = file.IsSaving();
    if (saving)
        file.WriteAttribute("Ver", kSwingTemplateDocumentVersion);
    file.SerializeObject("SwingTemplateName", m_name);
    if (saving) {
        file.WriteAttribute("NumberOfSteps", m_liNumberOfSteps);
    } else if (file.IsLoading()) {
        // The sequencer divides by the count and only 128 offsets exist.
        int steps = m_liNumberOfSteps;
        // Only an accepted count is stored; otherwise the template keeps the count it had before
        // loading.
        if (ModelDocument::ReadLimited(file, "NumberOfSteps", steps, 1, kMaxSwingSteps))
            m_liNumberOfSteps = steps;
    }

    char key[16];
    for (int i = 0; i < kMaxSwingSteps; ++i) {
        std::snprintf(key, sizeof key, "S%d", i);
        if (saving) {
            // Offsets below the tolerance are left out of the file. Loading turns a missing key
            // into 0, so they come back as exactly 0.
            if (std::fabs(m_stepOffsets[i]) >= ModelDocument::kDefaultTolerance)
                file.WriteAttribute(key, m_stepOffsets[i]);
            continue;
        }
        if (!file.IsLoading())
            continue;
        // Each of the 128 offsets is assigned while loading, found or not, so none is left over
        // from the template held before.
        double offset = 0.0;
        if (!ModelDocument::ReadFinite(file, key, offset)) {
            // Older documents name the offsets "Step%d".
            std::snprintf(key, sizeof key, "Step%d", i);
            if (!ModelDocument::ReadFinite(file, key, offset))
                offset = 0.0;
        }
        m_stepOffsets[i] = offset;
    }
    V_GUARD_END("SerializeAsXML")
}
