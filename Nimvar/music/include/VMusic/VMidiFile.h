#pragma once
// A standard MIDI file read through the chunk file ("MThd", then "MTrk"
// chunks), each track's channel events kept as a pattern of notes; and the
// records of the MIDI device classes.

#include "VMusic/VPattern.h"

#include "VFoundation/VAIFile.h"
#include "VFoundation/VDev.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"

#include <cstdint>

class VMidiFile : public VObject
{
    V_DECLARE_CLASS(VMidiFile)
public:
    // Files are outside input: larger ones are refused unread, and a file
    // may hold at most this many note and controller events in all.
    static constexpr uint64_t kMaxFileBytes = 4u * 1024u * 1024u;
    static constexpr int kMaxEvents = 1 << 19;

    VMidiFile();
    ~VMidiFile() override;
    static VMidiFile* New() { return new VMidiFile(); }

    // Reads the whole file. A file that is not a regular file, too large,
    // truncated or malformed anywhere leaves everything as it was and
    // answers false, with the reason in GetErrorText.
    bool ReadFile(const char* path);
    const char* GetErrorText() const { return m_error.Buffer(); }

    // From the header: 0, 1 or 2; the number of tracks; the time division
    // (ticks per quarter note, or the SMPTE form when its top bit is set).
    uint16_t GetFormat() const { return m_usFormat; }
    uint16_t GetTrackCount() const { return m_usTrackCount; }
    uint16_t GetDivision() const { return m_usDivision; }
    // Ticks per quarter note, or per second for an SMPTE division; 96 until
    // a file is read.
    double GetTicksPerUnit() const { return m_ticksPerUnit; }
    // The first tempo the file sets, in microseconds per quarter note; 0 when none.
    uint32_t GetTempo() const { return m_liTempo; }

    // One pattern per track: note-ons (kind 2), note-offs (kind 4, also
    // note-ons of velocity 0) and controller updates (kind 8), timed in
    // quarter notes (seconds for an SMPTE division); channel in the first
    // number, velocity and controller value as 0..1.
    int GetTrackPatternCount() const { return m_tracks.Count(); }
    VPattern* GetTrackPattern(int index) const { return m_tracks.ObjectAtIndex(index); }

    VAIFile& GetChunkFile() { return m_file; }

private:
    VMidiFile(const VMidiFile&) = delete;
    VMidiFile& operator=(const VMidiFile&) = delete;

    struct Contents;
    // Fills the contents from the open chunk file; false with the error set.
    bool ReadContents(Contents& contents);
    bool Fail(const char* text);

    VAIFile m_file;
    double m_ticksPerUnit = 96.0;
    uint16_t m_usFormat = 0;
    uint16_t m_usTrackCount = 0;
    uint16_t m_usDivision = 0;
    uint32_t m_liTempo = 0;
    VObjectArrayTmpl<VPattern> m_tracks;
    VString m_error;
};

// Device records only: nothing makes instances.
class VDevMIDIIn : public VDev
{
    V_DECLARE_CLASS(VDevMIDIIn)
public:
    static VDevMIDIIn* New() { return nullptr; }

private:
    VDevMIDIIn() = delete;
};

class VDevMIDIOut : public VDev
{
    V_DECLARE_CLASS(VDevMIDIOut)
public:
    static VDevMIDIOut* New() { return nullptr; }

private:
    VDevMIDIOut() = delete;
};
