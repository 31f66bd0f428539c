#pragma once
// Saves that never leave a half-written file: the new contents go to a
// temporary file beside the target, which replaces the target only once
// everything was written and flushed to disk. A target that is a symbolic
// link stays one: the file it leads to is the one replaced (or made, when
// the link dangles).

#include <string>

namespace VFoundation {

class VReplacingFile
{
public:
    // Opens the temporary file. The result gets forcedMode when given (>= 0);
    // else a replaced file keeps its permissions and a new one gets the
    // usual ones under umask. Not open for a loop of links or a folder that
    // cannot take the file.
    explicit VReplacingFile(const std::string& targetPath, int forcedMode = -1);
    // Removes the temporary file unless it was committed.
    ~VReplacingFile();

    VReplacingFile(const VReplacingFile&) = delete;
    VReplacingFile& operator=(const VReplacingFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Write here; the descriptor stays this object's (do not close it).
    int Descriptor() const { return m_fd; }
    const std::string& TemporaryPath() const { return m_temporary; }

    // Flushes, closes and renames over the target; false (and no temporary
    // file left) when any step failed. The target is untouched then.
    bool Commit();
    // Closes and removes the temporary file; the target is untouched.
    void Abandon();

private:
    std::string m_target; // the file replaced, links followed
    std::string m_temporary;
    int m_fd = -1;
};

// Writes every byte (retrying short writes); false on an error.
bool WriteAllToDescriptor(int fd, const void* bytes, size_t length);

// The whole file replaced by those bytes through a VReplacingFile (forcedMode
// as there); false, with the target untouched, when any step failed.
bool WriteReplacingFile(const std::string& targetPath, const void* bytes, size_t length, int forcedMode = -1);

} // namespace VFoundation

using VFoundation::VReplacingFile;
