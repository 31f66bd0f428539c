/*
 * Gives each MIDI note number an item that says what the note does. The map's constructor fills
 * the whole table through BuildDefaultMap, and GetMidiMapItem then hands out pointers into that
 * table, or a spare item for a note beyond it. The reverse lookups calculate a note from the same
 * layout constants, so they match the table as long as it keeps the default layout. An item stores
 * its own fields, whereas the map stores only a version.
 */
#include "model/MIDIMap.h"

#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VXMLFile.h"

#include <cstdio>

V_DEFINE_CLASS(MIDIMapItem, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(MIDIMapItem)
V_DEFINE_CLASS(MIDIMap, SelfSerializableObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(MIDIMap)

namespace {

// The default layout.
constexpr unsigned kFirstPatternNote = 12;
// The pattern notes end right below the first engine note. BuildDefaultMap tests for patterns
// first, so a larger count here would take notes away from the engines.
constexpr unsigned kNumberOfPatterns = 24;
constexpr unsigned kFirstEngineNote = 36;
constexpr unsigned kNumberOfEngines = 8;
constexpr unsigned kNotesPerOctave = 12;

constexpr int kMapDocumentVersion = 2;

} // namespace

// ---------------------------------------------------------------------------
// MIDIMapItem

MIDIMapItem::MIDIMapItem() : VObject(TheClass()) {}

MIDIMapItem::MIDIMapItem(const MIDIMapItem& other) : VObject(other)
{
    *this = other;
}

MIDIMapItem::~MIDIMapItem() = default;

// Copies the item's own fields and leaves the VObject part alone. The copy constructor relies on
// this too, so a new field must be added here to be copied at all.
MIDIMapItem& MIDIMapItem::operator=(const MIDIMapItem& other)
{
    m_liKind = other.m_liKind;
    m_liCommand = other.m_liCommand;
    m_liEngine = other.m_liEngine;
    m_liPad = other.m_liPad;
    m_liPattern = other.m_liPattern;
    m_liScene = other.m_liScene;
    for (int i = 0; i < kNumberOfDataPoints; ++i)
        m_liDataPoints[i] = other.m_liDataPoints[i];
    return *this;
}

int MIDIMapItem::GetDataPoint(int index) const
{
    return index >= 0 && index < kNumberOfDataPoints ? m_liDataPoints[index] : 0;
}

void MIDIMapItem::SetDataPoint(int index, int value)
{
    if (index >= 0 && index < kNumberOfDataPoints)
        m_liDataPoints[index] = value;
}

void MIDIMapItem::Clear()
{
    m_liKind = e_nothing;
    m_liCommand = 0;
    m_liEngine = kNoEngine;
    m_liPad = -1;
    m_liPattern = -1;
    m_liScene = -1;
    for (int& point : m_liDataPoints)
        point = 0;
}

void MIDIMapItem::SerializeAsXML(VXMLFile& file)
{
    V_GUARD_BEGIN
    file.SerializeAttribute("Engine", m_liEngine);
    file.SerializeAttribute("Pad", m_liPad);
    file.SerializeAttribute("Pattern", m_liPattern);
    file.SerializeAttribute("Scene", m_liScene);
    char key[16];
    for (int i = 0; i < kNumberOfDataPoints; ++i) {
        // The longest key, "DataPoint2", needs 10 characters and a terminator, which fits the 16.
        std::snprintf(key, sizeof key, "DataPoint%d", i);
        file.SerializeAttribute(key, m_liDataPoints[i]);
    }
    V_GUARD_END("SerializeAsXML")
}

// ---------------------------------------------------------------------------
// MIDIMap

MIDIMap::MIDIMap() : SelfSerializableObject(TheClass())
{
    BuildDefaultMap();
}

MIDIMap::~MIDIMap() = default;

void MIDIMap::BuildDefaultMap()
{
    for (unsigned note = 0; note < kNumberOfNotes; ++note) {
        MIDIMapItem& item = m_items[note];
        item.Clear();
        if (note >= kFirstPatternNote && note < kFirstPatternNote + kNumberOfPatterns) {
            item.SetKind(MIDIMapItem::e_selectPattern);
            item.SetEngine(0);
            item.SetPattern(static_cast<int>(note - kFirstPatternNote));
        } else if (note >= kFirstEngineNote && (note - kFirstEngineNote) % kNotesPerOctave < kNumberOfEngines) {
            // Every octave from the first engine note repeats the engines on its first notes.
            item.SetKind(MIDIMapItem::e_triggerEngine);
            // Note 50 gives 14 % 12 = 2, so engine 2; note 44 gives 8, fails the test and stays
            // nothing. The lower bound is tested first because the unsigned subtraction would wrap
            // for a smaller note.
            item.SetEngine(static_cast<int>((note - kFirstEngineNote) % kNotesPerOctave));
            item.SetPad(0);
        }
    }
}

const MIDIMapItem* MIDIMap::GetMidiMapItem(unsigned, unsigned note) const
{
    return note < kNumberOfNotes ? &m_items[note] : &m_nothing;
}

MIDIMapItem* MIDIMap::GetMidiMapItem(unsigned, unsigned note)
{
    if (note < kNumberOfNotes)
        return &m_items[note];
    // A caller may write into it: it starts as nothing every time.
    m_writableNothing.Clear();
    // Every note out of range shares this one item, so the next such call also clears what an
    // earlier caller wrote.
    return &m_writableNothing;
}

unsigned MIDIMap::GetMIDINoteForPadAndEngine(unsigned, unsigned engine) const
{
    // Engine 3 gives 39 even if the item of note 39 has since been changed.
    return kFirstEngineNote + engine;
}

unsigned MIDIMap::GetMIDINoteForPatternAndEngine(unsigned, unsigned pattern) const
{
    return kFirstPatternNote + pattern;
}

void MIDIMap::SerializeAsXML(VXMLFile& file)
{
    V_GUARD_BEGIN
    if (file.IsSaving())
        file.WriteAttribute("Ver", kMapDocumentVersion);
    V_GUARD_END("SerializeAsXML")
}
