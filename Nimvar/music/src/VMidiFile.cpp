/*
 * Loads a standard MIDI file into one pattern per track. ReadFile checks and opens the file,
 * ReadContents checks the header and loads each track chunk into memory, and ReadTrackEvents turns
 * its note and controller events into notes. Results gather in a local Contents and reach the
 * members only after the whole file has been read, so a failure changes the error text but leaves
 * the earlier tracks and header values in place. Note times are in quarter notes, or in seconds
 * for an SMPTE division, and tempo does not alter them.
 */
#include "VMusic/VMidiFile.h"

#include <filesystem>
#include <system_error>
#include <vector>

V_DEFINE_CLASS(VMidiFile, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VMidiFile)

V_DEFINE_CLASS(VDevMIDIIn, VDev)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDevMIDIIn)

V_DEFINE_CLASS(VDevMIDIOut, VDev)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDevMIDIOut)

namespace {

const uint32_t kHeaderID = IAIFile::MakeID('M', 'T', 'h', 'd');
const uint32_t kTrackID = IAIFile::MakeID('M', 'T', 'r', 'k');
// Format, track count and division, two bytes each.
constexpr uint32_t kHeaderLength = 6;

// The bytes of one track chunk, read with every count checked against them.
class TrackReader
{
public:
    TrackReader(const uint8_t* bytes, size_t length) : m_p(bytes), m_end(bytes + length) {}

    bool AtEnd() const { return m_p >= m_end; }
    size_t Remaining() const { return static_cast<size_t>(m_end - m_p); }
    const uint8_t* Position() const { return m_p; }

    bool ReadByte(uint8_t& value)
    {
        if (m_p >= m_end)
            return false;
        value = *m_p++;
        return true;
    }
    // Allowed only after a successful ReadByte, since it steps back without checking for the
    // start.
    void Unread() { --m_p; }
    // A variable-length quantity: at most four bytes, seven bits each.
    bool ReadQuantity(uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t byte = 0;
            if (!ReadByte(byte))
                return false;
            // The most significant group comes first: the bytes 0x81 0x48 give 1 * 128 + 72 = 200.
            // Four groups make 28 bits, so the value cannot overflow.
            value = (value << 7) | (byte & 0x7fu);
            if ((byte & 0x80u) == 0)
                return true;
        }
        // The fourth byte still announced another one.
        return false;
    }
    bool Skip(uint32_t count)
    {
        // Compared as a count before the pointer moves, because forming a pointer beyond the end
        // of the buffer is already undefined.
        if (count > Remaining())
            return false;
        m_p += count;
        return true;
    }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
};

} // namespace

// The staging area of one read, dropped as a whole if the read fails.
struct VMidiFile::Contents
{
    uint16_t format = 0;
    uint16_t trackCount = 0;
    uint16_t division = 0;
    double ticksPerUnit = 96.0;
    // Zero means that no tempo event has been found yet.
    uint32_t tempo = 0;
    // Counts across all tracks, so the limit holds for the file and not for each track.
    int events = 0;
    VObjectArrayTmpl<VPattern> tracks;
};

namespace {

// Reads one track's events into the pattern; the reason for refusing the
// file, or null.
const char* ReadTrackEvents(TrackReader& reader, VPattern& track, double ticksPerUnit, uint32_t& tempo,
                            int& events)
{
    // Deltas add up over the whole track, and each can be nearly 2^28, so 32 bits could overflow
    // after 17 events.
    uint64_t tick = 0;
    uint8_t running = 0;
    while (!reader.AtEnd()) {
        uint32_t delta = 0;
        if (!reader.ReadQuantity(delta))
            return "A delta time is cut short or longer than four bytes.";
        tick += delta;
        uint8_t status = 0;
        if (!reader.ReadByte(status))
            return "A track ends between a delta time and its event.";
        // Running status: a byte below 0x80 is already the first data byte of an event that
        // repeats the previous status. It is put back so that the data loop below reads it.
        if (status < 0x80) {
            if (running == 0)
                return "A data byte stands where no running status applies.";
            reader.Unread();
            status = running;
        }
        if (status < 0xf0) {
            running = status;
            // The mask matches 0xC0 and 0xD0, program change and channel pressure, which carry a
            // single data byte.
            const int dataCount = (status & 0xe0) == 0xc0 ? 1 : 2;
            uint8_t data[2] = {0, 0};
            for (int i = 0; i < dataCount; ++i) {
                if (!reader.ReadByte(data[i]))
                    return "A channel event is cut short.";
                if (data[i] >= 0x80)
                    return "A channel event holds a status byte where its data belongs.";
            }
            const uint8_t type = status & 0xf0;
            int32_t kind = 0;
            // A note-on with velocity 0 is MIDI's other way of writing a note-off, so it falls
            // through to the next case.
            if (type == 0x90 && data[1] > 0)
                kind = VNote::kNoteOn;
            else if (type == 0x80 || type == 0x90)
                kind = VNote::kNoteOff;
            else if (type == 0xb0)
                kind = VNote::kControllerUpdate;
            // Other channel events make no note, but their bytes had to be read to stay in step,
            // and their delta time still counts.
            if (kind == 0)
                continue;
            if (++events > VMidiFile::kMaxEvents)
                return "The file holds more events than a MIDI file may.";
            // Room grows by doubling: the array's own step is meant for small lists.
            VNoteArray& notes = track.GetNotes();
            // A full array of 64 grows to 128; anything below 32 goes straight to 64.
            if (notes.Count() >= notes.AllocatedCapacity())
                notes.AllocateArray(notes.AllocatedCapacity() < 32 ? 64 : notes.AllocatedCapacity() * 2);
            VNote* note = VNote::NewNote();
            note->Clear();
            note->SetKind(kind);
            // With 96 ticks per quarter note, tick 144 becomes 1.5.
            note->SetTime(static_cast<double>(tick) / ticksPerUnit);
            // The low four bits of the status are the channel, 0 to 15.
            note->SetNumber1(status & 0x0f);
            if (kind == VNote::kControllerUpdate) {
                note->SetControllerNumber(data[0]);
                note->SetControllerValue(data[1] / 127.0);
            } else {
                note->SetKey(data[0]);
                note->SetVelocity(static_cast<float>(data[1]) / 127.0f);
            }
            track.AddNoteNonThreadSafe(note);
            note->Release();
        } else if (status == 0xf0 || status == 0xf7) {
            // System exclusive and meta events cancel running status, so the next channel event
            // must bring its own status byte.
            running = 0;
            uint32_t length = 0;
            if (!reader.ReadQuantity(length) || !reader.Skip(length))
                return "A system exclusive event runs past the end of its track.";
        } else if (status == 0xff) {
            running = 0;
            uint8_t type = 0;
            uint32_t length = 0;
            // The length is checked here, before the tempo bytes are read directly from the
            // buffer.
            if (!reader.ReadByte(type) || !reader.ReadQuantity(length) || length > reader.Remaining())
                return "A meta event runs past the end of its track.";
            // What follows the end of a track is not part of it.
            if (type == 0x2f)
                return nullptr;
            const uint8_t* bytes = reader.Position();
            // Microseconds per quarter note, high byte first: 07 A1 20 is 500000, or 120 beats per
            // minute. Only the first non-zero tempo in the file is kept; later changes are passed
            // over.
            if (type == 0x51 && length == 3 && tempo == 0)
                tempo = (static_cast<uint32_t>(bytes[0]) << 16) | (static_cast<uint32_t>(bytes[1]) << 8) | bytes[2];
            reader.Skip(length);
        } else {
            return "A track holds a status byte that MIDI files do not carry.";
        }
    }
    // A track whose bytes run out without an end-of-track event is accepted too.
    return nullptr;
}

// Ticks per quarter note, or per second for the SMPTE form; 0 when the
// division is not one a file may give.
double TicksPerUnit(uint16_t division)
{
    if ((division & 0x8000u) == 0)
        return division;
    // In the SMPTE form the high byte is the frame rate as a negative number. 0xE728 holds -25 and
    // 40, which gives 25 * 40 = 1000 ticks per second.
    const int framesPerSecond = -static_cast<int8_t>(division >> 8);
    const int ticksPerFrame = division & 0xff;
    if (ticksPerFrame == 0)
        return 0.0;
    switch (framesPerSecond) {
    case 24:
    case 25:
    case 30: return static_cast<double>(framesPerSecond) * ticksPerFrame;
    // Drop-frame time code.
    case 29: return 29.97 * ticksPerFrame;
    default: return 0.0;
    }
}

} // namespace

VMidiFile::VMidiFile() : VObject(TheClass()) {}

VMidiFile::~VMidiFile() = default;

// Returns false so that a check can record its reason and leave in one statement.
bool VMidiFile::Fail(const char* text)
{
    m_error = text;
    return false;
}

bool VMidiFile::ReadFile(const char* path)
{
    m_error = "";
    if (path == nullptr || path[0] == 0)
        return Fail("No MIDI file was named.");
    // With an error code passed in, the file queries report trouble through it instead of
    // throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), error) || error)
        return Fail("The MIDI file is missing or is not a regular file.");
    const uintmax_t size = std::filesystem::file_size(std::filesystem::path(path), error);
    if (error || size > kMaxFileBytes)
        return Fail("The MIDI file is larger than a MIDI file may be.");
    if (!m_file.Open(path, IAIFile::kModeRead | IAIFile::kModeChunkSafe)) {
        m_file.Close();
        return Fail("The MIDI file could not be opened.");
    }
    Contents contents;
    const bool read = ReadContents(contents);
    // Closed before the result is looked at, so success and failure both let go of the file.
    m_file.Close();
    if (!read)
        return false;
    m_usFormat = contents.format;
    m_usTrackCount = contents.trackCount;
    m_usDivision = contents.division;
    m_ticksPerUnit = contents.ticksPerUnit;
    m_liTempo = contents.tempo;
    // The new tracks replace the old ones rather than joining them.
    m_tracks.RemoveAllObjects();
    m_tracks.AddObjectsTyped(&contents.tracks);
    return true;
}

bool VMidiFile::ReadContents(Contents& contents)
{
    // The file may have changed since it was measured.
    if (m_file.GetFileLength() > kMaxFileBytes)
        return Fail("The MIDI file is larger than a MIDI file may be.");
    uint32_t id = 0;
    uint32_t length = 0;
    if (!m_file.ReadChunkHeader(id, length))
        return Fail("The MIDI file is too short, or its header runs past its end.");
    if (id != kHeaderID)
        return Fail("The file is not a standard MIDI file.");
    // Ensures that the three reads below stay inside the header chunk.
    if (length < kHeaderLength)
        return Fail("The MIDI file's header is too short.");
    unsigned short format = 0;
    unsigned short trackCount = 0;
    unsigned short division = 0;
    m_file >> format;
    m_file >> trackCount;
    m_file >> division;
    // Steps over any further header bytes a later version may add.
    m_file.CloseChunk();
    if (format > 2)
        return Fail("The MIDI file is of a format that does not exist.");
    if (trackCount == 0)
        return Fail("The MIDI file holds no tracks.");
    const double ticksPerUnit = TicksPerUnit(division);
    // Also catches a plain division of 0; the value is the divisor for each note time.
    if (!(ticksPerUnit > 0.0))
        return Fail("The MIDI file's time division is not valid.");
    contents.format = format;
    contents.trackCount = trackCount;
    contents.division = division;
    contents.ticksPerUnit = ticksPerUnit;

    // Declared outside the loop so that later tracks can reuse its storage.
    std::vector<uint8_t> bytes;
    int found = 0;
    // Only track chunks count towards the total, and reading stops at the announced number, so
    // anything after the last one is ignored.
    while (found < trackCount) {
        if (m_file.GetFileRemaining() == 0)
            return Fail("The MIDI file holds fewer tracks than its header announces.");
        if (!m_file.ReadChunkHeader(id, length))
            return Fail("A chunk of the MIDI file runs past its end.");
        // Chunks of other kinds are skipped, as MIDI files allow.
        if (id != kTrackID) {
            m_file.CloseChunk();
            continue;
        }
        bytes.assign(length, 0);
        // An empty track is valid and gives an empty pattern; there is nothing to read and the
        // vector's data pointer may be null.
        const bool whole = length == 0 || m_file.Read(bytes.data(), length);
        m_file.CloseChunk();
        if (!whole)
            return Fail("A track of the MIDI file could not be read whole.");
        VPattern* track = VPattern::NewPattern();
        contents.tracks.AddObject(track);
        // The array's reference keeps the pattern alive for the lines below, and an early return
        // frees it together with the contents.
        track->Release();
        // Sorting stays off while events are appended. Deltas are unsigned, so the times within a
        // track never go backwards.
        track->SetSortMode(false);
        TrackReader reader(bytes.data(), bytes.size());
        if (const char* reason = ReadTrackEvents(reader, *track, ticksPerUnit, contents.tempo, contents.events))
            return Fail(reason);
        track->SetSortMode(true);
        ++found;
    }
    return true;
}
