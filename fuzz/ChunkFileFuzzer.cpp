// The chunk file reader (VAIFile over a VFile stream) on nested chunks: the
// first input byte picks the byte order and padding, the rest is the file.
// Chunks named FORM, LIST, RIFF or CAT  hold chunks (after a 4-byte type);
// TEXT chunks hold counted texts; others are raw bytes, read once typed
// and once raw.
//
// Property beyond "no crash": the tree read from the file, written back
// with the writer, reads back to the same tree.

#include "FuzzSupport.h"

#include "VFoundation/VAIFile.h"

#include <cstring>
#include <string>
#include <vector>

using namespace brontel::fuzz;

namespace {

struct Node
{
    uint32_t id = 0;
    bool container = false;
    uint32_t type = 0;
    std::string bytes;            // raw chunk
    std::vector<std::string> texts;
    std::vector<Node> children;
};

bool IsContainer(uint32_t id)
{
    return id == IAIFile::MakeID('F', 'O', 'R', 'M') || id == IAIFile::MakeID('L', 'I', 'S', 'T') ||
           id == IAIFile::MakeID('R', 'I', 'F', 'F') || id == IAIFile::MakeID('C', 'A', 'T', ' ');
}

void ReadChildren(VAIFile& file, std::vector<Node>& nodes, int depth);

void ReadChunkBody(VAIFile& file, Node& node, int depth)
{
    if (node.container && depth + 1 < static_cast<int>(IAIFile::kMaxChunkDepth) && file.ChunkRemaining() >= 4) {
        file.Read32BitBE(&node.type);
        ReadChildren(file, node.children, depth + 1);
        return;
    }
    node.container = false;
    if (node.id == IAIFile::MakeID('T', 'E', 'X', 'T')) {
        while (file.ChunkRemaining() >= 2) {
            const int64_t before = file.GetPos();
            char* text = nullptr;
            file >> &text;
            Check(text != nullptr, "a text read gives null");
            node.texts.emplace_back(text);
            delete[] text;
            if (file.GetPos() <= before)
                break;
        }
        return;
    }
    // Typed reads never run past the chunk, then the bytes raw from its start.
    const int64_t start = file.GetPos();
    const uint64_t length = file.ChunkRemaining();
    int i = 0;
    double d = 0;
    short s = 0;
    file >> i >> d >> s;
    Check(file.GetPos() - start <= static_cast<int64_t>(length), "a typed read ran past its chunk");
    file.Seek(start, IAIFile::kSeekStart);
    node.bytes.assign(static_cast<size_t>(file.ChunkRemaining()), '\0');
    if (!node.bytes.empty() && !file.Read(&node.bytes[0], node.bytes.size()))
        node.bytes.clear();
}

void ReadChildren(VAIFile& file, std::vector<Node>& nodes, int depth)
{
    uint32_t id = 0;
    uint32_t length = 0;
    // A malformed file cannot make the walk loop: every header read either
    // enters a chunk that CloseChunk then leaves, or fails.
    for (int guard = 0; guard < 100000 && file.ReadChunkHeader(id, length); ++guard) {
        Node node;
        node.id = id;
        node.container = IsContainer(id);
        ReadChunkBody(file, node, depth);
        file.CloseChunk();
        nodes.push_back(std::move(node));
    }
}

void WriteChildren(VAIFile& file, const std::vector<Node>& nodes)
{
    for (const Node& node : nodes) {
        file.OpenChunk(node.id);
        if (node.container) {
            file.Write32BitBE(&node.type);
            WriteChildren(file, node.children);
        } else if (!node.texts.empty()) {
            for (const std::string& text : node.texts)
                file << text.c_str();
        } else {
            file.Write(node.bytes.data(), node.bytes.size());
        }
        file.CloseChunk();
    }
}

bool SameTrees(const std::vector<Node>& a, const std::vector<Node>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const Node& x = a[i];
        const Node& y = b[i];
        if (x.id != y.id || x.container != y.container || x.type != y.type || x.bytes != y.bytes ||
            x.texts != y.texts || !SameTrees(x.children, y.children))
            return false;
    }
    return true;
}

std::vector<Node> ReadTree(const std::string& path, uint32_t mode)
{
    std::vector<Node> nodes;
    VAIFile file;
    if (file.Open(path.c_str(), IAIFile::kModeRead | IAIFile::kModeChunkSafe | mode))
        ReadChildren(file, nodes, 0);
    file.Close();
    return nodes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Sandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t mode = data[0] & (IAIFile::kModeLE | IAIFile::kModeEvenPad);
    const std::string path = WriteSandboxFile("input.chunks", data + 1, size - 1);
    const std::vector<Node> tree = ReadTree(path, mode);

    const std::string copy = Sandbox() + "/copy.chunks";
    {
        VAIFile file;
        Check(file.Open(copy.c_str(), IAIFile::kModeWrite | mode), "cannot write the copy");
        WriteChildren(file, tree);
        Check(file.Close(), "the copy was not written");
    }
    Check(SameTrees(ReadTree(copy, mode), tree), "a chunk tree written back reads differently");
    return 0;
}
