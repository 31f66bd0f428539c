#pragma once
// Units with a recording plug-in: the product's bus description (one input
// bus, nine stereo outputs) unless a test sets another, the plug-in made
// through the in-process host's entry seam, and the test host's checks at
// the end (no CoreFoundation object left alive, no instance left open).

#include "BusDescriptionScope.h"
#include "FakeInstrument.h"
#include "UnitUnderTest.h"

#include "AudioUnitStandIn.h"
#include "FakeAUHost.h"

#include <gtest/gtest.h>

#include <string>

namespace brontel::autest {

inline const int32_t kProductLayout[] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 0};

inline std::string Text(CFStringRef string)
{
    if (string == nullptr)
        return "(none)";
    char text[256] = {};
    if (!CFStringGetCString(string, text, sizeof(text), kCFStringEncodingUTF8))
        return "(unreadable)";
    return text;
}

class FakeUnitTest : public AudioUnitHostTest
{
protected:
    void SetUp() override
    {
        AudioUnitHostTest::SetUp();
        m_cfAtStart = AudioUnitStandIn::LiveCFObjectCount();
        BusDescriptionScope::Untouched();
        AU_SetPluginInformation("Orvandel", "Brontel", 0, 0, 18, nullptr, kProductLayout);
        FakeSettings settings;
        settings.outputs = 18;
        FakeInstrument::Install(settings);
    }
    void TearDown() override
    {
        // The hosts' units let their plug-ins go before the plug-ins do.
        CloseHosts();
        FakeInstrument::Uninstall();
        AudioUnitHostTest::TearDown();
    }
    static FakeInstrument& Plugin(size_t index = 0) { return *FakeInstrument::Made().at(index); }

    BusDescriptionScope m_busDescription;
    long m_cfAtStart = 0;
};

} // namespace brontel::autest
