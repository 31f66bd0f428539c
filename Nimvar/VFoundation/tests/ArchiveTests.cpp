// Archives in the chunk file: the exact bytes of the stored form, reading
// in either order, unknown chunks passed over, and damaged files.

#include "VFoundation/VArchive.h"
#include "VFoundation/VData.h"
#include "VFoundation/VFileInfo.h"

#include "ChunkFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace ArchiveTests_ {

namespace {

using chunktest::Bytes;
using chunktest::Hex;

// Most significant byte first, whatever the host's byte order: 76 becomes 00 00 00 4c. Each cast
// keeps only the low eight bits of the shifted value.
Bytes BE32(uint32_t value)
{
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A big-endian chunk without padding.
Bytes Chunk(const char* id, const Bytes& payload)
{
    Bytes header(id, id + 4);
    return Cat({header, BE32(static_cast<uint32_t>(payload.size())), payload});
}

// The chunk form of one file record: text with its 16-bit count, then the folder flag.
Bytes InfoElem(const char* name, bool isDirectory)
{
    // The count includes the terminating zero, so "a.wav" stores 6 and an empty name stores 1.
    // With the two count bytes and the flag, the payload of "a.wav" is 2 + 6 + 1 = 9 bytes.
    const size_t n = std::strlen(name) + 1;
    Bytes payload = {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    payload.insert(payload.end(), name, name + n);
    payload.push_back(isDirectory ? 1 : 0);
    return Chunk("elem", payload);
}

// The payload is a zero word, the byte count and then the bytes, so three data bytes make 4 + 4 +
// 3 = 11, the 0b seen in the exact-bytes test.
Bytes DataElem(const Bytes& bytes)
{
    return Chunk("elem", Cat({BE32(0), BE32(static_cast<uint32_t>(bytes.size())), bytes}));
}

void AddInfo(VArchive& archive, const char* name, bool isDirectory)
{
    VFileInfo* info = VFileInfo::NewFileInfo();
    info->Reset();
    info->SetFileName(name);
    info->SetIsDirectory(isDirectory);
    archive.Info().AddObject(info);
    // Gives up the reference that came from creating the record. The list holds its own from
    // AddObject on, which is why the record can still be read back later.
    info->Release();
}

void AddData(VArchive& archive, const Bytes& bytes)
{
    VData* data = new VData(bytes.size());
    // The data pointer of an empty vector may be null, and memcpy must not be given a null pointer
    // even for zero bytes.
    if (!bytes.empty())
        std::memcpy(data->Bytes(), bytes.data(), bytes.size());
    archive.Data().AddObject(data);
    data->Release();
}

// Flattens the list to one string so a single comparison covers order, names, folder flags and
// count. The semicolon closes every record, so an empty file name still shows up as ";" and
// differs from no record at all.
std::string Infos(const VArchive& archive)
{
    std::string text;
    for (int i = 0; i < archive.Info().Count(); ++i)
    {
        const VFileInfo* info = archive.Info().ObjectAtIndex(i);
        text += std::string(info->GetFileName()) + (info->IsDirectory() ? "/" : "") + ";";
    }
    return text;
}

// The semicolon keeps block boundaries visible: blocks {1} and {2} give "01;02;", while one block
// {1, 2} gives "01 02;".
std::string Datas(const VArchive& archive)
{
    std::string text;
    for (int i = 0; i < archive.Data().Count(); ++i)
    {
        const VData* data = archive.Data().ObjectAtIndex(i);
        text += Hex(Bytes(data->Bytes(), data->Bytes() + data->Length())) + ";";
    }
    return text;
}

class Archive : public chunktest::ChunkFileFixture
{
protected:
    // Storing and loading go through the same Serialize call; how the file was opened decides the
    // direction. The written file stays in place afterwards, so a test can fetch it again with
    // ReadRawFile.
    Bytes Store(VArchive& archive, uint32_t mode = 0)
    {
        return WriteFile(mode, [&](IAIFile& file) { archive.Serialize(file); });
    }

    // Reads the raw bytes into the archive, chunk-safe.
    void Load(const Bytes& bytes, VArchive& archive, uint32_t mode = 0)
    {
        // Replaces whatever file an earlier Store or Load left, so a caller that wants those bytes
        // has to read them before this runs.
        WriteRawFile(bytes);
        VAIFile file;
        OpenForReading(file, IAIFile::kModeChunkSafe | mode);
        archive.Serialize(file);
        file.Close();
    }
};

TEST_F(Archive, EmptyArchiveStoresTheExactNesting)
{
    VArchive archive;
    struct Case
    {
        uint32_t mode;
        const char* hex;
    };
    // An empty list is an "ARAY" holding just a four-byte zero count, so its enclosing chunk is 8
    // + 4 = 12 long, and the outer one is 2 * (8 + 12) = 40, or 0x28. Little-endian mode swaps the
    // lengths but leaves the four id letters in reading order.
    const Case cases[] = {
        {0, "56 41 72 63 00 00 00 28 "
            "49 6e 66 6f 00 00 00 0c 41 52 41 59 00 00 00 04 00 00 00 00 "
            "44 61 74 61 00 00 00 0c 41 52 41 59 00 00 00 04 00 00 00 00"},
        {IAIFile::kModeLE, "56 41 72 63 28 00 00 00 "
                           "49 6e 66 6f 0c 00 00 00 41 52 41 59 04 00 00 00 00 00 00 00 "
                           "44 61 74 61 0c 00 00 00 41 52 41 59 04 00 00 00 00 00 00 00"},
        // Every length is even: padding adds nothing.
        {IAIFile::kModeEvenPad, "56 41 72 63 00 00 00 28 "
                                "49 6e 66 6f 00 00 00 0c 41 52 41 59 00 00 00 04 00 00 00 00 "
                                "44 61 74 61 00 00 00 0c 41 52 41 59 00 00 00 04 00 00 00 00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hex, Hex(Store(archive, c.mode))) << "mode " << c.mode;
}

TEST_F(Archive, MembersAreStoredAsElemChunksOfTheirOwnForm)
{
    VArchive archive;
    AddInfo(archive, "a.wav", false);
    AddData(archive, {1, 2, 3});
    // The nested helpers are first checked against hand-written bytes, then used as the expected
    // value. This pins the helpers too, which later tests rely on to build their input. The outer
    // length is (8 + 29) + (8 + 31) = 76, or 0x4c.
    const Bytes expected = Chunk(
        "VArc", Cat({Chunk("Info", Chunk("ARAY", Cat({BE32(1), InfoElem("a.wav", false)}))),
                     Chunk("Data", Chunk("ARAY", Cat({BE32(1), DataElem({1, 2, 3})})))}));
    EXPECT_EQ("56 41 72 63 00 00 00 4c "
              "49 6e 66 6f 00 00 00 1d 41 52 41 59 00 00 00 15 00 00 00 01 "
              "65 6c 65 6d 00 00 00 09 00 06 61 2e 77 61 76 00 00 "
              "44 61 74 61 00 00 00 1f 41 52 41 59 00 00 00 17 00 00 00 01 "
              "65 6c 65 6d 00 00 00 0b 00 00 00 00 00 00 00 03 01 02 03",
              Hex(expected));
    EXPECT_EQ(Hex(expected), Hex(Store(archive)));
}

TEST_F(Archive, EvenPaddingCountsThePadsInTheEnclosingLengths)
{
    VArchive archive;
    AddInfo(archive, "a.wav", false);
    // The "elem" length stays 9 although a zero pad follows it; only the chunks around it count
    // the pad.
    const Bytes bytes = Store(archive, IAIFile::kModeEvenPad);
    // elem 9 + pad, ARAY 4 + 8 + 10 = 22, Info 30, Data 12, VArc 8 + 30 + 8 + 12 = 58.
    EXPECT_EQ("56 41 72 63 00 00 00 3a "
              "49 6e 66 6f 00 00 00 1e 41 52 41 59 00 00 00 16 00 00 00 01 "
              "65 6c 65 6d 00 00 00 09 00 06 61 2e 77 61 76 00 00 00 "
              "44 61 74 61 00 00 00 0c 41 52 41 59 00 00 00 04 00 00 00 00",
              Hex(bytes));
}

TEST_F(Archive, RoundTripsInEveryMode)
{
    const uint32_t modes[] = {0, IAIFile::kModeLE, IAIFile::kModeEvenPad, IAIFile::kModeLE | IAIFile::kModeEvenPad};
    for (uint32_t mode : modes)
    {
        VArchive archive;
        // The samples cover a folder, an empty name, an empty block, an odd-sized block that needs
        // a pad in the even-padded modes, and a block whose length takes more than one byte.
        AddInfo(archive, "Kits", true);
        AddInfo(archive, "Kits/808.kit", false);
        AddInfo(archive, "", false);
        AddData(archive, {});
        AddData(archive, {0xde, 0xad, 0xbe});
        AddData(archive, Bytes(1000, 0x5a));
        Store(archive, mode);

        VArchive loaded;
        // Loading must replace the list. If it appended, "stale;" would lead the loaded text and
        // the comparison would fail.
        AddInfo(loaded, "stale", false);
        // The stored bytes carry no mark of their byte order or padding, so reading has to be
        // given the mode used for writing.
        Load(ReadRawFile(), loaded, mode);
        EXPECT_EQ(Infos(archive), Infos(loaded)) << "mode " << mode;
        EXPECT_EQ(Datas(archive), Datas(loaded)) << "mode " << mode;
    }
}

TEST_F(Archive, DataBeforeInfoLoadsBothLists)
{
    // The reverse of the order in which Serialize writes the lists; chunk ids, not positions,
    // select the list to fill.
    const Bytes bytes =
        Chunk("VArc", Cat({Chunk("Data", Chunk("ARAY", Cat({BE32(1), DataElem({7})}))),
                           Chunk("Info", Chunk("ARAY", Cat({BE32(1), InfoElem("x", true)})))}));
    VArchive loaded;
    Load(bytes, loaded);
    EXPECT_EQ("x/;", Infos(loaded));
    EXPECT_EQ("07;", Datas(loaded));
}

TEST_F(Archive, ElemChunksDecideAndOtherChunksArePassedOver)
{
    // The stored counts are deliberately wrong: 5 for two records and 0 for three blocks. The
    // loaded lists follow the "elem" chunks actually found. The three-byte "note" has no pad, so
    // the next chunk starts right after its 11 bytes.
    const Bytes bytes = Chunk(
        "VArc", Cat({Chunk("note", Bytes{1, 2, 3}),
                     Chunk("Info", Chunk("ARAY", Cat({BE32(5), InfoElem("one", false), Chunk("xtra", Bytes(6, 0xee)),
                                                      InfoElem("two", false)}))),
                     Chunk("Data", Chunk("ARAY", Cat({BE32(0), DataElem({1}), DataElem({2}), DataElem({3})})))}));
    VArchive loaded;
    Load(bytes, loaded);
    EXPECT_EQ("one;two;", Infos(loaded));
    EXPECT_EQ("01;02;03;", Datas(loaded));
}

TEST_F(Archive, RepeatedListsKeepTheLastOne)
{
    // The second "Info" replaces the first instead of adding to it, and the absent "Data" chunk
    // leaves that list empty.
    const Bytes bytes =
        Chunk("VArc", Cat({Chunk("Info", Chunk("ARAY", Cat({BE32(1), InfoElem("first", false)}))),
                           Chunk("Info", Chunk("ARAY", Cat({BE32(1), InfoElem("second", false)})))}));
    VArchive loaded;
    Load(bytes, loaded);
    EXPECT_EQ("second;", Infos(loaded));
    EXPECT_EQ("", Datas(loaded));
}

TEST_F(Archive, AnotherOuterChunkLeavesBothListsEmpty)
{
    VArchive loaded;
    AddInfo(loaded, "old", false);
    AddData(loaded, {9});
    // The inner "Info" is well formed, so the outer id alone keeps it from loading. The old
    // members still go: the lists are emptied even when nothing is read.
    Load(Chunk("FORM", Chunk("Info", Chunk("ARAY", Cat({BE32(1), InfoElem("x", false)})))), loaded);
    EXPECT_EQ("", Infos(loaded));
    EXPECT_EQ("", Datas(loaded));

    // A list chunk that holds something other than "ARAY" gives an empty list.
    Load(Chunk("VArc", Chunk("Info", Chunk("LIST", Cat({BE32(1), InfoElem("x", false)})))), loaded);
    EXPECT_EQ("", Infos(loaded));
}

TEST_F(Archive, TruncatedFilesEndTheLoopsWithoutHarm)
{
    VArchive archive;
    AddInfo(archive, "a.wav", false);
    AddInfo(archive, "b.wav", true);
    AddData(archive, {1, 2, 3, 4});
    AddData(archive, {5});
    const Bytes whole = Store(archive);
    // Tries every proper prefix of the 119-byte file, from an empty file to one missing its last
    // byte, so the cut falls inside each id, length, count and payload in turn.
    for (size_t length = 0; length < whole.size(); ++length)
    {
        VArchive loaded;
        Load(Bytes(whole.begin(), whole.begin() + static_cast<long>(length)), loaded);
        // A cut may keep or drop the member it hits, so only upper limits are checked: two members
        // per list and four bytes in the longest block.
        EXPECT_LE(loaded.Info().Count(), 2) << length;
        EXPECT_LE(loaded.Data().Count(), 2) << length;
        for (int i = 0; i < loaded.Data().Count(); ++i)
            EXPECT_LE(loaded.Data().ObjectAtIndex(i)->Length(), 4u) << length;
    }
}

TEST_F(Archive, LengthsThatClaimTooMuchAreNotBelieved)
{
    // Each case holds at most one "elem", which gives the limit of one member per list below. Read
    // as a signed 32-bit number, 0xfffffff0 is -16.
    const Bytes cases[] = {
        // Outer chunk claims 4 GB.
        Cat({Bytes{'V', 'A', 'r', 'c', 0xff, 0xff, 0xff, 0xff},
             Chunk("Info", Chunk("ARAY", Cat({BE32(1), InfoElem("x", false)})))}),
        // A data member claims an enormous block.
        Chunk("VArc", Chunk("Data", Chunk("ARAY", Cat({BE32(1), Chunk("elem", Cat({BE32(0x7fffffff), BE32(0xffffffff),
                                                                                 Bytes{1, 2}}))})))),
        // A data member with a negative length.
        Chunk("VArc", Chunk("Data", Chunk("ARAY", Cat({BE32(1), Chunk("elem", Cat({BE32(0xffffffff), BE32(0xfffffff0)}))})))),
        // A name whose count runs past its chunk.
        Chunk("VArc", Chunk("Info", Chunk("ARAY", Cat({BE32(1), Chunk("elem", Bytes{0xff, 0xff, 'a', 0})})))),
        // An "elem" header that claims more than its "ARAY" holds.
        Chunk("VArc", Chunk("Info", Chunk("ARAY", Cat({BE32(1), Bytes{'e', 'l', 'e', 'm', 0, 0, 1, 0}, Bytes(4, 0)})))),
    };
    for (const Bytes& bytes : cases)
    {
        VArchive loaded;
        Load(bytes, loaded);
        EXPECT_LE(loaded.Info().Count(), 1) << Hex(bytes);
        EXPECT_LE(loaded.Data().Count(), 1) << Hex(bytes);
        // No block can be longer than the whole file it came from, however large a length its
        // chunk claims.
        for (int i = 0; i < loaded.Data().Count(); ++i)
            EXPECT_LE(loaded.Data().ObjectAtIndex(i)->Length(), bytes.size()) << Hex(bytes);
    }
}

TEST_F(Archive, RandomBytesNeverCrash)
{
    // The fixed seed makes mt19937 give the same sequence on each run, so a failing round can be
    // repeated.
    std::mt19937 random(1234);
    VArchive archive;
    AddInfo(archive, "a.wav", false);
    AddData(archive, {1, 2, 3});
    const Bytes good = Store(archive);
    for (int round = 0; round < 120; ++round)
    {
        Bytes bytes = good;
        // Flip a few bytes of a good archive, or use plain noise.
        if (round % 4 == 0)
        {
            bytes.resize(random() % 96);
            for (uint8_t& byte : bytes)
                byte = static_cast<uint8_t>(random());
        }
        else
        {
            // Three rounds in four damage the valid 84-byte file, which keeps most of its
            // structure intact and lets the reader get deep into the nesting before it meets a bad
            // byte.
            for (int flips = 0; flips < 3; ++flips)
                bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        }
        VArchive loaded;
        Load(bytes, loaded);
        // Every member needs a chunk header of eight bytes, so 84 bytes allow at most 10, and the
        // limit is 11. The extra one keeps the limit above zero for files shorter than a header.
        EXPECT_LE(loaded.Info().Count() + loaded.Data().Count(), static_cast<int>(bytes.size() / 8) + 1);
    }
}

} // namespace

} // namespace ArchiveTests_
