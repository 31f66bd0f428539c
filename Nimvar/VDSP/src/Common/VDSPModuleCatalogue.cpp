/*
 * Keeps the fixed table of effect modules and turns a type number or class name into a table row,
 * a class record or a new module. FindModuleByType, ModuleClass and NewModuleForType form a chain
 * in which a null result passes through to the end, so an unknown type simply yields no module.
 * InitializeLibrary also walks the table to make and release one instance of each available class,
 * and RegisterModuleCatalogue hands the rows to VDSPNodeAdaptor. The table is constant, so lookups
 * share no changing state.
 */
#include "VDSP/VDSPModuleCatalogue.h"

#include "VDSP/Delay/VDelayStereo.h"
#include "VDSP/FX/VAudioFreeze.h"
#include "VDSP/FXAnalog/VCompressorSSLMixbusS.h"
#include "VDSP/FXAnalog/VCompressorUrei1176S.h"
#include "VDSP/FXAnalog/VEQSSLESeriesS.h"
#include "VDSP/FXAnalog/VFilterAutoS.h"
#include "VDSP/FXAnalog/VFiltersSSLChanS.h"
#include "VDSP/Filter/VFilterComb.h"
#include "VDSP/Filter/VFilterEQ2.h"
#include "VDSP/Filter/VFilterJuno106.h"
#include "VDSP/Filter/VFilterMoog4.h"
#include "VDSP/Filter/VFilterMoogProdigy.h"
#include "VDSP/Filter/VFilterMS20.h"
#include "VDSP/Filter/VFilterPhaser8.h"
#include "VDSP/Filter/VFilterSH101.h"
#include "VDSP/Filter/VFilterTB303.h"
#include "VDSP/FX/VBitCrusherS.h"
#include "VDSP/FX/VChorusS.h"
#include "VDSP/FX/VFlangerS.h"
#include "VDSP/FX/VFreqShifterS.h"
#include "VDSP/FX/VReverbS.h"
#include "VDSP/FX/VDSPTransientDesigner.h"
#include "VDSP/FX/VNoiseGateS.h"
#include "VDSP/FX/VRingModS.h"
#include "VDSP/Mixer/VAmpM.h"
#include "VDSP/Mixer/VStereoMixer.h"
#include "VDSP/Shaper/VAudioShaperS.h"
#include "VDSP/VDSPNodeAdaptor.h"

#include <cstring>

namespace VDSP {

namespace {

// Modules not built yet carry a null class record; each module family adds
// its class here as it lands.
const ModuleCatalogueEntry kCatalogue[kModuleCatalogueCount] = {
    {1, "Gain", "Gain", "VAmpM", "Orvandel/Mixer/A-Amp", 1, 1, 1, 0, &VAmpM::TheClass},
    {2, "Width", "Stereo Width", "VStereoMixer", "Orvandel/Mixer/A-VStereoMixer", 2, 2, 2, 0,
     &VStereoMixer::TheClass},
    {3, "Para EQ", "Parametric EQ", "VEQSSLESeriesS", "Orvandel/FXAnalog/A-EQSSLESeriesS", 18, 2, 2, 0, &VEQSSLESeriesS::TheClass},
    {4, "DJ EQ", "DJ EQ", "VEQSSLESeriesS", "Orvandel/FXAnalog/A-EQSSLESeriesS", 18, 2, 2, 0, &VEQSSLESeriesS::TheClass},
    {5, "Vari-EQ", "Vari-EQ", "VFilterEQ2", "Orvandel/Filter/A-EQ2", 4, 1, 1, 0, &VFilterEQ2::TheClass},
    {6, "Chan Comp", "Channel Compressor", "VCompressorUrei1176S", "Orvandel/FXAnalog/A-CompUrei1176S", 9, 2, 2, 1,
     &VCompressorUrei1176S::TheClass},
    {7, "Bus Comp", "Bus Compressor", "VCompressorSSLMixbusS", "Orvandel/FXAnalog/A-CompSSLGS", 11, 4, 2, 1, &VCompressorSSLMixbusS::TheClass},
    {8, "Gate", "Noise Gate", "VNoiseGateS", "Orvandel/FX/A-NoiseGateS", 10, 4, 2, 1, &VNoiseGateS::TheClass},
    {9, "Env Shape", "Envelope Shaper", "VDSPTransientDesigner", "Orvandel/FX/A-TransientDesigner", 6, 1, 1, 1,
     &VDSPTransientDesigner::TheClass},
    {10, "Delay", "Delay", "VDelayStereo", "Orvandel/Delay/A-DelayStereo", 8, 2, 2, 0, &VDelayStereo::TheClass},
    {11, "Flanger", "Flanger", "VFlangerS", "Orvandel/FX/A-FlangerS", 8, 2, 2, 1, &VFlangerS::TheClass},
    {12, "Chorus", "Chorus", "VChorusS", "Orvandel/FX/A-ChorusS", 4, 2, 2, 0, &VChorusS::TheClass},
    {13, "Phaser", "Phaser", "VFilterPhaser8", "Orvandel/Filter/A-Phaser8", 9, 2, 1, 0, &VFilterPhaser8::TheClass},
    {14, "Distortion", "Distortion", "VAudioShaperS", "Orvandel/Shaper/A-ShaperS", 8, 2, 2, 0, &VAudioShaperS::TheClass},
    {15, "Bit Crush", "Bit Crusher", "VBitCrusherS", "Orvandel/FX/A-BitCrusherS", 9, 2, 2, 0, &VBitCrusherS::TheClass},
    {16, "Ring Mod", "Ring Mod", "VRingModS", "Orvandel/FX/A-RingModS", 4, 2, 2, 0, &VRingModS::TheClass},
    {17, "Freq Shift", "Frequency Shifter", "VFreqShifterS", "Orvandel/FX/A-FreqShifterS", 3, 2, 2, 0, &VFreqShifterS::TheClass},
    {18, "Filter", "Filter", "VFiltersSSLChanS", "Orvandel/FXAnalog/A-FiltersSSLChanS", 5, 2, 2, 0, &VFiltersSSLChanS::TheClass},
    {19, "Mod Filter", "Modulated Filter", "VFilterAutoS", "Orvandel/FXAnalog/A-FilterAutoS", 12, 4, 2, 1, &VFilterAutoS::TheClass},
    {20, "Comb", "Comb Filter", "VFilterComb", "Orvandel/Filter/A-Comb", 6, 2, 1, 0, &VFilterComb::TheClass},
    {21, "303", "Three Oh! Three Filter", "VFilterTB303", "Orvandel/Filter/A-TB303", 7, 2, 1, 0, &VFilterTB303::TheClass},
    {22, "Hoover", "Hoover Filter", "VFilterJuno106", "Orvandel/Filter/A-Juno106", 7, 2, 1, 0, &VFilterJuno106::TheClass},
    {23, "Grandad", "Grandad Filter", "VFilterMoog4", "Orvandel/Filter/A-MGFX4", 7, 2, 1, 0, &VFilterMoog4::TheClass},
    {24, "Fatty", "Little Fatty Filter", "VFilterMS20", "Orvandel/Filter/A-MS20", 7, 2, 1, 0, &VFilterMS20::TheClass},
    {25, "Genius", "Child Genius Filter", "VFilterMoogProdigy", "Orvandel/Filter/A-Prodigy", 7, 2, 1, 0, &VFilterMoogProdigy::TheClass},
    {26, "Japan", "Japan Filter", "VFilterSH101", "Orvandel/Filter/A-SH101", 6, 2, 1, 0, &VFilterSH101::TheClass},
    {27, "Freeze", "Audio Freezer", "VAudioFreeze", "Orvandel/FX/A-AudioFreeze", 10, 1, 1, 0, &VAudioFreeze::TheClass},
    {28, "Tin Can", "Tin Can Verb", "VReverbS", "Orvandel/FX/A-ReverbS", 7, 2, 2, 0, &VReverbS::TheClass},
};

} // namespace

// Points at the first of kModuleCatalogueCount rows. No end marker follows them, so callers must
// loop by that count. The rows are static and are not the caller's to free.
const ModuleCatalogueEntry* GetModuleCatalogue()
{
    return kCatalogue;
}

const ModuleCatalogueEntry* FindModuleByType(int type)
{
    // Types start at 1 and double as positions: type 10 reads kCatalogue[9], the delay row. The
    // number stored in a row is not searched, so a row inserted or moved without keeping this
    // order would make types return the wrong module.
    if (type < 1 || type > kModuleCatalogueCount)
        return nullptr;
    return &kCatalogue[type - 1];
}

const ModuleCatalogueEntry* FindModuleByClassName(const char* className)
{
    if (className == nullptr)
        return nullptr;
    // The match is exact, including case, and the first row wins. VEQSSLESeriesS stands in rows 3
    // and 4, so its name finds type 3, "Para EQ"; the "DJ EQ" row can be reached by type but not
    // by class name.
    for (const ModuleCatalogueEntry& entry : kCatalogue)
        if (std::strcmp(entry.m_className, className) == 0)
            return &entry;
    return nullptr;
}

VClass* ModuleClass(const ModuleCatalogueEntry* entry)
{
    // Accepting a null entry lets callers pass a failed lookup straight in. A row without a class
    // function is treated the same way.
    if (entry == nullptr || entry->m_theClass == nullptr)
        return nullptr;
    // The table stores the address of each TheClass function, not its result, so a class record is
    // asked for only here and not while the table is being set up.
    return entry->m_theClass();
}

VDSPNode* NewModuleForType(int type)
{
    // Type 0 or 29, for example, finds no row, so ModuleClass returns null and the function ends
    // before creating anything.
    VClass* pClass = ModuleClass(FindModuleByType(type));
    if (pClass == nullptr)
        return nullptr;
    VObject* made = pClass->NewInstance();
    if (made == nullptr)
        return nullptr;
    // NewInstance returns a plain VObject, so the kind is checked before the static_cast below,
    // which checks nothing at run time. An object of another kind is released here because no
    // caller would ever receive it.
    if (!made->IsKindOfClass(VDSPNode::TheClass())) {
        made->Release();
        return nullptr;
    }
    // The new module goes to the caller together with its reference, which the caller gives up
    // with Release, as InitializeLibrary does with its trial instances.
    return static_cast<VDSPNode*>(made);
}

void RegisterModuleCatalogue()
{
    // Rows are registered in table order under m_registryName, not under the display names. Rows 3
    // and 4 carry the same registry name and class, so that pair is passed twice. A row without a
    // class function would pass a null class.
    for (const ModuleCatalogueEntry& entry : kCatalogue)
        VDSPNodeAdaptor::AddStaticEffectType(entry.m_registryName, ModuleClass(&entry));
}

} // namespace VDSP
