/*
 * Converts between a port value and an item in a list of names, where the port value is the item's
 * index counted from 0. Names, optional storage texts and assigned values sit in three parallel
 * arrays that grow and empty together, so one index fits all of them. The conversions go by
 * position and do not look at the assigned values, which are read through Val. VConvertSwitch is a
 * two-item list that replaces both conversions with its own on/off rules.
 */
#include "VDSP/VConvertEnum.h"

#include "ConvertSupport.h"
#include "VDSP/VDSPNumberText.h"

#include <cmath>

namespace VDSP {

using ConvertSupport::CopyOut;

// ---------------------------------------------------------------------------
// VConvertEnum

V_DEFINE_CLASS(VConvertEnum, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertEnum)

VConvertEnum::VConvertEnum(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass())
{
    ClearItems();
}

VConvertEnum::~VConvertEnum() = default;

void VConvertEnum::AppendItem(const char* name)
{
    // The count is taken before the item is added, so the first item gets the value 0, the second
    // 1 and so on.
    AppendItem(name, static_cast<float>(m_names.Count()));
}

// The names grow last, and theirs is the count that EnumCount and the conversions go by, so an
// item is not seen until its text and value are in place. A null name is stored as an empty one.
void VConvertEnum::AppendItem(const char* name, float value)
{
    // Names, texts and values stay in step: an item is only added whole.
    if (!m_values.Append(value))
        return;
    // A failed append takes back what was added before it; otherwise later items would find their
    // values one place off.
    if (!m_texts.Append(VString())) {
        m_values.SetCount(m_values.Count() - 1);
        return;
    }
    if (!m_names.Append(VString(name != nullptr ? name : ""))) {
        m_texts.SetCount(m_texts.Count() - 1);
        m_values.SetCount(m_values.Count() - 1);
    }
}

void VConvertEnum::ClearItems()
{
    m_names.deallocate();
    m_texts.deallocate();
    m_values.deallocate();
}

void VConvertEnum::SetItemName(int index, const char* name)
{
    // Passing an empty text also wipes any storage text the item had. SetItemNameAndText sets
    // both.
    SetItemNameAndText(index, name, "");
}

void VConvertEnum::SetItemNameAndText(int index, const char* name, const char* text)
{
    // An index outside the list is ignored; the list does not grow here.
    if (index < 0 || index >= m_names.Count())
        return;
    m_names[index] = name != nullptr ? name : "";
    m_texts[index] = text != nullptr ? text : "";
}

// Gives an empty string for a bad index, where ItemName gives null and so lets a caller tell a
// missing item from an unnamed one.
const char* VConvertEnum::GetItemName(int index) const
{
    const char* name = ItemName(index);
    return name != nullptr ? name : "";
}

const char* VConvertEnum::GetItemText(int index) const
{
    return (index >= 0 && index < m_texts.Count()) ? m_texts[index].Buffer() : "";
}

// A bad index gives 0, which looks the same as an item whose value is 0.
float VConvertEnum::Val(int index) const
{
    return (index >= 0 && index < m_values.Count()) ? m_values[index] : 0.0f;
}

const char* VConvertEnum::ItemName(int index) const
{
    return (index >= 0 && index < m_names.Count()) ? m_names[index].Buffer() : nullptr;
}

const char* VConvertEnum::GetTypeName()
{
    return "Enum";
}

const char* VConvertEnum::GetTypeDescription()
{
    return "(enumerated list)";
}

// Tries a full match, then a name contained in the text, then a number. The full match needs its
// own pass: with the items "Saw" and "Saw 2", a typed "Saw 2" would otherwise stop at "Saw". The
// numeric result is not limited to the list: "3" gives 2, and "0" gives -1, which ConvertToText
// shows as the first item.
float VConvertEnum::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    const StringFixed<64> typed = ConvertSupport::PreparedText(text, true);
    const int count = m_names.Count();
    for (int i = 0; i < count; ++i)
        if (typed.IsEqualIgnoringCase(ConvertSupport::PreparedText(m_names[i].Buffer(), true).Buffer()))
            return static_cast<float>(i);
    for (int i = 0; i < count; ++i) {
        const StringFixed<64> name = ConvertSupport::PreparedText(m_names[i].Buffer(), true);
        // An item without a name would be found in every text.
        if (!name.IsEmpty() && typed.FindSubStringIgnoringCase(name) >= 0)
            return static_cast<float>(i);
    }
    // Typed numbers count items from 1.
    return ConvertFromTextExpression(typed) - 1.0f;
}

void VConvertEnum::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    // CopyOut is given len - 1 below, so a length of 1 would leave it no room at all.
    if (out == nullptr || len <= 1)
        return;
    const int count = m_names.Count();
    if (count == 0) {
        CopyOut(out, len - 1, "-");
        return;
    }
    // Clamped first, so the index conversion is always in range (NaN reads as item 0).
    const float last = static_cast<float>(count - 1);
    float v = value;
    if (!(v > 0.0f))
        v = 0.0f;
    if (v > last)
        v = last;
    // Halves round away from zero, so 1.5 picks item 2. The check after it matters for counts
    // beyond 2^24, where the float limit may have been rounded up past the last index.
    int index = static_cast<int>(std::round(v));
    if (index > count - 1)
        index = count - 1;
    // The storage form writes the item text where there is one.
    const char* name = m_names[index].Buffer();
    if (type == kConvertExact && !m_texts[index].IsEmpty())
        name = m_texts[index].Buffer();
    // The caller may pass the item's own buffer as the target; the text is then already there.
    if (name == out)
        return;
    // One character less than other converters leave room for.
    CopyOut(out, len - 1, name);
}

float VConvertEnum::GetSnapValue(float value)
{
    return ConvertSupport::RoundHalfAway(value);
}

// Short lists use only a middle part of the travel. A range of 4 maps positions 0 to 1 onto 0.3 to
// 0.7, and at 10 the factor reaches 1, so the two branches meet.
float VConvertEnum::GetDisplayPosition(float range, float position)
{
    if (range >= 10.0f)
        return position;
    return 0.5f + range * 0.1f * (position - 0.5f);
}

float VConvertEnum::GetMouseScale(bool fine)
{
    (void)fine;
    const int n = m_names.Count() - 1;
    if (n > 9)
        return 1.0f / 300.0f;
    // Fewer than two items: drag as a two-item list does.
    const float steps = n < 1 ? 1.0f : static_cast<float>(n);
    // The fewer the items, the larger the step per movement: two items give 5/300, six items
    // 1/300.
    return (5.0f / steps) * (1.0f / 300.0f);
}

int VConvertEnum::EnumCount() const
{
    return m_names.Count();
}

// ---------------------------------------------------------------------------
// VConvertSwitch

V_DEFINE_CLASS(VConvertSwitch, VConvertEnum)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertSwitch)

VConvertSwitch::VConvertSwitch(VClass* pClass) : VConvertEnum(pClass != nullptr ? pClass : TheClass())
{
    // The order matters: off becomes item 0 and on item 1, the numbers that ConvertFromText
    // returns for these words.
    AppendItem("off");
    AppendItem("on");
}

VConvertSwitch::~VConvertSwitch() = default;

const char* VConvertSwitch::GetTypeName()
{
    return "Switch";
}

const char* VConvertSwitch::GetTypeDescription()
{
    return "(<=0.5f off,  >0.5f on)";
}

float VConvertSwitch::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    const StringFixed<64> typed = ConvertSupport::PreparedText(text, true);
    if (typed.HasPrefixIgnoringCase("ON"))
        return 1.0f;
    if (typed.HasPrefixIgnoringCase("OFF"))
        return 0.0f;
    // A typed number is the switch value itself and is not counted from 1 as in VConvertEnum, so
    // "1" means on.
    return ConvertFromTextExpression(typed);
}

void VConvertSwitch::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // The words are fixed here, so renaming the items does not change this text. NaN fails the
    // comparison and shows as off.
    CopyOut(out, len, static_cast<double>(value) >= 0.5 ? "on" : "off");
}

} // namespace VDSP
