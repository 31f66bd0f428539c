// Values the audio thread writes while the editor thread reads them: a name
// renamed during reads, and the read-and-clear answers of the instrument.
// Two threads each; the ThreadSanitizer stage runs them.

#include "PlayingFixture.h"

#include "core/FixedString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

using brontel::test::PlayingFixture;
using brontel::test::TestHost;

namespace {

TEST(LiveFixedString, ACopyDuringRenamesEndsInItsBufferAndHoldsOnlyBytesOfTheTwoNames)
{
    const std::string longName(FixedString::kMaxLength, 'L');
    const std::string shortName = "s";
    FixedString name(longName.c_str());
    std::atomic<bool> stop{false};
    std::thread renamer([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            name = shortName.c_str();
            name = longName.c_str();
        }
    });
    int mixed = 0;
    for (int read = 0; read < 10000; ++read) {
        char copy[FixedString::kBufferSize];
        std::memset(copy, 'x', sizeof copy);
        const int length = name.CopyTo(copy);
        ASSERT_GE(length, 0);
        ASSERT_LT(length, FixedString::kBufferSize);
        ASSERT_EQ('\0', copy[length]) << read;
        ASSERT_EQ('\0', copy[FixedString::kMaxLength]) << read;
        for (int i = 0; i < FixedString::kBufferSize; ++i) {
            const char byte = copy[i];
            const bool ofLong = i < static_cast<int>(longName.size()) && byte == longName[i];
            const bool ofShort = i < static_cast<int>(shortName.size()) && byte == shortName[i];
            ASSERT_TRUE(ofLong || ofShort || byte == '\0') << "read " << read << " byte " << i;
        }
        if (length > 1 && copy[0] == 's')
            ++mixed;
    }
    stop = true;
    renamer.join();
    // A mix of the two is allowed; it only shows that the reads overlapped renames.
    RecordProperty("MixedCopies", mixed);
}

class LiveAnswers : public PlayingFixture
{
};

// The block raises the MIDI flag and records a controller and its channel;
// the editor takes both with one exchange each. Each block waits until the
// editor took what the one before left, so a lost raise shows as a wait
// that never ends, and a controller read with another's channel as a
// mismatch.
TEST_F(LiveAnswers, ReadAndClearLosesNothingAndNeverPairsAControllerWithAnothersChannel)
{
    Kriel* kriel = MakeStarted(64);
    ASSERT_NE(nullptr, kriel);
    // Nothing is pending before the first block.
    int channel = 0;
    kriel->WasMidiMessageRecieved();
    kriel->GetLastMIDICCDetails(channel);

    constexpr int kBlocks = 1500;
    std::atomic<int> taken{0};
    std::atomic<bool> lost{false};
    std::thread audio([&] {
        for (int block = 0; block < kBlocks && !lost; ++block) {
            const int controller = 20 + block % 12;
            Host().Render(64, {Midi(0, static_cast<unsigned char>(0xB0 | (controller % 16)),
                                    static_cast<unsigned char>(controller), 64)});
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (taken.load() <= block) {
                if (std::chrono::steady_clock::now() > until) {
                    lost = true;
                    break;
                }
                std::this_thread::yield();
            }
        }
    });
    int flags = 0;
    int controllers = 0;
    int mismatched = 0;
    while (taken.load() < kBlocks && !lost) {
        if (kriel->WasMidiMessageRecieved())
            ++flags;
        const int controller = kriel->GetLastMIDICCDetails(channel);
        if (controller >= 0) {
            ++controllers;
            if (channel != controller % 16)
                ++mismatched;
        }
        // A block counts as taken once both of its answers arrived.
        const int both = flags < controllers ? flags : controllers;
        if (both > taken.load())
            taken = both;
    }
    audio.join();
    EXPECT_FALSE(lost) << "a raise made between a read and its clear went unreported (" << flags << " flags, "
                       << controllers << " controllers)";
    EXPECT_EQ(kBlocks, flags);
    EXPECT_EQ(kBlocks, controllers);
    EXPECT_EQ(0, mismatched);
}

} // namespace
