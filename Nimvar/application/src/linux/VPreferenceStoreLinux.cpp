// The preference store on Linux: one text file per domain,
//   <config folder>/Orvandel/<domain>.prefs
// with one value per line:
//   s<TAB>key<TAB>text      (text with \\, \n, \r, \t and \xHH escapes)
//   i<TAB>key<TAB>number
// Reads are tolerant: a line that breaks these rules is skipped, the other
// lines still read, and of a key written twice the last line counts. Every
// write rewrites the file whole from the values it read, one line per key, so
// a damaged or hand-edited file is clean after its first write; the lines it
// dropped are named in the log. A file that cannot be read at all is never
// replaced. Writes go to a temporary file in the same folder that is then
// renamed over the old one, under an exclusive lock on the folder so that
// two writers (threads or processes) never lose each other's values.

#include "VPreferenceStore.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VRegularFileReader.h"
#include "VFoundation/VReplacingFile.h"
#include "VFoundation/VString.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace VApplication {
namespace PreferenceStore {

namespace {

constexpr const char* kFolderName = "Orvandel";
constexpr const char* kFileExtension = ".prefs";
// A preference file is small; anything larger is not one of ours.
constexpr off_t kMaxFileSize = 4 * 1024 * 1024;
// A domain name well within a file name, extension included.
constexpr size_t kMaxDomainLength = 200;

bool IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home))
        return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        IsAbsolute(found->pw_dir))
        return found->pw_dir;
    return std::string();
}

std::string FolderFor(Scope scope)
{
    std::string base;
    if (scope == Scope::kCurrentUser) {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        if (IsAbsolute(config)) {
            base = config;
        } else {
            const std::string home = HomeFolder();
            if (home.empty())
                return std::string();
            base = home + "/.config";
        }
    } else {
        // The first folder of the configuration search path.
        const char* dirs = std::getenv("XDG_CONFIG_DIRS");
        if (dirs != nullptr && dirs[0] != 0) {
            const char* colon = std::strchr(dirs, ':');
            base.assign(dirs, colon != nullptr ? static_cast<size_t>(colon - dirs) : std::strlen(dirs));
        }
        if (!IsAbsolute(base.c_str()))
            base = "/etc/xdg";
    }
    return base + "/" + kFolderName;
}

std::string FileFor(const std::string& folder, const char* domain)
{
    return folder + "/" + domain + kFileExtension;
}

bool IsPlainKey(const std::string& key)
{
    if (key.empty() || key.find("..") != std::string::npos)
        return false;
    for (const char c : key) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '/' || byte == '\\' || byte < 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool Unescape(const std::string& in, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(in[i]);
        if (byte < 0x20 || byte == 0x7f)
            return false;
        if (byte != '\\') {
            out.push_back(in[i]);
            continue;
        }
        if (++i >= in.size())
            return false;
        switch (in[i]) {
        case '\\': out.push_back('\\'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'x': {
            if (i + 2 >= in.size())
                return false;
            const int high = HexDigit(in[i + 1]);
            const int low = HexDigit(in[i + 2]);
            // A NUL would end the text early when it is read back.
            if (high < 0 || low < 0 || (high == 0 && low == 0))
                return false;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

std::string Escape(const std::string& in)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : in) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// One line of a file: kept as its text, with its key and value when it
// holds one.
struct Line
{
    std::string text;
    bool hasValue = false;
    std::string key;
    Value value;
};

// A domain's file as lines, in their order.
struct StoreFile
{
    enum class State
    {
        kMissing,   // nothing there yet
        kRead,      // read whole
        kUnreadable // there but not readable, or not a preference file
    };
    State state = State::kMissing;
    std::vector<Line> lines;
    std::string path;

    // The value of the key's last line.
    const Value* Find(const std::string& key) const
    {
        for (auto line = lines.rbegin(); line != lines.rend(); ++line)
            if (line->hasValue && line->key == key)
                return &line->value;
        return nullptr;
    }
};

// The key and value of a line; false for comments, blank lines and lines
// that break the rules.
bool ParseLine(const std::string& line, std::string& key, Value& value)
{
    if (line.size() < 4 || (line[0] != 's' && line[0] != 'i') || line[1] != '\t')
        return false;
    const size_t tab = line.find('\t', 2);
    if (tab == std::string::npos)
        return false;
    key = line.substr(2, tab - 2);
    if (!IsPlainKey(key))
        return false;
    const std::string raw = line.substr(tab + 1);
    value = Value();
    if (line[0] == 's')
        return Unescape(raw, value.text);
    value.isInteger = true;
    const char* first = raw.data();
    const char* last = first + raw.size();
    const std::from_chars_result result = std::from_chars(first, last, value.number);
    return first != last && result.ec == std::errc() && result.ptr == last;
}

std::vector<Line> SplitLines(const std::string& contents)
{
    std::vector<Line> lines;
    size_t start = 0;
    while (start < contents.size()) {
        size_t end = contents.find('\n', start);
        if (end == std::string::npos)
            end = contents.size();
        Line line;
        line.text = contents.substr(start, end - start);
        line.hasValue = ParseLine(line.text, line.key, line.value);
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

StoreFile Load(const std::string& path)
{
    StoreFile file;
    file.path = path;
    VFoundation::VRegularFileReader reader(path.c_str(), kMaxFileSize);
    if (!reader.IsOpen()) {
        file.state = reader.IsMissing() ? StoreFile::State::kMissing : StoreFile::State::kUnreadable;
        return file;
    }
    std::string contents(static_cast<size_t>(reader.Length()), '\0');
    if (!reader.ReadAll(&contents[0])) {
        file.state = StoreFile::State::kUnreadable;
        return file;
    }
    file.state = StoreFile::State::kRead;
    file.lines = SplitLines(contents);
    return file;
}

std::string FormatLine(const std::string& key, const Value& value)
{
    std::string out = value.isInteger ? "i\t" : "s\t";
    out += key;
    out += '\t';
    if (value.isInteger) {
        char number[16];
        const std::to_chars_result result = std::to_chars(number, number + sizeof(number), value.number);
        out.append(number, result.ptr);
    } else {
        out += Escape(value.text);
    }
    return out;
}

// The file as the store writes it: one line per key at the place of its
// first line, with the value of its last; every other line is dropped.
void Clean(StoreFile& file)
{
    std::vector<Line> kept;
    size_t dropped = 0;
    for (Line& line : file.lines) {
        if (!line.hasValue) {
            if (!line.text.empty() && line.text[0] != '#')
                ++dropped;
            continue;
        }
        bool seen = false;
        for (Line& earlier : kept) {
            if (earlier.key == line.key) {
                earlier.value = line.value;
                seen = true;
            }
        }
        if (!seen)
            kept.push_back(std::move(line));
    }
    for (Line& line : kept)
        line.text = FormatLine(line.key, line.value);
    if (dropped > 0)
        VLog::Trace("Preferences: %zu line(s) that are not a value dropped from %s\n", dropped, file.path.c_str());
    file.lines = std::move(kept);
}

// Sets the key's value on its line, or on a new last line.
void SetValue(StoreFile& file, const std::string& key, const Value& value)
{
    Clean(file);
    for (Line& line : file.lines) {
        if (line.key == key) {
            line.value = value;
            line.text = FormatLine(key, value);
            return;
        }
    }
    Line added;
    added.text = FormatLine(key, value);
    added.hasValue = true;
    added.key = key;
    added.value = value;
    file.lines.push_back(std::move(added));
}

std::string Serialize(const char* domain, const StoreFile& file)
{
    std::string out = "# Preferences of ";
    out += Escape(domain);
    out += '\n';
    for (const Line& line : file.lines) {
        out += line.text;
        out += '\n';
    }
    return out;
}

// Writes the file beside its final place and renames it over the old one
// only when everything was written.
bool Replace(const std::string& path, const std::string& contents, mode_t mode)
{
    return VFoundation::WriteReplacingFile(path, contents.data(), contents.size(), static_cast<int>(mode));
}

class FolderLock
{
public:
    explicit FolderLock(const std::string& folder)
    {
        m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0)
            return;
        int result;
        do {
            result = ::flock(m_fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    bool IsHeld() const { return m_fd >= 0; }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

bool IsUsableDomain(const char* domain)
{
    return domain != nullptr && domain[0] != 0 && std::strlen(domain) <= kMaxDomainLength;
}

} // namespace

bool Read(const char* domain, const char* key, Scope scope, Value& value)
{
    if (!IsUsableDomain(domain) || key == nullptr)
        return false;
    const std::string folder = FolderFor(scope);
    if (!folder.empty()) {
        const StoreFile file = Load(FileFor(folder, domain));
        if (const Value* found = file.Find(key)) {
            value = *found;
            return true;
        }
    }
    if (scope == Scope::kCurrentUser)
        return Read(domain, key, Scope::kAnyUser, value);
    return false;
}

bool Write(const char* domain, const char* key, Scope scope, const Value& value)
{
    // A key that no read accepts would never come back, and one with a line
    // break would write lines of its own.
    if (!IsUsableDomain(domain) || key == nullptr || !IsPlainKey(key))
        return false;
    const std::string folder = FolderFor(scope);
    if (folder.empty())
        return false;
    // The user's settings are private; the machine's are readable by all,
    // and written only where this process may write already.
    const bool user = scope == Scope::kCurrentUser;
    if (!VFileManager::DirectoryExistsAtPath(VString(folder.c_str())) &&
        !VFileManager::CreateFullDirectoryAtPathWithAttributes(VString(folder.c_str()), user ? 0700 : 0755))
        return false;
    FolderLock lock(folder);
    if (!lock.IsHeld())
        return false;
    const std::string path = FileFor(folder, domain);
    StoreFile file = Load(path);
    // What cannot be read cannot be kept: leave it rather than lose it.
    if (file.state == StoreFile::State::kUnreadable)
        return false;
    SetValue(file, key, value);
    const std::string contents = Serialize(domain, file);
    // Never write a file that the next read would refuse.
    if (contents.size() > static_cast<size_t>(kMaxFileSize))
        return false;
    return Replace(path, contents, user ? 0600 : 0644);
}

} // namespace PreferenceStore
} // namespace VApplication
