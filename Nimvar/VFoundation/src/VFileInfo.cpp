/*
 * Describes one file or directory and saves or loads that record as XML or in a shorter binary
 * form. Records are recycled: NewFileInfo takes one from a class-wide pool if it can, and Release
 * puts a record back when its last user lets go. InitializeClass creates the pool; while there is
 * none, records are simply allocated and destroyed.
 */
#include "VFoundation/VFileInfo.h"

#include "VFoundation/IAIFile.h"
#include "VFoundation/TRingBuffer.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace VFoundation {

V_DEFINE_CLASS(VFileInfo, VObject)

VObjectRingBufferTmpl<VFileInfo>* VFileInfo::ms_recycledFileInfos = nullptr;

void VFileInfo::InitializeClass()
{
    // The check keeps an existing pool on repeated calls, and lets a call after
    // ReleaseAllRecycledFileInfos make a new one.
    if (ms_recycledFileInfos == nullptr)
        ms_recycledFileInfos = new VObjectRingBufferTmpl<VFileInfo>(kRecyclePoolCapacity);
}

void VFileInfo::UninitializeClass()
{
    ReleaseAllRecycledFileInfos();
}

VFileInfo::VFileInfo() : VObject(TheClass())
{
    Reset();
}

VFileInfo::~VFileInfo() = default;

void VFileInfo::Reset()
{
    std::memset(m_name, 0, sizeof(m_name));
    m_bIsDirectory = false;
    m_bIsWritable = false;
    m_bIsReadable = false;
    m_bIsHidden = false;
    m_lengthInBytes = 0;
    m_modificationDate = 0;
}

VFileInfo* VFileInfo::NewFileInfo()
{
    VObjectRingBufferTmpl<VFileInfo>* pool = ms_recycledFileInfos;
    if (pool != nullptr && pool->UsedCount() > 0) {
        VFileInfo* recycled = nullptr;
        if (pool->Pop(&recycled) && recycled != nullptr) {
            // Nothing of the record's last use may leak into its next one.
            recycled->Reset();
            // With the flag cleared, the next final Release can return the record to the pool;
            // left set, that Release would destroy it.
            recycled->m_bInPool = false;
            return recycled;
        }
    }
    return new VFileInfo();
}

void VFileInfo::Release() const
{
    VObjectRingBufferTmpl<VFileInfo>* pool = ms_recycledFileInfos;
    // Only the last reference leads into the pool. The flag stops a release of a record already
    // pooled from pushing it again; if the push fails, the release below destroys the record.
    if (pool != nullptr && RetainCount() == 1 && !m_bInPool) {
        m_bInPool = true;
        // The pool takes its own reference, so the release below keeps the record.
        if (!pool->Push(const_cast<VFileInfo*>(this)))
            m_bInPool = false;
    }
    VObject::Release();
}

void VFileInfo::ReleaseAllRecycledFileInfos()
{
    VObjectRingBufferTmpl<VFileInfo>* pool = ms_recycledFileInfos;
    if (pool == nullptr)
        return;
    // Without a pool the releases of the pooled records destroy them.
    ms_recycledFileInfos = nullptr;
    pool->RemoveAllObjects();
    pool->Release();
}

int VFileInfo::GetRecycledFileInfosCount()
{
    VObjectRingBufferTmpl<VFileInfo>* pool = ms_recycledFileInfos;
    return pool != nullptr ? pool->UsedCount() : 0;
}

void VFileInfo::SetFileName(const char* name)
{
    // Clearing first leaves zeros behind a shorter name. The argument must therefore not point
    // into m_name, which is wiped before it is read.
    std::memset(m_name, 0, sizeof(m_name));
    if (name == nullptr)
        return;
    const size_t n = strnlen(name, kMaxNameLength);
    std::memcpy(m_name, name, n);
}

namespace {

// The 64-bit fields go through text, not `long`, which has 32 bits on Windows.
bool ReadFileInfoNumber(VXMLFile& file, const char* name, int64_t& field)
{
    const char* text = nullptr;
    if (!file.ReadAttribute(name, text) || text == nullptr || *text == '\0')
        return false;
    // strtoll sets errno on overflow but never resets it, so an old ERANGE would otherwise reject
    // a good number. On overflow the field keeps its value.
    errno = 0;
    const long long value = std::strtoll(text, nullptr, 10);
    if (errno == ERANGE)
        return false;
    field = value;
    return true;
}

} // namespace

void VFileInfo::SerializeAsXML(VXMLFile& file)
{
    file.SerializeAttribute("isDirectory", m_bIsDirectory);
    file.SerializeAttribute("isWritable", m_bIsWritable);
    file.SerializeAttribute("isReadable", m_bIsReadable);
    file.SerializeAttribute("isHidden", m_bIsHidden);

    if (file.IsSaving()) {
        VString name(m_name);
        file.SerializeAttribute("filename", name, VString::EmptyString());
        file.WriteAttribute("lengthInBytes", std::to_string(m_lengthInBytes).c_str());
        file.WriteAttribute("modificationDate", std::to_string(m_modificationDate).c_str());
        return;
    }
    VString name;
    file.SerializeAttribute("filename", name, VString::EmptyString());
    // An absent or empty name keeps the one the record had.
    if (!name.IsEmpty())
        SetFileName(name.Buffer());
    ReadFileInfoNumber(file, "lengthInBytes", m_lengthInBytes);
    ReadFileInfoNumber(file, "modificationDate", m_modificationDate);
}

void VFileInfo::Serialize(IAIFile& file)
{
    if (file.IsStoring()) {
        // The binary form holds only the name and the directory flag, in this order, which loading
        // must repeat. Loading leaves the other fields as they were.
        file << static_cast<const char*>(m_name);
        file << m_bIsDirectory;
        return;
    }
    char* text = nullptr;
    file >> &text;
    file >> m_bIsDirectory;
    if (text != nullptr) {
        SetFileName(text);
        // The text read from the file belongs to this method once it has been copied into the
        // record.
        delete[] text;
    }
}

} // namespace VFoundation
