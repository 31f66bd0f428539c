// voicetool_wavcheck file.wav channels rate frames: exits 0 when the file
// opens with libsndfile and has exactly that layout, 1 otherwise.

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    // Exit code 2 marks a bad command line, leaving 1 for a file that cannot be opened or has
    // another layout.
    if (argc != 5) {
        std::fprintf(stderr, "usage: voicetool_wavcheck file.wav channels rate frames\n");
        return 2;
    }
    SF_INFO info;
    // libsndfile wants the format field zero when it opens a file for reading; it then fills in
    // the rest from the header.
    std::memset(&info, 0, sizeof info);
    SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    sf_close(file);
    const long channels = std::strtol(argv[2], nullptr, 10);
    const long rate = std::strtol(argv[3], nullptr, 10);
    const long long frames = std::strtoll(argv[4], nullptr, 10);
    // Printed before the comparison, so a failing run also shows the layout that was found.
    std::printf("%s: %d channels, %d Hz, %lld frames\n", argv[1], info.channels, info.samplerate,
                static_cast<long long>(info.frames));
    if (info.channels != channels || info.samplerate != rate || info.frames != frames)
        return 1;
    return 0;
}
