#pragma once
// What each of the 128 MIDI note numbers does when it arrives: trigger a drum
// engine, select a pattern, run a command, or nothing.

#include "core/SelfSerializableObject.h"

#include "VFoundation/VObject.h"

#include <cstdint>

class VXMLFile;

class MIDIMapItem : public VObject
{
    V_DECLARE_CLASS(MIDIMapItem)
public:
    enum EKind { e_nothing = 0, e_triggerEngine = 1, e_selectPattern = 2, e_runCommand = 3 };
    // Engine numbers that stand for the engine currently selected.
    static constexpr int kCurrentEngine = -666;
    static constexpr int kNoEngine = -1;
    static constexpr int kNumberOfDataPoints = 3;

    // Nothing: kind 0, command 0, engine, pad, pattern and scene -1, data points 0.
    MIDIMapItem();
    MIDIMapItem(const MIDIMapItem& other);
    ~MIDIMapItem() override;
    static MIDIMapItem* New() { return new MIDIMapItem(); }

    MIDIMapItem& operator=(const MIDIMapItem& other);

    int GetKind() const { return m_liKind; }
    void SetKind(int kind) { m_liKind = kind; }
    int GetCommand() const { return m_liCommand; }
    void SetCommand(int command) { m_liCommand = command; }
    int GetEngine() const { return m_liEngine; }
    void SetEngine(int engine) { m_liEngine = engine; }
    int GetPad() const { return m_liPad; }
    void SetPad(int pad) { m_liPad = pad; }
    int GetPattern() const { return m_liPattern; }
    void SetPattern(int pattern) { m_liPattern = pattern; }
    int GetScene() const { return m_liScene; }
    void SetScene(int scene) { m_liScene = scene; }
    // 0 outside 0..2.
    int GetDataPoint(int index) const;
    // Ignored outside 0..2.
    void SetDataPoint(int index, int value);

    // Back to nothing.
    void Clear();

    // "Engine", "Pad", "Pattern", "Scene", "DataPoint0".."DataPoint2"; the
    // kind and the command are not stored.
    void SerializeAsXML(VXMLFile& file) override;

private:
    int32_t m_liKind = e_nothing;
    int32_t m_liCommand = 0;
    int32_t m_liEngine = kNoEngine;
    int32_t m_liPad = -1;
    int32_t m_liPattern = -1;
    int32_t m_liScene = -1;
    int32_t m_liDataPoints[kNumberOfDataPoints] = {0, 0, 0};
};

class MIDIMap : public SelfSerializableObject
{
    V_DECLARE_CLASS(MIDIMap)
public:
    static constexpr unsigned kNumberOfNotes = 128;

    // The default layout: notes 12..35 select patterns 0..23, each octave from
    // note 36 triggers engines 0..7 on its first eight notes.
    MIDIMap();
    ~MIDIMap() override;
    static MIDIMap* New() { return new MIDIMap(); }

    MIDIMap(const MIDIMap&) = delete;
    MIDIMap& operator=(const MIDIMap&) = delete;

    // The item of a note (the channel is not used); never null: a note above
    // 127 gets an item that does nothing.
    const MIDIMapItem* GetMidiMapItem(unsigned channel, unsigned note) const;
    MIDIMapItem* GetMidiMapItem(unsigned channel, unsigned note);
    // 36 + engine, following the default layout (the pad is not used).
    unsigned GetMIDINoteForPadAndEngine(unsigned pad, unsigned engine) const;
    // 12 + pattern, following the default layout (the engine is not used).
    unsigned GetMIDINoteForPatternAndEngine(unsigned engine, unsigned pattern) const;

    // Saving writes only "Ver"; reading reads nothing, so a stored map comes
    // back as the default map.
    void SerializeAsXML(VXMLFile& file) override;

private:
    void BuildDefaultMap();

    MIDIMapItem m_items[kNumberOfNotes];
    // Handed out for notes outside 0..127: the first is never written, the
    // second is cleared each time it is handed out for writing.
    MIDIMapItem m_nothing;
    MIDIMapItem m_writableNothing;
};
