#pragma once
// A status lamp: an off look, an on look, or a cross-fade between them,
// driven by one level from 0 to 1. StartAnimation lights it; with the
// style's "optAnimate" it fades out by itself on the root's animation
// ticks, so repeated starts make it flash. The looks are a pair of images
// or a pair of colours.

#include "VCtrl/Ctrl.h"

#include "VFoundation/VColour.h"

#include <cstdint>

class VImage;

namespace VCtrl {

struct ClassString;

class CtrlIndicatorStyle : public CtrlStyle
{
    V_DECLARE_CLASS(CtrlIndicatorStyle)
public:
    enum eIndicatorStyleFlags : uint32_t {
        kOptAnimate = 8,
    };

    // The skins' form: animated, no images.
    static CtrlIndicatorStyle* New() { return new CtrlIndicatorStyle(kOptAnimate, nullptr, nullptr); }
    // The images (may be null) are retained.
    CtrlIndicatorStyle(uint32_t flags, VImage* imOff, VImage* imOn, VClass* pClass = nullptr);
    ~CtrlIndicatorStyle() override;

    void SerializeAsXML(VXMLFile& file) override;
    VDictionary* GetStyleAsDictionary() override;
    void SetStyleFromDictionary(const VDictionary* dictionary) override;
    const VString& GetStringForFlag(uint32_t bit) override;
    // "optAnimate" is on unless a skin turns it off.
    bool GetDefaultForFlag(uint32_t bit) override;

    void SetImOff(VImage* image);
    void SetImOn(VImage* image);
    VImage* GetImOff() const { return m_pImOff; }
    VImage* GetImOn() const { return m_pImOn; }

    SColour m_colOff{128, 128, 128, 255};
    SColour m_colOn{255, 0, 0, 255};

private:
    static const ClassString* Tags(size_t& count);

    VImage* m_pImOff = nullptr;
    VImage* m_pImOn = nullptr;

    static VString* ms_sColOffTag;
    static VString* ms_sColOnTag;
    static VString* ms_sImOffTag;
    static VString* ms_sImOnTag;
    static VString* ms_sOptAnimateTag;
};

class CtrlIndicator : public Ctrl
{
    V_DECLARE_CLASS(CtrlIndicator)
public:
    // pClass null means CtrlIndicator's own record. Asks for animation.
    explicit CtrlIndicator(CtrlIndicatorStyle* style = nullptr, VClass* pClass = nullptr);
    ~CtrlIndicator() override;
    static CtrlIndicator* New() { return new CtrlIndicator(); }

    // Consumed only when there is a listener to tell.
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    // Redraws a changed level and lets it decay; nothing while invisible.
    bool OnAnimate(VNotification* notification) override;
    using Ctrl::Draw;
    // The children first, the lamp over them.
    void Draw(IGraphicsContext& context) override;

    // Lights the lamp; a lit lamp is neither restarted nor redrawn.
    void StartAnimation();
    void StopAnimation();
    // The blend of the off and on colours at the level (alpha always 255).
    const SColour& GetCurrentColour();
    float GetLevel() const { return m_fLevel; }
    // The style as an indicator style, or null.
    CtrlIndicatorStyle* GetIndicatorStyle() const;

private:
    float m_fShownLevel = 0.0f;
    float m_fLevel = 0.0f;
    float m_fDecayStep = 0.25f;
    SColour m_currentColour{0, 0, 0, 255};
};

} // namespace VCtrl
