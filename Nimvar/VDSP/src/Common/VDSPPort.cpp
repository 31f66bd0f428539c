/*
 * Implements the ports of a node and the way a control input keeps its value. Audio, event and
 * control-output ports add little more than the type they report. VDSPPortControlIn holds a value
 * together with its position between m_min and m_max, a range that may also run downwards, and
 * leaves texts, items and snapping to a converter. Setting the value derives the position and the
 * other way round, so the range must be in place before either is set. VDSPPortControlInProxy
 * hands its calls to a target port, or to a shared null port when it has none.
 */
#include "VDSP/VDSPPort.h"

#include "VDSP/VConvertNumeric.h"
#include "VDSP/VDSPPortArray.h"
#include "VFoundation/VXMLFile.h"

#include <cmath>

namespace VDSP {

namespace {

// Relaxed order makes each load and store atomic by itself but orders nothing around it, so a
// value read this way says nothing about other data written at the same time.
constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

// The smallest distance SetMin and SetMax keep between the range ends.
constexpr float kMinRangeWidth = 1e-8f;

// A position from the double quotient: below 0 and NaN give 0, above 1 gives 1.
double ClampPosition(double position)
{
    // The negated test is what catches NaN: every ordered comparison with NaN is false, so a plain
    // test for below 0 would let it through.
    if (!(position >= 0.0))
        return 0.0;
    return position > 1.0 ? 1.0 : position;
}

float ClampPosition(float position)
{
    // Written the same way as the double form, so NaN gives 0 here too.
    if (!(position >= 0.0f))
        return 0.0f;
    return position > 1.0f ? 1.0f : position;
}

} // namespace

// ---------------------------------------------------------------------------
// VDSPPortID

V_DEFINE_CLASS(VDSPPortID, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDSPPortID)

VDSPPortID::VDSPPortID() : VObject(TheClass()), m_type(kPortNone), m_index(-1) {}

VDSPPortID::VDSPPortID(int32_t type, int32_t index) : VObject(TheClass()), m_type(type), m_index(index) {}

VDSPPortID::VDSPPortID(const VDSPPortID& other) : VObject(other), m_type(other.m_type), m_index(other.m_index) {}

VDSPPortID::~VDSPPortID() = default;

VDSPPortID& VDSPPortID::operator=(const VDSPPortID& other)
{
    // Self-assignment needs no test, as copying the two numbers onto themselves changes nothing.
    m_type = other.m_type;
    m_index = other.m_index;
    return *this;
}

VDSPPortID* VDSPPortID::Copy() const
{
    return new VDSPPortID(m_type, m_index);
}

void VDSPPortID::SerializeAsXML(VXMLFile& file)
{
    if (file.IsSaving()) {
        file.WriteAttribute("type", static_cast<int>(m_type));
        file.WriteAttribute("index", static_cast<int>(m_index));
        return;
    }
    if (!file.IsLoading())
        return;
    int value = 0;
    if (file.ReadAttribute("type", value))
        m_type = value;
    // The second name is tried only when index is missing. Saving writes index, so id matters just
    // for documents that carry that name instead. With neither present the old index stays.
    if (file.ReadAttribute("index", value) || file.ReadAttribute("id", value))
        m_index = value;
}

// ---------------------------------------------------------------------------
// VDSPPort

V_DEFINE_CLASS(VDSPPort, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDSPPort)

VDSPPort::VDSPPort(VClass* pClass)
    : VObject(pClass != nullptr ? pClass : TheClass()), m_parent(nullptr), m_isConnected(false),
      m_hasEditableName(false)
{
}

VDSPPort::VDSPPort(const char* name, bool editableName, VClass* pClass)
    : VObject(pClass != nullptr ? pClass : TheClass()), m_name(name), m_parent(nullptr), m_isConnected(false),
      m_hasEditableName(editableName)
{
}

VDSPPort::~VDSPPort() = default;

VDSPPort& VDSPPort::operator=(const VDSPPort& other)
{
    if (this == &other)
        return *this;
    VObject::operator=(other);
    m_name = other.m_name;
    m_portID = other.m_portID;
    // The assigned port belongs to no array until SetParent is called, even if it had a parent
    // before, and IsPoly is false until then. The connected and editable-name flags are not copied
    // here; VDSPPortControlIn copies the latter itself.
    m_parent = nullptr;
    return *this;
}

VDSPPort* VDSPPort::Copy() const
{
    // Made from the object's own class record, so the copy has the same runtime class. The
    // assignment below is VDSPPort's, however, and a subclass with fields of its own needs its own
    // Copy, as VDSPPortControlIn has.
    VObject* made = Class()->NewInstance();
    if (made == nullptr)
        return nullptr;
    VDSPPort* copy = static_cast<VDSPPort*>(made);
    *copy = *this;
    return copy;
}

void VDSPPort::SerializeAsXML(VXMLFile& file)
{
    // Only the name goes through the document; port ID, parent and flags do not.
    if (file.IsSaving())
        file.WriteAttribute("name", m_name);
    else if (file.IsLoading())
        file.ReadAttribute("name", m_name);
}

void VDSPPort::SetName(const char* name)
{
    m_name = name;
}

const char* VDSPPort::Name() const
{
    // This is the buffer inside m_name, so do not hold the pointer across a SetName.
    return m_name.Buffer();
}

int VDSPPort::Type() const
{
    return m_portID.m_type;
}

void VDSPPort::SetPortID(const VDSPPortID& id)
{
    m_portID = id;
}

VDSPPortID VDSPPort::GetPortID() const
{
    return m_portID;
}

bool VDSPPort::IsA(int kind) const
{
    // Compares with the port ID, not with Type(). Until SetPortID has run the ID holds kPortNone,
    // even in a subclass whose Type() already reports its own kind.
    return kind == m_portID.m_type;
}

bool VDSPPort::IsPoly() const
{
    // A port outside any array belongs to no voice at all.
    return m_parent != nullptr && m_parent->IsPoly(m_portID);
}

void VDSPPort::SetParent(VDSPPortArray* parent)
{
    m_parent = parent;
}

VDSPPortArray* VDSPPort::GetParent() const
{
    return m_parent;
}

bool VDSPPort::GetIsConnected() const
{
    return m_isConnected;
}

void VDSPPort::SetIsConnected(bool connected)
{
    m_isConnected = connected;
}

bool VDSPPort::GetHasEditableName() const
{
    return m_hasEditableName;
}

// ---------------------------------------------------------------------------
// Audio, event and control-output ports

V_DEFINE_CLASS(VDSPPortAudioIn, VDSPPort)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDSPPortAudioIn)

VDSPPortAudioIn::VDSPPortAudioIn(VClass* pClass) : VDSPPort(pClass != nullptr ? pClass : TheClass()) {}
VDSPPortAudioIn::VDSPPortAudioIn(const char* name, bool editableName) : VDSPPort(name, editableName, TheClass()) {}
VDSPPortAudioIn::~VDSPPortAudioIn() = default;

int VDSPPortAudioIn::Type() const
{
    // Fixed by the class, so the answer does not depend on an ID having been set. The other port
    // kinds below do the same.
    return kPortAudioIn;
}

V_DEFINE_CLASS(VDSPPortAudioOut, VDSPPort)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDSPPortAudioOut)

VDSPPortAudioOut::VDSPPortAudioOut(VClass* pClass) : VDSPPort(pClass != nullptr ? pClass : TheClass()) {}
VDSPPortAudioOut::VDSPPortAudioOut(const char* name, bool editableName) : VDSPPort(name, editableName, TheClass())
{
}
VDSPPortAudioOut::~VDSPPortAudioOut() = default;

int VDSPPortAudioOut::Type() const
{
    return kPortAudioOut;
}

V_DEFINE_CLASS(VDSPPortEventIn, VDSPPort)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDSPPortEventIn)

VDSPPortEventIn::VDSPPortEventIn(VClass* pClass) : VDSPPort(pClass != nullptr ? pClass : TheClass()) {}
VDSPPortEventIn::~VDSPPortEventIn() = default;

int VDSPPortEventIn::Type() const
{
    return kPortEventIn;
}

V_DEFINE_CLASS(VDSPPortEventOut, VDSPPort)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDSPPortEventOut)

VDSPPortEventOut::VDSPPortEventOut(VClass* pClass) : VDSPPort(pClass != nullptr ? pClass : TheClass()) {}
VDSPPortEventOut::~VDSPPortEventOut() = default;

int VDSPPortEventOut::Type() const
{
    return kPortEventOut;
}

V_DEFINE_CLASS(VDSPPortControlOut, VDSPPort)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDSPPortControlOut)

VDSPPortControlOut::VDSPPortControlOut(VClass* pClass) : VDSPPort(pClass != nullptr ? pClass : TheClass()) {}
VDSPPortControlOut::VDSPPortControlOut(const char* name, bool editableName)
    : VDSPPort(name, editableName, TheClass())
{
}
VDSPPortControlOut::~VDSPPortControlOut() = default;

int VDSPPortControlOut::Type() const
{
    return kPortControlOut;
}

// ---------------------------------------------------------------------------
// VDSPPortControlIn

V_DEFINE_CLASS(VDSPPortControlIn, VDSPPort)

VDSPPortConvert* VDSPPortControlIn::sc_double = nullptr;
// Takes the place of a missing mode source, so m_modePtr is never null and GetMode can load from
// it without a test.
const PortValue VDSPPortControlIn::s_zero{0.0f};

void VDSPPortControlIn::InitializeClass()
{
    // One default converter is shared by the ports that are given none; the null test keeps it on
    // a repeated call.
    if (sc_double == nullptr)
        sc_double = new VConvertFloat();
}

void VDSPPortControlIn::UninitializeClass()
{
    if (sc_double != nullptr) {
        sc_double->Release();
        sc_double = nullptr;
    }
}

VDSPPortControlIn::VDSPPortControlIn(const char* name, const char* defaultText, const char* minText,
                                     const char* maxText, VDSPPortConvert* convert, const PortValue* modePtr,
                                     bool editableName)
    : VDSPPort(name, editableName, TheClass()), m_convert(nullptr), m_modePtr(&s_zero), m_value(0.0f),
      m_value01(0.0), m_min(0.0), m_max(1.0)
{
    // Chosen before Set would do it, because the three texts below already need a converter.
    if (convert == nullptr)
        convert = GetDefaultConvert();
    // Read from the argument, since m_modePtr still points at s_zero until Set runs. The texts are
    // converted once with this mode; a later change of mode does not convert them again.
    const float mode = modePtr != nullptr ? modePtr->load(kRelaxed) : 0.0f;
    const float defaultValue = convert->ConvertFromText(defaultText, mode, VDSPPortConvert::kConvertNormal);
    const float minValue = convert->ConvertFromText(minText, mode, VDSPPortConvert::kConvertNormal);
    const float maxValue = convert->ConvertFromText(maxText, mode, VDSPPortConvert::kConvertNormal);
    Set(name, defaultValue, minValue, maxValue, convert, modePtr, editableName);
}

VDSPPortControlIn::VDSPPortControlIn(const char* name, float defaultValue, float minValue, float maxValue,
                                     VDSPPortConvert* convert, const PortValue* modePtr, bool editableName)
    : VDSPPort(name, editableName, TheClass()), m_convert(nullptr), m_modePtr(&s_zero), m_value(0.0f),
      m_value01(0.0), m_min(0.0), m_max(1.0)
{
    Set(name, defaultValue, minValue, maxValue, convert, modePtr, editableName);
}

VDSPPortControlIn::VDSPPortControlIn(const char* name, int item, VDSPPortConvert* convert, const PortValue* modePtr,
                                     bool editableName)
    : VDSPPort(name, editableName, TheClass()), m_convert(nullptr), m_modePtr(&s_zero), m_value(0.0f),
      m_value01(0.0), m_min(0.0), m_max(1.0)
{
    Set(name, item, convert, modePtr, editableName);
}

VDSPPortControlIn::VDSPPortControlIn(const char* name, VClass* pClass)
    : VDSPPort(name, false, pClass != nullptr ? pClass : TheClass()), m_convert(nullptr), m_modePtr(&s_zero),
      m_value(0.0f), m_value01(0.0), m_min(0.0), m_max(1.0)
{
    // A subclass's record may be made before this class's, whose set-up
    // makes the default converter.
    TheClass();
    Set(name, 0.0f, 0.0f, 1.0f, GetDefaultConvert(), nullptr, false);
}

VDSPPortControlIn::~VDSPPortControlIn() = default;

VDSPPortControlIn& VDSPPortControlIn::operator=(const VDSPPortControlIn& other)
{
    if (this == &other)
        return *this;
    VDSPPort::operator=(other);
    // Through single precision, as the source reports them.
    m_min = other.GetMin();
    m_max = other.GetMax();
    // Has to follow both range ends, because SetValue clamps to them and derives the position from
    // them. The position is therefore worked out anew, not copied, and one that SetValue01NoClip
    // had put outside 0 to 1 comes back clamped.
    SetValue(other.GetValue());
    m_convert = other.m_convert;
    m_modePtr = other.m_modePtr;
    // The texts kept by SetValStr, SetMinStr and SetMaxStr are not carried over.
    m_hasEditableName = other.m_hasEditableName;
    return *this;
}

VDSPPortControlIn* VDSPPortControlIn::Copy() const
{
    // Repeats the base class's Copy because the assignment below must be this class's own, which
    // also brings over range, value, converter and mode.
    VObject* made = Class()->NewInstance();
    if (made == nullptr)
        return nullptr;
    VDSPPortControlIn* copy = static_cast<VDSPPortControlIn*>(made);
    *copy = *this;
    return copy;
}

int VDSPPortControlIn::Type() const
{
    return kPortControlIn;
}

void VDSPPortControlIn::SerializeAsXML(VXMLFile& file)
{
    if (file.IsSaving()) {
        VDSPPort::SerializeAsXML(file);
        VDSPPortConvert* convert = GetConvert();
        const char* className = convert->ClassName();
        file.WriteAttribute("convert", className != nullptr ? className : "");
        // Unit texts, so that a document reads back through the module's own
        // converters whatever their internal unit.
        char text[64];
        // Read once, so all three texts are written under the same mode even if it changes
        // meanwhile.
        const float mode = GetMode();
        // Emptied before each conversion, so a converter that writes nothing yields an empty text
        // and not the previous one.
        text[0] = 0;
        convert->ConvertToText(GetMin(), text, 63, mode, VDSPPortConvert::kConvertNormal);
        file.WriteAttribute("umin", text);
        text[0] = 0;
        convert->ConvertToText(GetMax(), text, 63, mode, VDSPPortConvert::kConvertNormal);
        file.WriteAttribute("umax", text);
        text[0] = 0;
        convert->ConvertToText(GetValue(), text, 63, mode, VDSPPortConvert::kConvertNormal);
        file.WriteAttribute("uval", text);
        return;
    }
    if (!file.IsLoading())
        return;

    VDSPPort::SerializeAsXML(file);
    VString text;
    double number = 0.0;
    if (IsEnum()) {
        // The converter's items decide the range, whatever the document says: 5 items give 0 to 4.
        SetMin(0.0f);
        SetMax(static_cast<float>(EnumCount() - 1));
    } else {
        // Unit texts are stored, not converted: range and value stay as they are, and GetMinStr,
        // GetMaxStr and GetValStr hand the texts out. A plain number goes straight into m_min or
        // m_max, because SetMin would clamp the value against a range whose other end has not been
        // read yet.
        if (file.ReadAttribute("umin", text))
            SetMinStr(text.Buffer());
        else if (file.ReadAttribute("min", number) && std::isfinite(static_cast<float>(number)))
            m_min = static_cast<float>(number);
        if (file.ReadAttribute("umax", text))
            SetMaxStr(text.Buffer());
        else if (file.ReadAttribute("max", number) && std::isfinite(static_cast<float>(number)))
            m_max = static_cast<float>(number);
    }
    if (file.ReadAttribute("uval", text)) {
        SetValStr(text.Buffer());
        return;
    }
    const char* raw = nullptr;
    if (file.ReadAttribute("enum_val", raw))
        return;
    float value = 0.0f;
    // Comes after the range, since SetValue clamps to the ends just read.
    if (file.ReadAttribute("val", value))
        SetValue(value);
}

bool VDSPPortControlIn::IsEnum() const
{
    return m_convert != nullptr && m_convert->EnumCount() > 0;
}

int VDSPPortControlIn::EnumCount() const
{
    return m_convert != nullptr ? m_convert->EnumCount() : 0;
}

int VDSPPortControlIn::ConvertValue01ToEnum(float value01) const
{
    // With 5 items, 0.6 gives 2.4 and item 2, while 0.7 gives 2.8 and item 3. The item is not
    // limited to the list: 1.5 gives 6.
    float c = static_cast<float>(EnumCount() - 1) * value01;
    if (std::isnan(c))
        return 0;
    // Far beyond any item count, and inside the int range.
    if (c > 1e9f)
        c = 1e9f;
    if (c < -1e9f)
        c = -1e9f;
    // The cast cuts towards zero, so half is added above zero and subtracted below it: -1.6
    // becomes -2.1 and then -2.
    return c >= 0.0f ? static_cast<int>(c + 0.5f) : static_cast<int>(c - 0.5f);
}

float VDSPPortControlIn::ConvertEnumToValue01(int item) const
{
    // On an enum port the range is 0 to the last item, so item 3 of 5 gives 3 / 4 = 0.75.
    return static_cast<float>((static_cast<double>(item) - m_min) / (m_max - m_min));
}

float VDSPPortControlIn::ConvertFromText(const char* text)
{
    return m_convert->ConvertFromText(text, GetMode(), VDSPPortConvert::kConvertNormal);
}

float VDSPPortControlIn::ConvertFromText01(const char* text)
{
    const float value = ConvertFromText(text);
    // Not clamped: on a range of 0 to 10, a text that converts to 15 gives 1.5.
    return static_cast<float>((static_cast<double>(value) - m_min) / (m_max - m_min));
}

float VDSPPortControlIn::ConvertFromTextExact(const char* text, VDSPPortConvert::ConvertType type)
{
    return m_convert->ConvertFromText(text, GetMode(), type);
}

void VDSPPortControlIn::ConvertToText(float value, char* buffer, int32_t length)
{
    m_convert->ConvertToText(value, buffer, length, GetMode(), VDSPPortConvert::kConvertNormal);
}

void VDSPPortControlIn::ConvertToText01(float value01, char* buffer, int32_t length)
{
    // The reverse of PositionOf: on a range of 20 to 120, position 0.25 gives 20 + 0.25 * 100 =
    // 45. The sum is done in double and narrowed once at the end, and a position outside 0 to 1
    // gives a value outside the range.
    const float value = static_cast<float>(m_min + static_cast<double>(value01) * (m_max - m_min));
    ConvertToText(value, buffer, length);
}

void VDSPPortControlIn::ConvertToTextExact(float value, char* buffer, int32_t length,
                                           VDSPPortConvert::ConvertType type)
{
    m_convert->ConvertToText(value, buffer, length, GetMode(), type);
}

void VDSPPortControlIn::ConvertToText01Exact(float value01, char* buffer, int32_t length,
                                             VDSPPortConvert::ConvertType type)
{
    const float value = static_cast<float>(m_min + static_cast<double>(value01) * (m_max - m_min));
    ConvertToTextExact(value, buffer, length, type);
}

void VDSPPortControlIn::Set(const char* name, float defaultValue, float minValue, float maxValue,
                            VDSPPortConvert* convert, const PortValue* modePtr, bool editableName)
{
    m_hasEditableName = editableName;
    m_convert = convert != nullptr ? convert : GetDefaultConvert();
    // Texts kept from an earlier load belong to the old definition, so they are dropped with it.
    m_valStr = "";
    m_minStr = "";
    m_maxStr = "";
    SetModePtr(modePtr);
    // A converter with items overrules the range passed in, so that values and item numbers agree.
    if (m_convert->EnumCount() > 0) {
        m_min = 0.0;
        m_max = static_cast<double>(m_convert->EnumCount() - 1);
    } else {
        // A range end that is not a number would make every position one too.
        m_min = std::isfinite(minValue) ? minValue : 0.0;
        m_max = std::isfinite(maxValue) ? maxValue : 1.0;
    }
    // A default that is not a number leaves the range's lower end.
    if (std::isnan(defaultValue))
        defaultValue = static_cast<float>(m_min);
    // The range must be set by now. SetValue ignores NaN, which would leave the port's earlier
    // value in place, hence the replacement above; an infinite default ends up at the range end on
    // its side.
    SetValue(defaultValue);
    SetName(name);
}

void VDSPPortControlIn::Set(const char* name, int item, VDSPPortConvert* convert, const PortValue* modePtr,
                            bool editableName)
{
    m_hasEditableName = editableName;
    m_convert = convert != nullptr ? convert : GetDefaultConvert();
    m_valStr = "";
    m_minStr = "";
    m_maxStr = "";
    SetModePtr(modePtr);
    m_min = 0.0;
    // The converter needs items here, as they alone define the range: 4 items give 0 to 3, and an
    // item of 7 is then clamped to 3.
    m_max = static_cast<double>(m_convert->EnumCount() - 1);
    SetValue(static_cast<float>(item));
    SetName(name);
}

void VDSPPortControlIn::StoreValue(float value, double value01)
{
    // These are two separate stores, so another thread can see the new value beside the old
    // position. Code that needs a matching pair should derive one from the other.
    m_value.store(value, kRelaxed);
    m_value01.store(value01, kRelaxed);
}

double VDSPPortControlIn::PositionOf(double value) const
{
    // Works for a range that runs downwards too: from 10 to 0, the value 7.5 gives -2.5 / -10 =
    // 0.25. Nothing is clamped, so a value outside the range gives a position outside 0 to 1.
    return (value - m_min) / (m_max - m_min);
}

void VDSPPortControlIn::SetValue(float value)
{
    // NaN would pass every comparison below unchanged and end up stored.
    if (std::isnan(value))
        return;
    if (m_max > m_min) {
        if (value > m_max)
            value = static_cast<float>(m_max);
        if (value < m_min)
            value = static_cast<float>(m_min);
    } else {
        // Here the range runs downwards and m_max is the lower bound: from 10 to 0, a value of 12
        // becomes 10 and -3 becomes 0.
        if (value < m_max)
            value = static_cast<float>(m_max);
        if (value > m_min)
            value = static_cast<float>(m_min);
    }
    // The position is clamped as well, because narrowing a range end to float can put the value
    // slightly outside the double range. With equal ends the quotient is 0 / 0, and the clamp
    // turns that NaN into 0.
    StoreValue(value, ClampPosition(PositionOf(value)));
}

void VDSPPortControlIn::SetValueExtendMinMax(float value)
{
    if (std::isnan(value))
        return;
    if (std::isinf(value)) {
        // The range never grows to infinity: the value takes the end on its side.
        SetValue(value);
        return;
    }
    // The range grows on the side where the value lies outside it: on 0 to 1, a value of 3 moves
    // m_max to 3 and gets position 1. On a downward range from 10 to 0, a value of 12 moves m_min
    // instead. SetMin and SetMax clamp the old value again, so the new one is stored after them.
    if (m_max > m_min) {
        if (value < m_min)
            SetMin(value);
        if (value > m_max)
            SetMax(value);
    } else {
        if (value > m_min)
            SetMin(value);
        if (value < m_max)
            SetMax(value);
    }
    StoreValue(value, PositionOf(value));
}

float VDSPPortControlIn::GetValue() const
{
    return m_value.load(kRelaxed);
}

const PortValue* VDSPPortControlIn::GetValuePtr() const
{
    // The address follows the live value for as long as the port exists. It has the type of a mode
    // pointer, so one port's value can serve as the mode of another.
    return &m_value;
}

void VDSPPortControlIn::SetValue01(float value01)
{
    // Must come before the clamp, which would turn NaN into 0 and move the port to its lower end.
    if (std::isnan(value01))
        return;
    SetValue01NoClip(ClampPosition(value01));
}

void VDSPPortControlIn::SetValue01NoClip(float value01)
{
    if (std::isnan(value01))
        return;
    // SetValue01 calls back into this method, but with a finite 1 or 0, so the recursion ends
    // there.
    if (std::isinf(value01)) {
        SetValue01(value01 > 0.0f ? 1.0f : 0.0f);
        return;
    }
    // A position beyond the ends is kept: on a range of 0 to 10, 1.5 gives the value 15.
    const float value = static_cast<float>(m_min + static_cast<double>(value01) * (m_max - m_min));
    if (!std::isfinite(value)) {
        // Far beyond the range: the end on that side.
        SetValue(value);
        return;
    }
    // The position is stored as given, not worked back from the rounded value, so GetValue01
    // returns exactly what was set. The value is written only when it differs.
    m_value01.store(value01, kRelaxed);
    if (value != m_value.load(kRelaxed))
        m_value.store(value, kRelaxed);
}

float VDSPPortControlIn::GetValue01() const
{
    return static_cast<float>(m_value01.load(kRelaxed));
}

void VDSPPortControlIn::SetMin(float minValue)
{
    if (!std::isfinite(minValue))
        return;
    if (std::fabs(minValue - static_cast<float>(m_max)) < kMinRangeWidth)
        m_max = m_min + static_cast<double>(kMinRangeWidth);
    m_min = minValue;
    // Clamps the held value to the new range and works out its position again: with 4 on a range
    // of 0 to 10, a new minimum of 2 keeps the value and moves the position from 0.4 to 2 / 8 =
    // 0.25. When both ends are changed in turn, the value is also clamped by the range in between.
    SetValue(GetValue());
}

float VDSPPortControlIn::GetMin() const
{
    return static_cast<float>(m_min);
}

void VDSPPortControlIn::SetMax(float maxValue)
{
    if (!std::isfinite(maxValue))
        return;
    if (std::fabs(static_cast<float>(m_min) - maxValue) < kMinRangeWidth)
        m_min = m_max - static_cast<double>(kMinRangeWidth);
    m_max = maxValue;
    // The position follows as in SetMin: with 4 on a range of 0 to 10, a new maximum of 8 moves it
    // from 0.4 to 0.5, and a maximum of 3 cuts the value to 3 at position 1.
    SetValue(GetValue());
}

float VDSPPortControlIn::GetMax() const
{
    return static_cast<float>(m_max);
}

float VDSPPortControlIn::GetScale() const
{
    // Signed: a range that runs downwards gives a negative scale.
    return GetMax() - GetMin();
}

void VDSPPortControlIn::SetValue01FromValue(float& value, float& value01) const
{
    double position = 0.0;
    // Only the arguments change, not the port: value is clamped in place and value01 receives its
    // position.
    SetValue01FromValueDouble(value, position);
    value01 = static_cast<float>(position);
}

void VDSPPortControlIn::SetValue01FromValueDouble(float& value, double& value01) const
{
    if (m_max > m_min) {
        if (value > m_max)
            value = static_cast<float>(m_max);
        if (value < m_min)
            value = static_cast<float>(m_min);
    } else {
        if (value < m_max)
            value = static_cast<float>(m_max);
        if (value > m_min)
            value = static_cast<float>(m_min);
    }
    // NaN is not turned away here as it is in SetValue: it passes the comparisons, stays in value
    // and gives position 0.
    value01 = ClampPosition(PositionOf(value));
}

void VDSPPortControlIn::SetValue01FromValueNoClip(float value, float& value01) const
{
    value01 = static_cast<float>(PositionOf(value));
}

float VDSPPortControlIn::GetSnapValue01(float value01)
{
    const double range = m_max - m_min;
    const float value = static_cast<float>(m_min + static_cast<double>(value01) * range);
    // Converters snap values, not positions, so the position is mapped to a value and back. If the
    // converter snaps to whole numbers, 0.34 on a range of 0 to 10 goes through 3.4 and 3 to 0.3.
    const float snapped = GetConvert()->GetSnapValue(value);
    // Clamped because the snapped value may lie past a range end; a range of no width gives NaN,
    // which becomes 0.
    return static_cast<float>(ClampPosition((static_cast<double>(snapped) - m_min) / range));
}

float VDSPPortControlIn::GetDisplayPosition01(float value01)
{
    // The converter is told the signed width of the range, not its ends. Its answer is clamped, so
    // NaN or a position past the ends does not reach the caller.
    const float position = GetConvert()->GetDisplayPosition(static_cast<float>(m_max - m_min), value01);
    return ClampPosition(position);
}

float VDSPPortControlIn::GetMouseScale(bool fine)
{
    return GetConvert()->GetMouseScale(fine);
}

VDSPPortConvert* VDSPPortControlIn::GetConvert() const
{
    return m_convert;
}

void VDSPPortControlIn::SetConvert(VDSPPortConvert* convert)
{
    // Null is ignored, because the conversion methods use m_convert without a test. The range and
    // value are left alone, so a converter with items needs Set to bring its range with it.
    if (convert != nullptr)
        m_convert = convert;
}

void VDSPPortControlIn::SetModePtr(const PortValue* modePtr)
{
    m_modePtr = modePtr != nullptr ? modePtr : &s_zero;
}

const PortValue* VDSPPortControlIn::GetModePtr() const
{
    // Gives the address of s_zero, not null, when no mode source was set.
    return m_modePtr;
}

float VDSPPortControlIn::GetMode() const
{
    // Loaded at each call, so texts follow the mode source as it changes.
    return m_modePtr->load(kRelaxed);
}

VDSPPortConvert* VDSPPortControlIn::GetDefaultConvert() const
{
    return sc_double;
}

const char* VDSPPortControlIn::GetValStr() const
{
    // Null tells the caller that no text is kept; an empty text counts as none.
    return m_valStr.IsEmpty() ? nullptr : m_valStr.Buffer();
}

const char* VDSPPortControlIn::GetMinStr() const
{
    return m_minStr.IsEmpty() ? nullptr : m_minStr.Buffer();
}

const char* VDSPPortControlIn::GetMaxStr() const
{
    return m_maxStr.IsEmpty() ? nullptr : m_maxStr.Buffer();
}

void VDSPPortControlIn::SetValStr(const char* text)
{
    m_valStr = text;
}

void VDSPPortControlIn::SetMinStr(const char* text)
{
    m_minStr = text;
}

void VDSPPortControlIn::SetMaxStr(const char* text)
{
    m_maxStr = text;
}

// ---------------------------------------------------------------------------
// VDSPPortControlInProxy

// Registered under VDSPPort: documents and typed port lists never take a
// proxy for a control input.
V_DEFINE_CLASS(VDSPPortControlInProxy, VDSPPort)

VDSPPortControlIn* VDSPPortControlInProxy::s_null_port = nullptr;

void VDSPPortControlInProxy::InitializeClass()
{
    // An ordinary control input that proxies without a target share, which lets the forwarding
    // methods do without a null test. A value set through one such proxy is therefore seen through
    // the others.
    if (s_null_port == nullptr)
        s_null_port = new VDSPPortControlIn("", nullptr);
}

void VDSPPortControlInProxy::UninitializeClass()
{
    if (s_null_port != nullptr) {
        s_null_port->Release();
        s_null_port = nullptr;
    }
}

VDSPPortControlInProxy::VDSPPortControlInProxy(VClass* pClass)
    : VDSPPortControlIn("", pClass != nullptr ? pClass : TheClass()), m_target(nullptr)
{
    // Asks for the class record first, as its set-up makes the null port taken on the next line.
    TheClass();
    m_target = s_null_port;
}

VDSPPortControlInProxy::~VDSPPortControlInProxy() = default;

VDSPPortControlInProxy& VDSPPortControlInProxy::operator=(const VDSPPortControlInProxy& other)
{
    if (this == &other)
        return *this;
    // Takes name and port ID through VDSPPort's assignment and bypasses VDSPPortControlIn's. Both
    // proxies then share one target, whose range and value are not touched.
    VDSPPort::operator=(other);
    m_target = other.m_target;
    return *this;
}

VDSPPortControlInProxy* VDSPPortControlInProxy::Copy() const
{
    VDSPPortControlInProxy* copy = New();
    *copy = *this;
    return copy;
}

void VDSPPortControlInProxy::SerializeAsXML(VXMLFile& file)
{
    // Only the proxy's own name is saved or loaded; the target's range and value stay out of it.
    VDSPPort::SerializeAsXML(file);
}

void VDSPPortControlInProxy::SetTarget(VDSPPortControlIn* target)
{
    m_target = target != nullptr ? target : s_null_port;
}

void VDSPPortControlInProxy::Set(const char* name, float defaultValue, float minValue, float maxValue,
                                 VDSPPortConvert* convert, const PortValue* modePtr)
{
    // Redefines the target itself, its name included, so other proxies on the same target see the
    // change. The target's name also stops being editable.
    m_target->Set(name, defaultValue, minValue, maxValue, convert, modePtr, false);
}

VDSPPortArray* VDSPPortControlInProxy::GetParent() const
{
    return m_target->GetParent();
}

// Putting a proxy in an array leaves the target's parent alone, and GetParent goes on reporting
// the target's.
void VDSPPortControlInProxy::SetParent(VDSPPortArray* parent)
{
    (void)parent;
}

bool VDSPPortControlInProxy::IsA(int kind) const
{
    // Answers from the target's port ID; the ID held by the proxy itself plays no part.
    return m_target->IsA(kind);
}

bool VDSPPortControlInProxy::IsPoly() const
{
    return m_target->IsPoly();
}

bool VDSPPortControlInProxy::GetIsConnected() const
{
    return m_target->GetIsConnected();
}

void VDSPPortControlInProxy::SetIsConnected(bool connected)
{
    m_target->SetIsConnected(connected);
}

bool VDSPPortControlInProxy::IsEnum() const
{
    return m_target->IsEnum();
}

int VDSPPortControlInProxy::EnumCount() const
{
    return m_target->EnumCount();
}

float VDSPPortControlInProxy::ConvertFromText(const char* text)
{
    return m_target->ConvertFromText(text);
}

float VDSPPortControlInProxy::ConvertFromTextExact(const char* text, VDSPPortConvert::ConvertType type)
{
    return m_target->ConvertFromTextExact(text, type);
}

void VDSPPortControlInProxy::ConvertToText(float value, char* buffer, int32_t length)
{
    m_target->ConvertToText(value, buffer, length);
}

void VDSPPortControlInProxy::ConvertToTextExact(float value, char* buffer, int32_t length,
                                                VDSPPortConvert::ConvertType type)
{
    m_target->ConvertToTextExact(value, buffer, length, type);
}

void VDSPPortControlInProxy::SetValue(float value)
{
    // The target's range does the clamping, not the range the proxy inherits.
    m_target->SetValue(value);
}

void VDSPPortControlInProxy::SetValueExtendMinMax(float value)
{
    m_target->SetValueExtendMinMax(value);
}

float VDSPPortControlInProxy::GetValue() const
{
    return m_target->GetValue();
}

const PortValue* VDSPPortControlInProxy::GetValuePtr() const
{
    // The address belongs to the present target, so a pointer taken before SetTarget goes on
    // reading the earlier port.
    return m_target->GetValuePtr();
}

void VDSPPortControlInProxy::SetValue01(float value01)
{
    m_target->SetValue01(value01);
}

float VDSPPortControlInProxy::GetValue01() const
{
    return m_target->GetValue01();
}

void VDSPPortControlInProxy::SetMin(float minValue)
{
    // Besides the range, this can change the target's value, which is clamped again to the new
    // ends.
    m_target->SetMin(minValue);
}

void VDSPPortControlInProxy::SetMax(float maxValue)
{
    m_target->SetMax(maxValue);
}

float VDSPPortControlInProxy::GetMin() const
{
    return m_target->GetMin();
}

float VDSPPortControlInProxy::GetMax() const
{
    return m_target->GetMax();
}

float VDSPPortControlInProxy::GetScale() const
{
    return m_target->GetScale();
}

void VDSPPortControlInProxy::SetValue01FromValue(float& value, float& value01) const
{
    // Clamps and converts against the target's range without changing the target.
    m_target->SetValue01FromValue(value, value01);
}

VDSPPortConvert* VDSPPortControlInProxy::GetConvert() const
{
    return m_target->GetConvert();
}

void VDSPPortControlInProxy::SetConvert(VDSPPortConvert* convert)
{
    // A null converter is ignored by the target, which then keeps the one it has.
    m_target->SetConvert(convert);
}

void VDSPPortControlInProxy::SetModePtr(const PortValue* modePtr)
{
    // The base constructor runs before a target exists.
    if (m_target != nullptr)
        m_target->SetModePtr(modePtr);
    else
        VDSPPortControlIn::SetModePtr(modePtr);
}

const PortValue* VDSPPortControlInProxy::GetModePtr() const
{
    return m_target->GetModePtr();
}

float VDSPPortControlInProxy::GetMode() const
{
    // Reads the target's mode source, so texts made through the proxy match those made by the
    // target directly.
    return m_target->GetMode();
}

} // namespace VDSP
