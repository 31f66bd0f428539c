#pragma once
// A timing offset for every step of a repeating cycle: the sequencer shifts
// the current swing step (the swing step counter modulo the number of steps)
// by its offset times the engine's swing depth. Templates are files with the
// extension "swingtemplate" in the factory and the user's template folders;
// the class keeps the list of all of them, built when the class is registered.

#include "core/FixedString.h"
#include "core/SelfSerializableObject.h"

#include "VFoundation/VObjectArray.h"
#include "VFoundation/VRelaxed.h"

class VString;
class VXMLFile;

class SwingTemplate : public SelfSerializableObject
{
    V_DECLARE_CLASS(SwingTemplate)
public:
    static constexpr int kMaxSwingSteps = 128;

    // One step, all offsets 0, "Empty Template".
    SwingTemplate();
    SwingTemplate(const SwingTemplate& other);
    ~SwingTemplate() override;
    static SwingTemplate* New() { return new SwingTemplate(); }

    // Copies the number of steps, the name and all offsets.
    SwingTemplate& operator=(const SwingTemplate& other);

    // The offset of a step, in steps; 0 above index 127.
    double GetStepValue(unsigned index) const;
    int GetNumberOfSteps() const { return m_liNumberOfSteps; }
    const FixedString& GetName() const { return m_name; }

    // All offsets to 0 and the name to "Empty Template"; the number of steps stays.
    void ResetState();

    void SerializeAsXML(VXMLFile& file) override;

    // Makes this template the one in the file, as LoadFromFile would. The
    // file is parsed once per process and copied from then on (every engine
    // of every instance starts with the same default template); it is read
    // again when its size or modification time changes. False when the file
    // cannot be read: the template is then whatever LoadFromFile left.
    bool CopyFromSharedFile(const VString& path);
    // The number of times CopyFromSharedFile parsed a file (tests).
    static unsigned GetSharedFileReadCount();

    // The full path of every template file, user files first; null before the
    // class is registered and after it is unregistered.
    static VObjectArrayTmpl<VString>* ms_swingTemplatePaths;

private:
    // Loaded or edited while blocks apply them.
    VFoundation::VRelaxed<double> m_stepOffsets[kMaxSwingSteps];
    VFoundation::VRelaxed<int32_t> m_liNumberOfSteps = 1;
    FixedString m_name;
};
