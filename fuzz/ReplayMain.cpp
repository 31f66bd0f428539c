// A fuzz target's inputs replayed without libFuzzer: the test stages build
// each target with this driver under the gcc sanitizer build, so that every
// seed and every input that once found a fault runs in `make test` without a
// second (clang) build of the whole instrument.
//
//   fuzz_<target> <file or folder>...
//
// The empty input, then each file, and each regular file of a folder in name order, is handed to
// the target once, in a buffer of its exact size (inputs past 1 MB are cut
// there, as libFuzzer's replay cuts them). A crash or a sanitizer report
// ends the program with the name of the input on standard output.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

constexpr size_t kMostBytes = size_t(1) << 20;

bool Replay(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t size = std::min(bytes.size(), kMostBytes);
    // Exactly the input's size, so that a read past its end is a sanitizer report.
    std::unique_ptr<uint8_t[]> data(new uint8_t[size == 0 ? 1 : size]);
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size), data.get());
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(size == 0 ? nullptr : data.get(), size);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&argc, &argv);
    // The empty input first, as libFuzzer runs it.
    LLVMFuzzerTestOneInput(nullptr, 0);
    unsigned replayed = 1;
    bool ok = true;
    for (int a = 1; a < argc; ++a) {
        const std::filesystem::path path(argv[a]);
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(path, error))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto& file : files) {
                ok = Replay(file) && ok;
                ++replayed;
            }
        } else if (std::filesystem::exists(path, error)) {
            ok = Replay(path) && ok;
            ++replayed;
        }
        // A folder that does not exist holds no input (a target without regressions).
    }
    std::printf("replayed %u inputs\n", replayed);
    return ok ? 0 : 1;
}
