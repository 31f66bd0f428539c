/*
 * Reads and writes single settings in the preference store and reports some of them to the synth.
 * Each integer or text call opens its own registry object on the same root, so the calls share no
 * state in memory. Booleans go through the text functions in both directions.
 */
#include "editor/Options.h"

#include "core/MessagePort.h"
#include "core/ProductDefines.h"

#include "application/VRegistry.h"
#include "VFoundation/VMethodGuard.h"

#include <cstring>

namespace {

// The comparison is exact, so "TRUE" or "yes " with a trailing space is false, and so is null.
bool TextMeansTrue(const char* text)
{
    static const char* const kTrueForms[] = {"True", "true", "Yes", "yes", "1", "y"};
    if (text == nullptr)
        return false;
    for (const char* form : kTrueForms)
        if (std::strcmp(text, form) == 0)
            return true;
    return false;
}

} // namespace

VString Options::ReadString(const VString& key, const VString& defaultValue)
{
    V_GUARD_BEGIN
    VApplication::VRegistry registry{VString(ProductDefines::kRegistryRoot)};
    return registry.ReadStringForKey(key, defaultValue, true);
    V_GUARD_END("ReadString")
}

bool Options::ReadBoolean(const VString& key, bool defaultValue)
{
    V_GUARD_BEGIN
    const VString text = ReadString(key, VString(defaultValue ? "True" : "False"));
    // The default covers only an absent key: stored text such as "on" reads as false even when the
    // default is true.
    return TextMeansTrue(text.Buffer());
    V_GUARD_END("ReadBoolean")
}

int Options::ReadInteger(const VString& key, int defaultValue)
{
    V_GUARD_BEGIN
    VApplication::VRegistry registry{VString(ProductDefines::kRegistryRoot)};
    return registry.ReadIntegerForKey(key, defaultValue, true);
    V_GUARD_END("ReadInteger")
}

bool Options::WriteString(const VString& key, const VString& value)
{
    V_GUARD_BEGIN
    VApplication::VRegistry registry{VString(ProductDefines::kRegistryRoot)};
    registry.WriteStringForKey(key, value, true);
    return true;
    V_GUARD_END("WriteString")
}

bool Options::WriteBoolean(const VString& key, bool value)
{
    V_GUARD_BEGIN
    return WriteString(key, VString(value ? "True" : "False"));
    V_GUARD_END("WriteBoolean")
}

bool Options::WriteInteger(const VString& key, int value)
{
    V_GUARD_BEGIN
    VApplication::VRegistry registry{VString(ProductDefines::kRegistryRoot)};
    registry.WriteIntegerForKey(key, value, true);
    return true;
    V_GUARD_END("WriteInteger")
}

// The three values are told apart only by position, so their order must match what the receiver
// expects. The defaults apply to absent keys; the one for active sensing is also used by
// OptionsPanel::Show, and the two should stay equal.
void Options::PostOptionsChangedToSynth(MessagePort& port)
{
    using namespace OptionKeys;
    port.PostMessageToSynth(MessageType::e_registryOptionsChanged, -1, -1, -1, -1, -1, -1,
                            SValue(ReadBoolean(VString(kOptionKeyPadSelectionFollowsNotes), true)),
                            SValue(ReadBoolean(VString(kOptionKeyForcedLayersFallThrough), false)),
                            SValue(ReadBoolean(VString(kOptionKeySendActiveSensing), false)));
}
