// The skin forms of slider, fader, pan-slider, meter, plot and scroll-view
// styles (defaults read for absent keys, nothing of their own written for
// default values, the dictionary form), the class records skins name, and a
// skin with all these controls that reads, writes and reads back the same.

#include "CtrlTestSupport.h"
#include "StyleXmlSupport.h"

#include "VCtrl/CtrlMeter.h"
#include "VCtrl/CtrlPanSlider.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlPlot.h"
#include "VCtrl/CtrlScrollView.h"
#include "VCtrl/CtrlSlider.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VXMLFile.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace slidermeterskintest {

using namespace ctrltest;

// The whole file goes through the stream buffer, line ends included, so two saved skins can be
// compared exactly. A file that cannot be opened gives an empty string, which makes the searches
// for expected text fail.
std::string SkinFileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SliderMeterSkins : public CtrlSuite
{
};

TEST_F(SliderMeterSkins, TheLibraryRegistersTheClassesInOrderWithTheirParents)
{
    // Each row gives a class name as a skin would write it and the name of its direct parent, not
    // of a more distant base.
    const struct
    {
        const char* name;
        const char* parent;
    } classes[] = {
        {"CtrlSlider", "Ctrl"},
        {"CtrlSliderStyle", "CtrlStyle"},
        {"CtrlFader", "CtrlSlider"},
        {"CtrlFaderStyle", "CtrlSliderStyle"},
        {"CtrlFaderAlpha", "CtrlFader"},
        {"CtrlLevelStrip", "CtrlSlider"},
        {"CtrlMeter", "Ctrl"},
        {"CtrlMeterStyle", "CtrlStyle"},
        {"CtrlPanSlider", "CtrlFader"},
        {"CtrlPanSliderStyle", "CtrlFaderStyle"},
        {"CtrlPlot", "CtrlPanel"},
        {"CtrlPlotStyle", "CtrlPanelStyle"},
        {"CtrlScrollView", "CtrlPanel"},
        {"CtrlScrollViewStyle", "CtrlPanelStyle"},
        {"CtrlScrollViewSlider", "CtrlSlider"},
        {"CtrlAutoScrollView", "CtrlScrollView"},
    };
    for (const auto& c : classes) {
        const VClass* record = VClass::ClassForClassName(c.name);
        ASSERT_NE(nullptr, record) << c.name;
        EXPECT_STREQ(c.parent, record->Parent()->Name()) << c.name;
        EXPECT_EQ(1, record->Version()) << c.name;
        VObjectRef<VObject> made(const_cast<VClass*>(record)->NewInstance(), true);
        ASSERT_NE(nullptr, made.Get()) << c.name;
        // A class whose New or constructor passed on its parent's record would still make an
        // object, but would fail here.
        EXPECT_EQ(record, made->Class()) << c.name;
    }
    VObjectRef<VObject> slider(VClass::ClassForClassName("CtrlSlider")->NewInstance(), true);
    // A slider made by name has no style until one is given, while a plot starts with the shared
    // default plot style, compared here by pointer.
    EXPECT_EQ(nullptr, static_cast<Ctrl*>(slider.Get())->GetStyle());
    VObjectRef<VObject> plot(VClass::ClassForClassName("CtrlPlot")->NewInstance(), true);
    EXPECT_EQ(CtrlPlotStyle::DefaultPlotStyle(), static_cast<Ctrl*>(plot.Get())->GetStyle());
    VObjectRef<VObject> sliderStyle(VClass::ClassForClassName("CtrlSliderStyle")->NewInstance(), true);
    // The fader style does not simply add to its parent's flags: 96 is 64 + 32 and 40 is 32 + 8,
    // so one bit of the slider style is missing from it.
    EXPECT_EQ(96u, static_cast<CtrlStyle*>(sliderStyle.Get())->GetFlags());
    VObjectRef<VObject> faderStyle(VClass::ClassForClassName("CtrlFaderStyle")->NewInstance(), true);
    EXPECT_EQ(40u, static_cast<CtrlStyle*>(faderStyle.Get())->GetFlags());
}

TEST_F(SliderMeterSkins, AbsentKeysReadDefaultsAndDefaultStylesWriteNoKeysOfTheirOwn)
{
    // The class name serves twice, as the element name in the XML that is read and as the trace
    // label. The function next to it makes a new style per row, so no row sees what another one
    // read.
    const std::vector<std::pair<std::string, std::function<CtrlStyle*()>>> styles = {
        {"CtrlSliderStyle", [] { return CtrlSliderStyle::New(); }},
        {"CtrlFaderStyle", [] { return CtrlFaderStyle::New(); }},
        {"CtrlPanSliderStyle", [] { return CtrlPanSliderStyle::New(); }},
        {"CtrlMeterStyle", [] { return CtrlMeterStyle::New(); }},
        {"CtrlPlotStyle", [] { return CtrlPlotStyle::New(); }},
        {"CtrlScrollViewStyle", [] { return CtrlScrollViewStyle::New(); }},
    };
    // These are searched as plain pieces of text, so a short entry such as "col" covers a whole
    // family of attributes, and "RangeText" matches the left and the right one. The equals sign
    // after "min" and "max" limits those two to the end of an attribute name.
    const char* ownKeys[] = {"col", "im", "opt", "snapSteps", "fineScale", "incDecButtonMode", "faderHeadSize",
                             "pivot", "angle", "radius", "min=", "max=", "units", "RangeText", "unitMarkings",
                             "lineWidth", "plotRectInset", "always"};
    for (const auto& entry : styles) {
        SCOPED_TRACE(entry.first);
        VObjectRef<CtrlStyle> style(entry.second(), true);
        // The element carries a name and no other attribute, so the read has to supply a default
        // for the rest, and the write then has to recognise those values as defaults and leave
        // them out.
        ReadStyle(*style, ("<root><" + entry.first + " name=\"s\"/></root>").c_str());
        const std::string written = WriteStyle(*style);
        for (const char* key : ownKeys)
            EXPECT_EQ(std::string::npos, written.find(key)) << key << " in " << written;
    }

    auto pan = Make<CtrlPanSliderStyle>();
    EXPECT_EQ(0, pan->m_colLeft.iAlpha()) << "built in code: all-zero colours";
    // Reading an element without colour keys is not a no-op: it replaces the zero colours with
    // blue on the left and red on the right, and sets the head size to 10.
    ReadStyle(*pan, "<root><CtrlPanSliderStyle name=\"p\"/></root>");
    EXPECT_EQ(255, pan->m_colLeft.iBlue());
    EXPECT_EQ(255, pan->m_colRight.iRed());
    EXPECT_EQ(10, pan->m_liFaderHeadSize);

    // What differs is written and read back the same, in both forms.
    auto slider = Make<CtrlSliderStyle>(SColour(0, 0, 0, 255), SColour(0, 0, 0, 255), 0u, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    ReadStyle(*slider, "<root><CtrlSliderStyle name=\"x\" incDecButtonMode=\"Split\" snapSteps=\"4\" "
                              "fineScale=\"0.25\" optNoClickOutsideKnobPage=\"true\"/></root>");
    EXPECT_EQ(2, slider->m_liIncDecButtonMode);
    EXPECT_TRUE(slider->HasFlag(CtrlSliderStyle::kOptNoClickOutsideKnobPage));
    const std::string written = WriteStyle(*slider);
    // The skin said "Split" with a capital. Reading ignores case and writing uses the lower-case
    // word, so the first written text already has its final form.
    EXPECT_NE(std::string::npos, written.find("incDecButtonMode=\"split\"")) << written;
    // The copy comes from New and not from the constructor call above, so equal text shows that
    // the written attributes are enough to rebuild the style.
    auto copy = CtrlSliderStyle::New();
    ReadStyle(*copy, written.c_str());
    EXPECT_EQ(written, WriteStyle(*copy));
    // This copy is held by a plain pointer, so its reference is given back by hand. The checks
    // before it are EXPECTs, which do not leave the function early.
    copy->Release();
    VObjectRef<VDictionary> dictionary(slider->GetStyleAsDictionary(), true);
    VObjectRef<CtrlSliderStyle> fromDictionary(CtrlSliderStyle::New(), true);
    fromDictionary->SetStyleFromDictionary(dictionary.Get());
    // Comparing the XML text checks the dictionary form in one step: a written attribute that the
    // dictionary lost would show as a difference.
    EXPECT_EQ(written, WriteStyle(*fromDictionary));

    auto meter = Make<CtrlMeterStyle>(nullptr, nullptr, SColour(0, 0, 0, 255), CtrlMeterStyle::kUnitMarkings,
                                      SColour(255, 255, 255, 255), SColour(0, 0, 0, 255));
    // A start angle, a unit and a unit colour are set in code, so the dictionary has to carry a
    // number, a string and a colour for the two texts to match.
    meter->m_fAngleStart = 170.0f;
    meter->m_units = "VU";
    meter->m_colUnits = SColour(10, 20, 30, 255);
    VObjectRef<VDictionary> meterDictionary(meter->GetStyleAsDictionary(), true);
    VObjectRef<CtrlMeterStyle> meterCopy(CtrlMeterStyle::New(), true);
    meterCopy->SetStyleFromDictionary(meterDictionary.Get());
    EXPECT_EQ(WriteStyle(*meter), WriteStyle(*meterCopy));
}

// A folder of its own with the skin and the images it names.
class SliderSkinFolder
{
public:
    SliderSkinFolder()
    {
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/slidermeterskin-XXXXXX";
        m_path = mkdtemp(pattern);
        std::filesystem::copy_file(std::string(VCONTROLS_TEST_SKINS) + "/sliders-meters.skin",
                                   File("sliders-meters.skin"));
        for (const char* image : {"sliderknob20x10.png", "sliderknobon20x10.png", "sliderstrip200x20.png",
                                  "sliderstriplit200x20.png", "sliderstrip20x200.png", "faderhead20x10.png",
                                  "levelstrip8x100.png", "levelstriplit8x100.png", "meter120x80.png"})
            std::filesystem::copy_file(std::string(VCONTROLS_TEST_IMAGES) + "/" + image, File(image));
    }
    // Everything goes with the folder, including the skins that the test saves into it.
    ~SliderSkinFolder() { std::filesystem::remove_all(m_path); }
    std::string File(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

TEST_F(SliderMeterSkins, ASkinOfSlidersMetersPlotsAndAScrollViewRoundTrips)
{
    SliderSkinFolder folder;
    // The default plot style is made first and the registered styles are cleared after it. The
    // second load starts in the same way, with the default already made and the styles cleared.
    CtrlPlotStyle::DefaultPlotStyle();
    CtrlStyle::ClearAllStyles();

    auto first = Make<CtrlPanel>();
    // The last flag is true, so the skin's page element becomes a child of this panel, and the
    // controls are looked up below that child.
    ASSERT_TRUE(first->InitializeSkinFromXMLDefinitionFileNamed(VString(folder.File("sliders-meters.skin").c_str()),
                                                                false, false, true));
    Ctrl* page = first->GetChildWithName("page", false);
    ASSERT_NE(nullptr, page);

    auto* flat = static_cast<CtrlSlider*>(page->GetChildWithName("flat", false));
    // The cast comes before the class is known. The assertion therefore tests for null and for the
    // class, and ends the test before any slider member is used on a wrong object. The other
    // controls follow the same pattern.
    ASSERT_TRUE(flat != nullptr && flat->IsKindOfClass(CtrlSlider::TheClass()));
    ASSERT_NE(nullptr, flat->GetSliderStyle());
    EXPECT_EQ(2, flat->GetSliderStyle()->m_liIncDecButtonMode);
    EXPECT_EQ(5, flat->GetSliderStyle()->m_liSnapSteps);
    auto* fader = static_cast<CtrlFader*>(page->GetChildWithName("fader", false));
    ASSERT_TRUE(fader != nullptr && fader->IsKindOfClass(CtrlFader::TheClass()));
    EXPECT_EQ(20, fader->GetFaderStyle()->m_liFaderHeadSize);
    EXPECT_NE(nullptr, fader->GetFaderStyle()->m_pImKnobOff);
    auto* pan = static_cast<CtrlPanSlider*>(page->GetChildWithName("pan", false));
    ASSERT_TRUE(pan != nullptr && pan->IsKindOfClass(CtrlPanSlider::TheClass()));
    auto* panStyle = static_cast<CtrlPanSliderStyle*>(pan->GetStyle());
    EXPECT_EQ(128, panStyle->m_colLeft.iGreen());
    EXPECT_EQ(128, panStyle->m_colRight.iGreen());
    auto* meter = static_cast<CtrlMeter*>(page->GetChildWithName("DasMeter", false));
    ASSERT_TRUE(meter != nullptr && meter->IsKindOfClass(CtrlMeter::TheClass()));
    ASSERT_NE(nullptr, meter->GetMeterStyle());
    EXPECT_TRUE(meter->GetMeterStyle()->HasFlag(CtrlMeterStyle::kUnitMarkings));
    EXPECT_FLOAT_EQ(-20.0f, meter->GetMin());
    EXPECT_STREQ("+3", meter->GetMeterStyle()->m_rightRangeText.Buffer());
    auto* plot = static_cast<CtrlPlot*>(page->GetChildWithName("response", false));
    ASSERT_TRUE(plot != nullptr && plot->IsKindOfClass(CtrlPlot::TheClass()));
    EXPECT_EQ(4, static_cast<CtrlPlotStyle*>(plot->GetStyle())->m_liPlotRectInset);
    auto* scroller = static_cast<CtrlScrollView*>(page->GetChildWithName("scroller", false));
    ASSERT_TRUE(scroller != nullptr && scroller->IsKindOfClass(CtrlScrollView::TheClass()));
    auto* svStyle = static_cast<CtrlScrollViewStyle*>(scroller->GetStyle());
    // The skin's scroll-view style gives a nested style for the vertical bar and none for the
    // horizontal one, which stays null.
    ASSERT_NE(nullptr, svStyle->m_vSliderStyle);
    EXPECT_EQ(nullptr, svStyle->m_hSliderStyle);
    EXPECT_TRUE(svStyle->m_vSliderStyle->HasFlag(CtrlSliderStyle::kOptIsScrollbar));

    // Saving next to the images lets their bare names resolve again when this skin is loaded.
    const std::string saved = folder.File("saved.skin");
    ASSERT_TRUE(first->SaveSkinToXMLDefinitionFileNamed(VString(saved.c_str())));
    const std::string once = SkinFileText(saved);
    EXPECT_NE(std::string::npos, once.find("incDecButtonMode=\"split\"")) << once;
    EXPECT_NE(std::string::npos, once.find("colLeft=")) << once;
    EXPECT_NE(std::string::npos, once.find("units=\"dB\"")) << once;
    EXPECT_EQ(std::string::npos, once.find("ScrollView - vslider")) << "the bars are the view's own";
    EXPECT_EQ(std::string::npos, once.find("name=\"v\"")) << "the step buttons are the slider's own";
    EXPECT_EQ(std::string::npos, once.find("noDefaultDrawing")) << "the port's style is the view's own";
    EXPECT_EQ(std::string::npos, once.find("VSliderStyle")) << "nested bar styles are read, never written";

    // Without this the second load could find the first load's styles by name, and mistakes in the
    // saved style elements would go unnoticed.
    CtrlStyle::ClearAllStyles();
    auto second = Make<CtrlPanel>();
    ASSERT_TRUE(second->InitializeSkinFromXMLDefinitionFileNamed(VString(saved.c_str()), false, false, true));
    const std::string again = folder.File("again.skin");
    ASSERT_TRUE(second->SaveSkinToXMLDefinitionFileNamed(VString(again.c_str())));
    // The saved text is compared with the text saved from its own reload, not with the skin in the
    // test folder. Parts that are read but not written, such as the nested bar styles, are absent
    // from both and so do not disturb the comparison.
    EXPECT_EQ(once, SkinFileText(again));
}

} // namespace slidermeterskintest
