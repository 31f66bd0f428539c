// The editor's tool-tip providers on a plain control: the text each gives
// for a value, where it places the tip, the static formatters and the
// answer without a control.

#include "EditorResourcesFixture.h"

#include "editor/EditorToolTipProviders.h"

#include "VCtrl/Ctrl.h"

#include "VFoundation/VObjectRef.h"

#include <string>

namespace editortips {

using VCtrl::CToolTipProviderRequest;
using VCtrl::ICtrlToolTipProvider;

// Checks the text and placement that eight tool-tip providers give for a control's value. A bare
// control returns a settable number from FloatValue, a request wraps that control, and the
// provider writes into a string seeded beforehand, so leftovers show. The library is started
// before the test bodies run. One test goes through the provider objects, with and without a
// control; the other calls the static formatters of two providers directly.
class TipValueCtrl : public VCtrl::Ctrl
{
public:
    float FloatValue() const override { return value; }
    float value = 0.0f;
};

class EditorToolTipProviders : public editortest::EditorResourcesFixture
{
protected:
    void SetUp() override
    {
        // The base set-up copies the resources and points the support folder variable at the
        // sandbox, so it has to run before the library starts.
        EditorResourcesFixture::SetUp();
        StartLibrary();
    }
};

TEST_F(EditorToolTipProviders, GiveTheInstrumentsScalesAfterTheLabel)
{
    struct Case
    {
        ICtrlToolTipProvider* provider;
        const char* name;
        float value;
        const char* text;
    };
    // The decibel rows fit 20*log10(2*v^3): 0.5 gives 0.25, hence -12.04, and 0 has no finite
    // logarithm, hence -oo. Coarse pitch fits 24*v-12, fine pitch 200*v-100, and the pre-delay
    // 1000*v^3 msec, so 0.99 gives 970. Zero and below read Off!, while 0.004 already counts as a
    // percentage and shows as 000%.
    const Case cases[] = {
        {&ToolTipDB15Provider::ms_defaultProvider, "Level", 1.0f, "Level: 6.02dB"},
        {&ToolTipDB15Provider::ms_defaultProvider, "Level", 0.5f, "Level: -12.04dB"},
        {&ToolTipDB15Provider::ms_defaultProvider, "Level", 0.1f, "Level: -53.98dB"},
        {&ToolTipDB15Provider::ms_defaultProvider, "Level", 0.0f, "Level: -oodB"},
        {&ToolTipDB15ProviderRight::ms_defaultProvider, "Level", 1.0f, "Level: 6.02dB"},
        {&ToolTipCoarsePitchProvider::ms_defaultProvider, "Pitch", 0.75f, "Pitch :+6.00 semitones"},
        {&ToolTipCoarsePitchProvider::ms_defaultProvider, "Pitch", 0.0f, "Pitch :-12.00 semitones"},
        {&ToolTipFinePitchProvider::ms_defaultProvider, "Fine", 0.5f, "Fine :+00 cents"},
        {&ToolTipFinePitchProvider::ms_defaultProvider, "Fine", 0.0f, "Fine :-100 cents"},
        {&ToolTipFinePitchProvider::ms_defaultProvider, "Fine", 1.0f, "Fine :+100 cents"},
        {&ToolTipOffPercentageProvider::ms_defaultProvider, "Mix", 0.0f, "Mix: Off!"},
        {&ToolTipOffPercentageProvider::ms_defaultProvider, "Mix", -0.5f, "Mix: Off!"},
        {&ToolTipOffPercentageProvider::ms_defaultProvider, "Mix", 0.004f, "Mix: 000%"},
        {&ToolTipOffPercentageProvider::ms_defaultProvider, "Mix", 0.5f, "Mix: 050%"},
        {&ToolTipPreDelayProvider::ms_defaultProvider, "Pre", 0.5f, "Pre : 125 msec"},
        {&ToolTipPreDelayProvider::ms_defaultProvider, "Pre", 1.0f, "Pre :1 sec"},
        {&ToolTipPreDelayProvider::ms_defaultProvider, "Pre", 0.99f, "Pre : 970 msec"},
        {&ToolTipFilterTypeProvider::ms_defaultProvider, "Type", 0.25f, "Type: LP:050% BP:070% HP:000%"},
        {&ToolTipFilterTypeProvider::ms_defaultProvider, "Type", 0.5f, "Type: LP:000% BP:100% HP:000%"},
        // The stretch forms no text: what it is given stays.
        {&ToolTipTimestretchProvider::ms_defaultProvider, "Stretch", 0.3f, "given"},
    };
    for (const Case& c : cases) {
        VObjectRef<TipValueCtrl> control(new TipValueCtrl(), true);
        control->SetDisplayName(c.name);
        control->value = c.value;
        CToolTipProviderRequest request(control.Get(), SPoint(), 0, 0);
        // The seed tells a provider that replaces the text from one that leaves it: the stretch
        // row expects the seed itself back.
        VString text("given");
        SRect placement;
        c.provider->GetToolTipText(request, text, placement);
        EXPECT_STREQ(c.text, text.Buffer()) << c.name << " at " << c.value;
        // The rectangle must come back as it went in; the side the tip goes to is answered by
        // GetToolTipPosition instead.
        EXPECT_EQ(SRect(), placement) << c.name;
    }

    EXPECT_EQ(ICtrlToolTipProvider::eBelowCentred, ToolTipDB15Provider::ms_defaultProvider.GetToolTipPosition());
    EXPECT_EQ(ICtrlToolTipProvider::eRightMiddle, ToolTipDB15ProviderRight::ms_defaultProvider.GetToolTipPosition());
    ICtrlToolTipProvider* all[] = {
        &ToolTipDB15Provider::ms_defaultProvider,          &ToolTipDB15ProviderRight::ms_defaultProvider,
        &ToolTipFilterTypeProvider::ms_defaultProvider,    &ToolTipCoarsePitchProvider::ms_defaultProvider,
        &ToolTipFinePitchProvider::ms_defaultProvider,     &ToolTipOffPercentageProvider::ms_defaultProvider,
        &ToolTipPreDelayProvider::ms_defaultProvider,      &ToolTipTimestretchProvider::ms_defaultProvider,
    };
    // With a null control the text must be emptied, not kept. That holds for the stretch provider
    // too, although it leaves the string alone when there is a control.
    CToolTipProviderRequest none(nullptr, SPoint(), 0, 0);
    for (ICtrlToolTipProvider* provider : all) {
        VString text("old");
        SRect placement;
        provider->GetToolTipText(none, text, placement);
        EXPECT_EQ(0u, text.Length());
        // The right-hand decibel provider is the exception, checked above as eRightMiddle.
        if (provider != &ToolTipDB15ProviderRight::ms_defaultProvider) {
            EXPECT_EQ(ICtrlToolTipProvider::eBelowCentred, provider->GetToolTipPosition());
        }
    }
}

TEST_F(EditorToolTipProviders, StaticFormattersTakeAnEmptyPrefix)
{
    VString text;
    ToolTipDB15Provider::GetToolTipText(VString(""), 0.5f, text);
    EXPECT_STREQ("-12.04dB", text.Buffer());
    // The same string is passed again without clearing, so the formatter has to overwrite the
    // earlier -12.04dB rather than append to it.
    ToolTipDB15Provider::GetToolTipText(VString(""), 0.0f, text);
    EXPECT_STREQ("-oodB", text.Buffer());

    // The short forms leave out the shares that are zero.
    struct Short
    {
        float value;
        const char* text;
    };
    // A lone share keeps its two-letter name, while two shares shrink to one letter each; they
    // need not add up to 100, as 0.25 shows. A value below the range, -1, reads like 0.
    const Short shorts[] = {
        {0.0f, "LP:100%"}, {0.25f, "L:50% B:70%"}, {0.5f, "BP:100%"}, {0.75f, "B:70% H:50%"},
        {1.0f, "HP:100%"}, {-1.0f, "LP:100%"},
    };
    for (const Short& s : shorts) {
        ToolTipFilterTypeProvider::GetToolTipText(VString(""), s.value, text, true);
        EXPECT_STREQ(s.text, text.Buffer()) << s.value;
    }
    // The long form for the same 0.25 keeps the zero share and pads to three digits.
    ToolTipFilterTypeProvider::GetToolTipText(VString(""), 0.25f, text, false);
    EXPECT_STREQ("LP:050% BP:070% HP:000%", text.Buffer());
}

} // namespace editortips
