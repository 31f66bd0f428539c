// Standard MIDI files are outside input: every malformed one must fail
// cleanly, leave what was read before in place, and never read past what it
// holds (the ASan run of these tests checks the last).

#include "VMusic/VMidiFile.h"
#include "VMusic/VMusicLibrary.h"

#include "LogTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace MidiFileTests_ {

namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// Most significant byte first, the byte order of every number in a MIDI file's chunk headers.
Bytes Be32(uint32_t value)
{
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

// Takes the announced length apart from the body, so that a test can build a chunk that claims
// more bytes than it has. The id must have at least four characters, as exactly four are copied.
Bytes Chunk(const char* id, const Bytes& body, uint32_t length)
{
    Bytes chunk(id, id + 4);
    Append(chunk, Be32(length));
    Append(chunk, body);
    return chunk;
}

// The well-formed case: the announced length is the body's real size.
Bytes Chunk(const char* id, const Bytes& body)
{
    return Chunk(id, body, static_cast<uint32_t>(body.size()));
}

// The body is three 16-bit numbers, six bytes in all. A division with its top bit set means time
// code: the high byte is then a negative frame rate and the low byte the ticks in a frame.
Bytes Header(uint16_t format, uint16_t tracks, uint16_t division)
{
    return Chunk("MThd", {static_cast<uint8_t>(format >> 8), static_cast<uint8_t>(format),
                          static_cast<uint8_t>(tracks >> 8), static_cast<uint8_t>(tracks),
                          static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)});
}

// Joins the chunks as they are, with no check that the header's track count matches them; some
// cases rely on that.
Bytes File(std::initializer_list<Bytes> chunks)
{
    Bytes file;
    for (const Bytes& chunk : chunks)
        Append(file, chunk);
    return file;
}

// A file with one track holding these events.
Bytes OneTrack(const Bytes& events)
{
    return File({Header(0, 1, 96), Chunk("MTrk", events)});
}

// Delta time 0, then meta event 0x2f with length 0. Its four bytes are the smallest complete
// track, which the cases below use as a valid body.
const Bytes kEndOfTrack = {0x00, 0xff, 0x2f, 0x00};

// Format 1 at 96 ticks per quarter note: a tempo track, an unknown chunk,
// then a track of notes with running status, a controller and a system
// exclusive message, and bytes after its end.
Bytes GoodFile()
{
    // Meta event 0x51 carries three bytes of microseconds per quarter note: 0x07a120 is 500000, or
    // 120 beats a minute.
    Bytes tempo = {0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20};
    Append(tempo, kEndOfTrack);
    // The note-off after the system exclusive message spells out its status byte, because running
    // status does not carry over such a message. Delta times add up: 0x60 is 96 ticks, one
    // quarter, and 0x30 adds another half.
    const Bytes notes = {
        0x00, 0x90, 0x3c, 0x64,             // key 60 on, velocity 100
        0x60, 0x3c, 0x00,                   // running status: key 60, velocity 0 at 1 quarter
        0x00, 0xb1, 0x07, 0x40,             // channel 2, controller 7 = 64
        0x00, 0xf0, 0x03, 0x43, 0x12, 0xf7, // system exclusive
        0x30, 0x80, 0x3e, 0x40,             // key 62 off at 1.5
        0x00, 0xff, 0x2f, 0x00,             // end of track
        0x12, 0x34,                         // not part of the track
    };
    // The header announces two tracks although three chunks follow; the unknown one is skipped by
    // its length and does not count.
    return File({Header(1, 2, 96), Chunk("MTrk", tempo), Chunk("XFIH", {1, 2, 3}), Chunk("MTrk", notes)});
}

class MidiFiles : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { VMusic::InitializeLibrary(); }

    // Calls that keep the default name write to the same path, so a test that needs two files at
    // once must name one of them.
    std::string Write(const Bytes& bytes, const char* name = "file.mid")
    {
        const std::string path = m_folder.File(name);
        logtest::WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    // Reads the good file, then the given one: it must fail with a reason
    // and leave the good file's contents.
    void ExpectRefusedKeepingTheOld(VMidiFile& file, const std::string& path)
    {
        // The good file has a name of its own, so writing it leaves the file at path alone, which
        // the caller has usually written already under the default name.
        ASSERT_TRUE(file.ReadFile(Write(GoodFile(), "good.mid").c_str())) << file.GetErrorText();
        EXPECT_FALSE(file.ReadFile(path.c_str()));
        EXPECT_STRNE("", file.GetErrorText());
        ExpectGoodContents(file);
    }

    // Static and given the file, so it can serve both after a first read and after a refused one.
    static void ExpectGoodContents(const VMidiFile& file)
    {
        EXPECT_EQ(1, file.GetFormat());
        EXPECT_EQ(2, file.GetTrackCount());
        EXPECT_EQ(96, file.GetDivision());
        EXPECT_EQ(96.0, file.GetTicksPerUnit());
        EXPECT_EQ(500000u, file.GetTempo());
        // An assertion, not an expectation, because the lines below index both patterns. The tempo
        // track yields an empty pattern, and the system exclusive message and the bytes after the
        // track's end add no notes to the second.
        ASSERT_EQ(2, file.GetTrackPatternCount());
        EXPECT_EQ(0, file.GetTrackPattern(0)->GetNotes().Count());
        EXPECT_EQ(4, file.GetTrackPattern(1)->GetNotes().Count());
    }

    logtest::TempFolder m_folder;
};

TEST_F(MidiFiles, ReadsTracksAsPatternsOfNotes)
{
    VMidiFile file;
    // The state before any read: a usable division and no patterns.
    EXPECT_EQ(96.0, file.GetTicksPerUnit());
    EXPECT_EQ(0, file.GetTrackPatternCount());
    ASSERT_TRUE(file.ReadFile(Write(GoodFile()).c_str())) << file.GetErrorText();
    EXPECT_STREQ("", file.GetErrorText());
    ExpectGoodContents(file);

    const VPattern* track = file.GetTrackPattern(1);
    // Times are in quarter notes and channels count from 0, so status 0xb1 is channel 1 here. A
    // note-on with velocity 0 is expected as a note-off, and velocities and controller values are
    // scaled by 1 / 127.
    const struct
    {
        int32_t kind;
        double time;
        int32_t channel;
        double keyOrValue;
        float velocity;
    } expected[] = {
        {VNote::kNoteOn, 0.0, 0, 60, 100.0f / 127.0f},
        // At equal times a note-off sorts before a controller update.
        {VNote::kNoteOff, 1.0, 0, 60, 0.0f},
        {VNote::kControllerUpdate, 1.0, 1, 64.0 / 127.0, 0.0f},
        {VNote::kNoteOff, 1.5, 0, 62, 64.0f / 127.0f},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const VNote* note = track->GetNotes().ObjectAtIndex(i);
        const auto& e = expected[i];
        EXPECT_EQ(e.kind, note->GetKind());
        EXPECT_EQ(e.time, note->GetTime());
        EXPECT_EQ(e.channel, note->GetNumber1());
        // A controller update has no key or velocity, so these rows check its number and value
        // instead; their velocity column is not used.
        if (e.kind == VNote::kControllerUpdate) {
            EXPECT_EQ(7, note->GetControllerNumber());
            EXPECT_DOUBLE_EQ(e.keyOrValue, note->GetControllerValue());
        } else {
            EXPECT_EQ(e.keyOrValue, note->GetKey());
            EXPECT_FLOAT_EQ(e.velocity, note->GetVelocity());
        }
    }

    // A second read replaces the first.
    Bytes other = {0x00, 0x99, 0x24, 0x7f};
    // Status 0x99 is a note-on on channel 9 counted from 0. This track has no tempo event, so the
    // tempo must fall back to 0 and not keep the 500000 of the first file.
    Append(other, kEndOfTrack);
    ASSERT_TRUE(file.ReadFile(Write(OneTrack(other), "other.mid").c_str())) << file.GetErrorText();
    EXPECT_EQ(0, file.GetFormat());
    EXPECT_EQ(0u, file.GetTempo());
    ASSERT_EQ(1, file.GetTrackPatternCount());
    EXPECT_EQ(9, file.GetTrackPattern(0)->GetNotes().ObjectAtIndex(0)->GetNumber1());
}

TEST_F(MidiFiles, TimeCodeDivisionsTimeInSeconds)
{
    // 25 frames of 40 ticks: 1000 ticks a second.
    Bytes events = {0x83, 0x74, 0x90, 0x3c, 0x40}; // 500 ticks
    // The delta time takes seven bits from each byte: 0x83 0x74 is 3 * 128 + 116 = 500.
    Append(events, kEndOfTrack);
    VMidiFile file;
    // In 0xe728 the high byte 0xe7 is -25 as a signed byte, the low byte 0x28 is 40. The tick rate
    // is 25 * 40 = 1000 a second, so tick 500 falls at 0.5 seconds.
    ASSERT_TRUE(file.ReadFile(Write(File({Header(0, 1, 0xe728), Chunk("MTrk", events)})).c_str()))
        << file.GetErrorText();
    EXPECT_EQ(1000.0, file.GetTicksPerUnit());
    EXPECT_EQ(0.5, file.GetTrackPattern(0)->GetNotes().ObjectAtIndex(0)->GetTime());
}

TEST_F(MidiFiles, HostileFilesAreRefusedAndTheOldContentsKept)
{
    // A complete, valid track. Put before a broken one, it shows that tracks read before the
    // failure do not replace the old contents.
    Bytes twoNoteOns = {0x00, 0x90, 0x3c, 0x40, 0x00, 0x3e, 0x40};
    Append(twoNoteOns, kEndOfTrack);
    // Each row breaks one rule in an otherwise small file. The length rows matter most: the
    // four-byte track that claims 5 is off by one, while 0xffffffff would wrap if it were added to
    // a position in 32 bits. Inside a track, the length 0x8f 0xff 0xff 0x7f decodes to 33554431,
    // and delta times and meta lengths may take at most four bytes.
    const struct
    {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"an empty file", {}},
        {"a cut header id", {'M', 'T', 'h'}},
        {"a header cut after its length", Chunk("MThd", {}, 6)},
        {"another kind of file", Chunk("RIFF", {0, 0, 0, 0})},
        {"a header of four bytes", Chunk("MThd", {0, 0, 0, 1})},
        {"a header longer than the file", Chunk("MThd", {0, 0, 0, 1, 0, 96}, 0xfffffff0u)},
        {"no tracks", File({Header(1, 0, 96)})},
        {"format 3", File({Header(3, 1, 96), Chunk("MTrk", kEndOfTrack)})},
        {"division 0", File({Header(0, 1, 0), Chunk("MTrk", kEndOfTrack)})},
        {"time code of 127 frames", File({Header(0, 1, 0x8128), Chunk("MTrk", kEndOfTrack)})},
        {"time code of 0 ticks a frame", File({Header(0, 1, 0xe700), Chunk("MTrk", kEndOfTrack)})},
        {"fewer tracks than announced", File({Header(1, 2, 96), Chunk("MTrk", kEndOfTrack)})},
        {"65535 tracks announced", File({Header(1, 0xffff, 96), Chunk("MTrk", kEndOfTrack)})},
        {"a track length of 2 GB", File({Header(0, 1, 96), Chunk("MTrk", kEndOfTrack, 0x7fffffffu)})},
        {"a track one byte longer than the file", File({Header(0, 1, 96), Chunk("MTrk", kEndOfTrack, 5)})},
        {"a track of 4 GB", File({Header(0, 1, 96), Chunk("MTrk", kEndOfTrack, 0xffffffffu)})},
        {"a cut track header", File({Header(0, 1, 96), {'M', 'T', 'r', 'k', 0, 0}})},
        {"a note without its velocity", OneTrack({0x00, 0x90, 0x3c})},
        {"a program change without its program", OneTrack({0x00, 0xc0})},
        {"a delta time and no event", OneTrack({0x00})},
        {"a delta time of five bytes", OneTrack({0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3c, 0x40})},
        {"a cut delta time", OneTrack({0x81, 0x80})},
        {"running status with no status before", OneTrack({0x00, 0x3c, 0x40})},
        {"running status after a meta event", OneTrack({0x00, 0x90, 0x3c, 0x40, 0x00, 0xff, 0x01, 0x00, 0x00, 0x3c,
                                                        0x00})},
        {"running status after system exclusive", OneTrack({0x00, 0x90, 0x3c, 0x40, 0x00, 0xf0, 0x01, 0xf7, 0x00,
                                                            0x3c, 0x00})},
        {"a status byte as data", OneTrack({0x00, 0x90, 0x3c, 0x90})},
        {"system exclusive past its track", OneTrack({0x00, 0xf0, 0x7f, 0x01})},
        {"system exclusive of a huge length", OneTrack({0x00, 0xf0, 0x8f, 0xff, 0xff, 0x7f, 0x01})},
        {"a meta event past its track", OneTrack({0x00, 0xff, 0x01, 0x7f, 'a'})},
        {"a meta event without its type", OneTrack({0x00, 0xff})},
        {"a meta length of five bytes", OneTrack({0x00, 0xff, 0x01, 0x80, 0x80, 0x80, 0x80, 0x00})},
        {"a status byte of the wire only", OneTrack({0x00, 0xf4, 0x00})},
        {"a real-time byte", OneTrack({0x00, 0xf8})},
        {"a good track then a bad one", File({Header(1, 2, 96), Chunk("MTrk", twoNoteOns), Chunk("MTrk", {0x00, 0x3c})})},
    };
    // A new object for each row keeps one refusal from influencing the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VMidiFile file;
        ExpectRefusedKeepingTheOld(file, Write(c.bytes));
    }
}

TEST_F(MidiFiles, EveryCutOfAGoodFileIsRefused)
{
    const Bytes good = GoodFile();
    VMidiFile file;
    // Stops one byte short of the whole file. The two bytes after the end-of-track event still
    // belong to the chunk's announced length, so even a cut that loses only the last of them must
    // be refused.
    for (size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        ExpectRefusedKeepingTheOld(file, Write(Bytes(good.begin(), good.begin() + static_cast<long>(length))));
    }
}

TEST_F(MidiFiles, DamagedFilesNeverReadOutsideThemselves)
{
    const Bytes good = GoodFile();
    // The fixed seed makes each run damage the same bytes, so a failing round can be repeated.
    std::mt19937 random(2024);
    VMidiFile file;
    int read = 0;
    for (int round = 0; round < 1000; ++round) {
        Bytes damaged = good;
        // One to four writes. Positions may repeat and a new byte may equal the old one, so some
        // rounds change less, or nothing.
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i)
            damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
        // Either result is allowed here; the rule is that the error text is empty after a success
        // and filled after a failure. The object is reused, so a stale text from the round before
        // would show up.
        if (file.ReadFile(Write(damaged).c_str())) {
            ++read;
            EXPECT_STREQ("", file.GetErrorText());
        } else {
            EXPECT_STRNE("", file.GetErrorText());
        }
    }
    // Damage in the events (a key, a velocity) still reads.
    EXPECT_GT(read, 0);
}

TEST_F(MidiFiles, OnlyRegularFilesOfAModestSizeAreRead)
{
    VMidiFile file;
    ExpectRefusedKeepingTheOld(file, m_folder.File("missing.mid"));
    // The path of the folder itself, which exists but is not a regular file.
    ExpectRefusedKeepingTheOld(file, m_folder.Path());
    const std::string fifo = m_folder.File("pipe.mid");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    // Opening a pipe for reading normally blocks until someone opens it for writing, which nobody
    // does here, so a plain open would hang the test.
    ExpectRefusedKeepingTheOld(file, fifo); // without waiting for a writer
    EXPECT_FALSE(file.ReadFile(nullptr));
    EXPECT_FALSE(file.ReadFile(""));

    // Larger than any MIDI file: refused before anything is read.
    const std::string large = Write(GoodFile(), "large.mid");
    // One byte over the limit. The file still begins with the good contents and is only extended
    // with zeros, so the refusal has to come from its size.
    std::filesystem::resize_file(large, VMidiFile::kMaxFileBytes + 1);
    ExpectRefusedKeepingTheOld(file, large);
}

TEST_F(MidiFiles, FilesOfTooManyEventsAreRefused)
{
    // Three bytes an event with running status.
    Bytes events = {0x00, 0x90, 0x3c, 0x40};
    // With the note-on above this makes kMaxEvents + 1 events, one too many. Each is valid by
    // itself, with delta time 0 and the status left out.
    for (int i = 0; i < VMidiFile::kMaxEvents; ++i) {
        events.push_back(0x00);
        events.push_back(0x3c);
        events.push_back(0x40);
    }
    Append(events, kEndOfTrack);
    VMidiFile file;
    ExpectRefusedKeepingTheOld(file, Write(OneTrack(events)));
}

} // namespace

} // namespace MidiFileTests_
