/*
 * Hosts a VST 2 instrument, edits its state as an XML document and renders its audio block by
 * block. The usual path is Load, Start, GetState, the static editors, SetState, Play and then
 * RenderBlock, while Callback answers the instrument from the same time record that the transport
 * methods update. Each static editor parses the state string, changes the tree and prints it back
 * as its last step, so a false return leaves the caller's string untouched, and nothing reaches
 * the instrument before SetState. SetKit, SetDrum and SetChain can replace an effect chain, so
 * they belong before SetEffect; patterns and swing survive them in either order.
 */
#include "KitHost.h"

#include <tinyxml.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <strings.h>

namespace {

// One bar of sixteen sixteenths per engine, in the notation SetPattern reads: the first string
// hits on steps 0, 6 and 10.
const char* const kDemoPatterns[KitHost::kNumberOfEngines] = {
    "x.....x...x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", "..............x.",
    "............x...", "...x.....x....x.", "..........x.....", ".............x.x",
};

// The host asked while the instrument is being made (its AEffect has no user yet).
thread_local KitHost* t_creating = nullptr;

// The first child element of that tag whose "name" is the given one (both
// ignoring case, as the instrument's reader finds them).
TiXmlElement* NamedChild(TiXmlNode* parent, const char* tag, const char* name)
{
    // A null parent gives null, so lookups can be nested, as in NamedChild(OwnerOf(...), ...),
    // with a single check at the end.
    if (parent == nullptr)
        return nullptr;
    for (TiXmlElement* child = parent->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
        const char* childName = child->Attribute("name");
        // A child without a "name" is passed over, since strcasecmp must not get a null pointer.
        // With duplicates the first match wins.
        if (strcasecmp(child->Value(), tag) == 0 && childName != nullptr && strcasecmp(childName, name) == 0)
            return child;
    }
    return nullptr;
}

bool ParseState(const std::string& state, TiXmlDocument& document, std::string& error)
{
    // The caller owns the document, and elements found in it later point into it, so it has to
    // outlive them.
    document.Parse(state.c_str());
    if (document.Error() || document.FirstChildElement("root") == nullptr) {
        error = "the instrument's state is not a document";
        return false;
    }
    return true;
}

std::string Print(const TiXmlDocument& document)
{
    // The printer owns its text buffer, so the return value has to be a copy made before the
    // printer goes out of scope.
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.CStr();
}

// The element of the drum engine, or of the master channel for kMasterChain.
TiXmlElement* OwnerOf(TiXmlDocument& document, int engine)
{
    // The engine number is signed to make room for kMasterChain (-1). A number outside the range
    // is looked up like any other, such as "Engine9", and gives null when no element has that
    // name; SetChain relies on this instead of a range check.
    TiXmlElement* root = document.FirstChildElement("root");
    if (engine == KitHost::kMasterChain)
        return NamedChild(root, "MasterChannel", "MasterChannel");
    const std::string name = "Engine" + std::to_string(engine);
    return NamedChild(root, "Engine", name.c_str());
}

// The pattern parts of an engine element, which a kit or drum does not carry
// into the instrument: its loader takes only the sound and the mix.
bool IsPatternPart(const char* name)
{
    // These names serve both for attributes and for child elements; TakeSound asks about both
    // kinds.
    for (const char* part : {"PattVer", "TempoNumerator", "TempoDenominator", "SwingTemplateDepth", "SwingTemplate",
                             "EngineState"})
        if (std::strcmp(name, part) == 0)
            return true;
    // The prefix is 11 characters long, so "StepPattern0" and "StepPattern23" both match.
    return std::strncmp(name, "StepPattern", 11) == 0;
}

// The sound of a drum or kit engine in place of the target engine's: its
// attributes (every matrix cell and polarity, "Key_Source", which a document
// leaves out at their defaults, goes first), names, controls and effect
// chain; the patterns stay.
void TakeSound(TiXmlElement& target, const TiXmlElement& sound)
{
    // The names are copied first and removed in a second pass, because removing an attribute
    // during the walk would destroy the node the loop stands on.
    std::vector<std::string> stale;
    for (const TiXmlAttribute* a = target.FirstAttribute(); a != nullptr; a = a->Next())
        if (std::strchr(a->Name(), '_') != nullptr)
            stale.push_back(a->Name());
    for (const std::string& name : stale)
        target.RemoveAttribute(name.c_str());
    // "name" is skipped so that the target keeps its own identity: a drum saved as "Engine3" and
    // put into engine 5 must still be found as "Engine5" by OwnerOf.
    for (const TiXmlAttribute* a = sound.FirstAttribute(); a != nullptr; a = a->Next())
        if (std::strcmp(a->Name(), "name") != 0 && !IsPatternPart(a->Name()))
            target.SetAttribute(a->Name(), a->Value());
    // Children are matched by tag and name. A part the target already has is replaced in place, a
    // new one is appended, and a part that only the target has stays. Both TinyXML calls insert a
    // clone, so the source document keeps its own nodes.
    for (const TiXmlElement* part = sound.FirstChildElement(); part != nullptr; part = part->NextSiblingElement()) {
        const char* partName = part->Attribute("name");
        if (partName == nullptr || IsPatternPart(partName))
            continue;
        if (TiXmlElement* old = NamedChild(&target, part->Value(), partName))
            target.ReplaceChild(old, *part);
        else
            target.InsertEndChild(*part);
    }
}

// The root element of a document file, or its first child of that tag; null
// when the file holds none.
TiXmlElement* LoadRoot(TiXmlDocument& document, const std::string& path, const char* tag = nullptr)
{
    // The returned element belongs to the caller's document and dies with it, which is why callers
    // declare that document in their own scope.
    TiXmlElement* root = document.LoadFile(path.c_str()) ? document.FirstChildElement("root") : nullptr;
    return root == nullptr || tag == nullptr ? root : root->FirstChildElement(tag);
}

} // namespace

const char* KitHost::DemoPattern(unsigned engine)
{
    // An index past the last engine gives an empty pattern, which SetPattern accepts as one
    // without hits.
    return engine < kNumberOfEngines ? kDemoPatterns[engine] : "";
}

KitHost::KitHost()
{
    // Clearing the whole record first leaves the fields not set below at zero. The record must be
    // usable from here on, since the instrument may ask for it while Load is still making it.
    std::memset(&m_time, 0, sizeof(m_time));
    m_time.sampleRate = m_sampleRate;
    m_time.tempo = m_tempo;
    m_time.timeSigNumerator = 4;
    m_time.timeSigDenominator = 4;
    m_time.flags = kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid | kVstBarsValid;
}

KitHost::~KitHost()
{
    Close();
}

VstIntPtr KitHost::Callback(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    // Load sets the user pointer only after the entry point has returned, so calls made during
    // creation find their host through t_creating. That variable is per thread, so hosts being
    // loaded on different threads don't get each other's calls.
    KitHost* host = effect != nullptr && effect->user != nullptr ? static_cast<KitHost*>(effect->user) : t_creating;
    return host != nullptr ? host->Answer(opcode) : 0;
}

VstIntPtr KitHost::Answer(VstInt32 opcode)
{
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetTime:
        // The instrument gets the address of the live record, not a copy, so it sees each later
        // change of position and flags. The host object must therefore stay where it is while the
        // instrument exists.
        return reinterpret_cast<VstIntPtr>(&m_time);
    case audioMasterGetSampleRate:
        // The answer is an integer, so a fractional rate loses its fraction here; the time record
        // carries the full value.
        return static_cast<VstIntPtr>(m_sampleRate);
    case audioMasterGetBlockSize:
        return static_cast<VstIntPtr>(m_blockSize);
    case audioMasterGetCurrentProcessLevel:
        return kVstProcessLevelRealtime;
    default:
        return 0;
    }
}

VstIntPtr KitHost::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Without an instrument each request answers 0, so GetState gives an empty string and
    // SetRandomSeed gives false.
    return m_effect != nullptr ? m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt) : 0;
}

bool KitHost::Load(const std::string& libraryPath, std::string& error)
{
    // An instrument from an earlier Load is shut down first, so one host drives at most one at a
    // time.
    Close();
    // RTLD_NOW makes an unresolved symbol fail here, with a reason, rather than in the middle of
    // rendering; RTLD_LOCAL keeps the plug-in's symbols from resolving those of libraries loaded
    // later.
    m_library = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_library == nullptr) {
        const char* reason = ::dlerror();
        error = reason != nullptr ? reason : "cannot open " + libraryPath;
        return false;
    }
    m_libraryPath = libraryPath;
    auto entry = reinterpret_cast<VstPluginMainProc>(::dlsym(m_library, "VSTPluginMain"));
    if (entry == nullptr) {
        error = libraryPath + " has no VSTPluginMain";
        Close();
        return false;
    }
    // Set only around the entry call: the instrument may call back before it has returned an
    // AEffect.
    t_creating = this;
    m_effect = entry(&KitHost::Callback);
    t_creating = nullptr;
    if (m_effect == nullptr || m_effect->magic != kEffectMagic) {
        error = "the plug-in made no instrument";
        // Cleared before Close, so that no shutdown requests are dispatched through a record that
        // failed the magic check.
        m_effect = nullptr;
        Close();
        return false;
    }
    // From here on Callback finds this host through the effect itself, on whichever thread the
    // call comes.
    m_effect->user = this;
    return true;
}

void KitHost::Close()
{
    // Shutdown mirrors Start: processing stops, the instrument is suspended, then closed. By VST
    // convention effClose ends the effect's life, so the pointer is dropped right after it, which
    // also makes a second Close do nothing.
    if (m_effect != nullptr) {
        Dispatch(effStopProcess);
        Dispatch(effMainsChanged, 0, 0);
        Dispatch(effClose);
        m_effect = nullptr;
    }
    // The module stays loaded for the life of the process: its statics are
    // made once, as a host that keeps plug-ins loaded makes them, and the
    // leak check at exit sees them in place rather than orphaned by an unload.
    m_library = nullptr;
}

void KitHost::Start(float sampleRate, unsigned blockSize, double tempo)
{
    // The fields and the time record are filled before the first dispatch, because the instrument
    // may ask for rate, block size or time while it handles these calls.
    m_sampleRate = sampleRate;
    m_blockSize = blockSize;
    m_tempo = tempo;
    m_time.sampleRate = sampleRate;
    m_time.tempo = tempo;
    m_time.samplePos = 0.0;
    m_time.ppqPos = 0.0;
    m_time.flags &= ~kVstTransportPlaying;
    // VST 2 expects the rate and block size to be set while the instrument is suspended, so both
    // come before effMainsChanged with 1 and the start of processing.
    Dispatch(effOpen);
    Dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    Dispatch(effSetBlockSize, 0, static_cast<VstIntPtr>(blockSize));
    Dispatch(effMainsChanged, 0, 1);
    Dispatch(effStartProcess);
}

std::string KitHost::GetState()
{
    void* data = nullptr;
    // Index 0 asks for the whole bank rather than a single program. The chunk's memory belongs to
    // the instrument, so its bytes are copied out at once.
    const VstIntPtr length = Dispatch(effGetChunk, 0, 0, &data);
    return length > 0 && data != nullptr ? std::string(static_cast<const char*>(data), static_cast<size_t>(length))
                                         : std::string();
}

void KitHost::SetState(const std::string& state)
{
    // The dispatcher takes a non-const pointer, so it gets a local copy that lives only for the
    // call. An empty state is not sent.
    std::string bytes = state;
    if (!bytes.empty())
        Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bytes.size()), &bytes[0]);
}

bool KitHost::SetPattern(std::string& state, unsigned engine, const std::string& pattern, std::string& error,
                         unsigned slot)
{
    if (engine >= kNumberOfEngines || slot >= kNumberOfPatterns) {
        error = "no pattern " + std::to_string(slot) + " of engine " + std::to_string(engine);
        return false;
    }
    // '0' is not among the accepted characters; a silent step is written '.'.
    if (pattern.size() > kMaximumPatternSteps || pattern.find_first_not_of("x.123456789") != std::string::npos) {
        error = "bad pattern '" + pattern + "' (use 'x', '1'-'9' and '.', at most 64 steps)";
        return false;
    }
    TiXmlDocument document;
    if (!ParseState(state, document, error))
        return false;
    const std::string patternName = "StepPattern" + std::to_string(slot);
    // The pattern element has to exist in the state already; only a missing track is created
    // below.
    TiXmlElement* stepPattern = NamedChild(OwnerOf(document, static_cast<int>(engine)), "StepPattern",
                                           patternName.c_str());
    if (stepPattern == nullptr) {
        error = "the state has no pattern " + std::to_string(slot) + " of engine " + std::to_string(engine);
        return false;
    }
    // An empty track is left out of the document.
    TiXmlElement* track = NamedChild(stepPattern, "Track", "Track0");
    if (track == nullptr) {
        TiXmlElement empty("Track");
        empty.SetAttribute("name", "Track0");
        // InsertEndChild stores a clone and returns it. The later edits must go to that clone, not
        // to the local element.
        track = stepPattern->InsertEndChild(empty)->ToElement();
    }
    for (TiXmlElement* step = track->FirstChildElement("Step"); step != nullptr;) {
        // The next step is fetched first, since RemoveChild deletes the current one.
        TiXmlElement* next = step->NextSiblingElement("Step");
        track->RemoveChild(step);
        step = next;
    }
    // An empty pattern removes the hits but leaves the stored lengths as they were.
    if (!pattern.empty()) {
        stepPattern->SetAttribute("PatternSteps", static_cast<int>(pattern.size()));
        track->SetAttribute("NumberOfSteps", static_cast<int>(pattern.size()));
    }
    // Only hits are written, each named by its position. "x..5" gives a length of 4 and two steps:
    // S0 without a Velocity attribute, and S3 with 5 / 9, about 0.556.
    for (size_t s = 0; s < pattern.size(); ++s) {
        if (pattern[s] == '.')
            continue;
        TiXmlElement step("Step");
        step.SetAttribute("name", ("S" + std::to_string(s)).c_str());
        step.SetAttribute("Ver", "2");
        step.SetAttribute("State", "true");
        if (pattern[s] != 'x')
            step.SetDoubleAttribute("Velocity", (pattern[s] - '0') / 9.0);
        track->InsertEndChild(step);
    }
    state = Print(document);
    return true;
}

bool KitHost::SetDrum(std::string& state, unsigned engine, const std::string& drumPath, std::string& error)
{
    if (engine >= kNumberOfEngines) {
        error = "no engine " + std::to_string(engine);
        return false;
    }
    TiXmlDocument drumDocument;
    // The drum points into drumDocument, which therefore has to live until TakeSound has copied
    // from it.
    const TiXmlElement* drum = LoadRoot(drumDocument, drumPath, "Engine");
    if (drum == nullptr) {
        error = drumPath + " holds no drum";
        return false;
    }
    TiXmlDocument document;
    if (!ParseState(state, document, error))
        return false;
    TiXmlElement* target = OwnerOf(document, static_cast<int>(engine));
    if (target == nullptr) {
        error = "the state has no engine " + std::to_string(engine);
        return false;
    }
    TakeSound(*target, *drum);
    state = Print(document);
    return true;
}

bool KitHost::SetKit(std::string& state, const std::string& kitPath, std::string& error)
{
    TiXmlDocument kit;
    TiXmlElement* kitRoot = LoadRoot(kit, kitPath);
    double version = 0.0;
    // Older kits carry no master channel; the factory writes none of those.
    if (kitRoot == nullptr || kitRoot->QueryDoubleAttribute("KitVer", &version) != TIXML_SUCCESS ||
        !(version >= 2.1 - 1e-6)) {
        error = kitPath + " is not a kit of version 2.1";
        return false;
    }
    const TiXmlElement* master = NamedChild(kitRoot, "MasterChannel", "MasterChannel");
    const TiXmlElement* engines[kNumberOfEngines] = {};
    // The kit is checked in full before the state is parsed, so a kit lacking one engine is
    // refused as a whole. A missing master channel is reported on the first pass.
    for (unsigned e = 0; e < kNumberOfEngines; ++e) {
        engines[e] = NamedChild(kitRoot, "Engine", ("Engine" + std::to_string(e)).c_str());
        if (engines[e] == nullptr || master == nullptr) {
            error = kitPath + (master == nullptr ? " holds no master channel" : " holds no engine " + std::to_string(e));
            return false;
        }
    }
    TiXmlDocument document;
    if (!ParseState(state, document, error))
        return false;
    TiXmlElement* oldMaster = OwnerOf(document, kMasterChain);
    for (unsigned e = 0; e < kNumberOfEngines; ++e) {
        TiXmlElement* target = OwnerOf(document, static_cast<int>(e));
        // Earlier engines may already be changed when this fails, but only in the local document;
        // the caller's state is written at the end.
        if (target == nullptr || oldMaster == nullptr) {
            error = "the state has no engine " + std::to_string(e) + " or master channel";
            return false;
        }
        TakeSound(*target, *engines[e]);
    }
    // The loop has already ruled out a null oldMaster. The master channel is swapped whole, its
    // effect chain included, unlike the engines, which are merged part by part.
    oldMaster->Parent()->ReplaceChild(oldMaster, *master);
    state = Print(document);
    return true;
}

bool KitHost::SetSwing(std::string& state, const std::string& templatePath, double depth, std::string& error)
{
    // Written as a negated range so that a NaN depth is refused too.
    if (!(depth >= 0.0 && depth <= 1.0)) {
        error = "a swing depth runs from 0 to 1";
        return false;
    }
    TiXmlDocument swingDocument;
    const TiXmlElement* swing = LoadRoot(swingDocument, templatePath, "SwingTemplate");
    if (swing == nullptr) {
        error = templatePath + " holds no swing template";
        return false;
    }
    TiXmlDocument document;
    if (!ParseState(state, document, error))
        return false;
    for (unsigned e = 0; e < kNumberOfEngines; ++e) {
        TiXmlElement* target = OwnerOf(document, static_cast<int>(e));
        if (target == nullptr) {
            error = "the state has no engine " + std::to_string(e);
            return false;
        }
        TiXmlElement copy(*swing);
        // The copy gets the fixed name whatever the file calls it, so that the lookup below finds
        // it, and replaces it, on the next call.
        copy.SetAttribute("name", "SwingTemplate");
        if (TiXmlElement* old = NamedChild(target, "SwingTemplate", "SwingTemplate"))
            target->ReplaceChild(old, copy);
        else
            target->InsertEndChild(copy);
        target->SetDoubleAttribute("SwingTemplateDepth", depth);
    }
    state = Print(document);
    return true;
}

bool KitHost::SetEffect(std::string& state, int engine, unsigned slot, const std::string& presetPath,
                        std::string& error)
{
    // kMasterChain is negative, so it is let through before the engine's range is tested.
    if (slot > 2 || (engine != kMasterChain && (engine < 0 || engine >= static_cast<int>(kNumberOfEngines)))) {
        error = "no effect slot " + std::to_string(slot) + " of engine " + std::to_string(engine);
        return false;
    }
    TiXmlDocument preset;
    if (!preset.LoadFile(presetPath.c_str())) {
        error = "cannot read the effect preset " + presetPath;
        return false;
    }
    TiXmlElement* presetRoot = preset.FirstChildElement("root");
    const TiXmlElement* effect = presetRoot != nullptr ? presetRoot->FirstChildElement("Effect") : nullptr;
    if (effect == nullptr) {
        error = presetPath + " holds no effect";
        return false;
    }
    TiXmlDocument document;
    if (!ParseState(state, document, error))
        return false;
    TiXmlElement* chain = NamedChild(OwnerOf(document, engine), "EffectChain", "EffectChain");
    if (chain == nullptr) {
        error = "the state has no effect chain for engine " + std::to_string(engine);
        return false;
    }
    const std::string name = "Effect" + std::to_string(slot);
    // The old effect is removed and the new one appended, so the order of elements can change:
    // refilling slot 0 puts "Effect0" after "Effect2". The name carries the slot number.
    if (TiXmlElement* old = NamedChild(chain, "Effect", name.c_str()))
        chain->RemoveChild(old);
    TiXmlElement copy(*effect);
    copy.SetAttribute("name", name.c_str());
    copy.SetAttribute("IsActive", "true");
    chain->InsertEndChild(copy);
    // The chain has its own switch beside the effect's, and both are turned on here.
    chain->SetAttribute("IsActive", "true");
    state = Print(document);
    return true;
}

bool KitHost::SetChain(std::string& state, int engine, const std::string& chainPath, std::string& error)
{
    TiXmlDocument chainDocument;
    const TiXmlElement* chain = LoadRoot(chainDocument, chainPath, "EffectChain");
    if (chain == nullptr) {
        error = chainPath + " holds no effect chain";
        return false;
    }
    TiXmlDocument document;
    if (!ParseState(state, document, error))
        return false;
    // A missing owner passes through NamedChild as null, so the check on the old chain covers both
    // cases, and owner is valid at ReplaceChild.
    TiXmlElement* owner = OwnerOf(document, engine);
    TiXmlElement* old = NamedChild(owner, "EffectChain", "EffectChain");
    if (old == nullptr) {
        error = "the state has no effect chain for engine " + std::to_string(engine);
        return false;
    }
    // The chain keeps the IsActive value from its file, unlike in SetEffect, which forces it on.
    TiXmlElement copy(*chain);
    copy.SetAttribute("name", "EffectChain");
    owner->ReplaceChild(old, copy);
    state = Print(document);
    return true;
}

std::string KitHost::SystemFolder() const
{
    std::string root;
    // The environment variable takes precedence over the library's own folder. Without it, a
    // library at /opt/kit/plugin.so gives /opt/kit as the root.
    if (const char* system = std::getenv("NIMVAR_SYSTEM_APPLICATION_SUPPORT"))
        root = system;
    else
        root = m_libraryPath.substr(0, m_libraryPath.find_last_of('/') == std::string::npos
                                           ? 0
                                           : m_libraryPath.find_last_of('/'));
    return root + "/Orvandel/Brontel/System/";
}

std::string KitHost::EffectPresetPath(const std::string& effectName) const
{
    return SystemFolder() + "Effects/" + effectName + "/Default.fxpreset";
}

std::string KitHost::SwingTemplatePath(const std::string& templateName) const
{
    return SystemFolder() + "Swing Templates/" + templateName + ".swingtemplate";
}

// Counts as taken only when the instrument answers exactly 1; a host without an instrument gets 0
// and so returns false.
bool KitHost::SetRandomSeed(uint32_t seed)
{
    // The seed travels as the pointer's value; the instrument never reads through it.
    return Dispatch(effVendorSpecific, VstFourCharCode('O', 'V', 'D', 'L'), VstFourCharCode('S', 'e', 'e', 'd'),
                    reinterpret_cast<void*>(static_cast<uintptr_t>(seed))) == 1;
}

void KitHost::Play()
{
    // Play always rewinds, so calling it after Stop starts the song again rather than resuming it.
    m_time.samplePos = 0.0;
    m_time.ppqPos = 0.0;
    m_time.flags |= kVstTransportPlaying | kVstTransportChanged;
}

void KitHost::Stop()
{
    m_time.flags &= ~kVstTransportPlaying;
    m_time.flags |= kVstTransportChanged;
}

void KitHost::RenderBlock(float** outputs, unsigned frames)
{
    if (m_effect == nullptr)
        return;
    // The block is rendered before the clock moves, so the instrument reads the position of the
    // block's first frame.
    m_effect->processReplacing(m_effect, nullptr, outputs, static_cast<VstInt32>(frames));
    // The changed flag is a one-block signal: Play or Stop raises it, and the next rendered block
    // is the only one to see it.
    m_time.flags &= ~kVstTransportChanged;
    if ((m_time.flags & kVstTransportPlaying) != 0) {
        m_time.samplePos += frames;
        // Frames become quarter notes: at 120 beats per minute and 44100 Hz, 22050 frames add
        // 22050 * 120 / (60 * 44100) = 1. A stopped transport keeps its position while audio still
        // renders.
        m_time.ppqPos += frames * m_tempo / (60.0 * m_sampleRate);
    }
}
