#pragma once
// The ports of a module: control inputs (its parameters, with value, range,
// unit converter and a 0..1 view), control outputs (meters), audio inputs and
// outputs. Ports live in a module's port array (VDSP/VDSPPortArray.h); the
// voices read a control input's value straight through GetValuePtr().
//
// Values are shared between the editor side and the audio thread, so a
// control input keeps its value in a relaxed atomic: writers store the final,
// clamped value once, and a voice reads it with one load per block.

#include "VDSP/VDSPPortConvert.h"
#include "VFoundation/VNumericConverters.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VString.h"

#include <atomic>
#include <cstdint>

class VXMLFile;

namespace VDSP {

class VDSPPortArray;

// The value of a control input (and of a voice's control output), readable
// from any thread without tearing.
using PortValue = std::atomic<float>;
static_assert(sizeof(PortValue) == sizeof(float), "a port value is one float");
static_assert(std::atomic<float>::is_always_lock_free, "port values must be lock-free");

// Port kinds: the value of a port's Type() and of its identifier's type.
enum PortKind
{
    kPortNone = -1,
    kPortControlIn = 0,
    kPortAudioIn = 1,
    kPortEventIn = 2,  // no port of this library has this kind
    kPortControlOut = 3,
    kPortAudioOut = 4,
    kPortEventOut = 5  // no port of this library has this kind
};

// An object that holds a value with a 0..1 view and converts it to and from
// text. The control input implements it.
class VConvertValueToValue01 : public VConvertFloatToText, public VConvertTextToFloat
{
public:
    ~VConvertValueToValue01() override = default;

    using VConvertFloatToText::ConvertToText;
    virtual void SetValue(float value) = 0;
    virtual float GetValue() const = 0;
    virtual void SetValue01(float value01) = 0;
    virtual float GetValue01() const = 0;
    virtual void SetValue01FromValue(float& value, float& value01) const = 0;
    virtual bool IsEnum() const = 0;
    virtual int EnumCount() const = 0;
    using VConvertTextToFloat::ConvertFromText;
    virtual int ConvertValue01ToEnum(float value01) const = 0;
    virtual float ConvertEnumToValue01(int item) const = 0;
};

// Names one port of a port array: its kind and its position among the ports
// of that kind.
class VDSPPortID : public VObject
{
    V_DECLARE_CLASS(VDSPPortID)
public:
    // Both -1.
    static VDSPPortID* New() { return new VDSPPortID(); }
    VDSPPortID();
    VDSPPortID(int32_t type, int32_t index);
    VDSPPortID(const VDSPPortID& other);
    ~VDSPPortID() override;

    VDSPPortID& operator=(const VDSPPortID& other);
    VDSPPortID* Copy() const override;
    // "type" and "index"; a document without "index" may give it as "id".
    void SerializeAsXML(VXMLFile& file) override;

    bool operator==(const VDSPPortID& other) const { return m_type == other.m_type && m_index == other.m_index; }
    bool operator!=(const VDSPPortID& other) const { return !(*this == other); }

    int32_t m_type;
    int32_t m_index;
};

// Base of all ports: a name and an identity within a port array.
class VDSPPort : public VObject
{
    V_DECLARE_CLASS(VDSPPort)
public:
    static VDSPPort* New() { return new VDSPPort(); }
    // An unnamed port of the given class (null: VDSPPort); both flags false.
    explicit VDSPPort(VClass* pClass = nullptr);
    VDSPPort(const char* name, bool editableName, VClass* pClass);
    VDSPPort(const VDSPPort&) = delete;
    ~VDSPPort() override;

    // Copies the name and identifier; the parent is cleared (the receiving
    // array sets it). Both flags stay as they are.
    VDSPPort& operator=(const VDSPPort& other);
    // A new port of the same class, assigned from this one.
    VDSPPort* Copy() const override;
    // The attribute "name".
    void SerializeAsXML(VXMLFile& file) override;

    virtual void SetName(const char* name);
    virtual const char* Name() const;
    // The kind (PortKind); the base answers its identifier's type.
    virtual int Type() const;
    virtual void SetPortID(const VDSPPortID& id);
    virtual VDSPPortID GetPortID() const;
    virtual bool IsA(int kind) const;
    // The parent array's polyphony flag. Requires a parent.
    virtual bool IsPoly() const;
    virtual void SetParent(VDSPPortArray* parent);
    virtual VDSPPortArray* GetParent() const;
    virtual bool GetIsConnected() const;
    virtual void SetIsConnected(bool connected);
    virtual bool GetHasEditableName() const;

protected:
    VString m_name;
    VDSPPortID m_portID;
    VDSPPortArray* m_parent;
    bool m_isConnected;
    bool m_hasEditableName;
};

class VDSPPortAudioIn : public VDSPPort
{
    V_DECLARE_CLASS(VDSPPortAudioIn)
public:
    static VDSPPortAudioIn* New() { return new VDSPPortAudioIn(); }
    explicit VDSPPortAudioIn(VClass* pClass = nullptr);
    VDSPPortAudioIn(const char* name, bool editableName = false);
    ~VDSPPortAudioIn() override;
    int Type() const override;
};

class VDSPPortAudioOut : public VDSPPort
{
    V_DECLARE_CLASS(VDSPPortAudioOut)
public:
    static VDSPPortAudioOut* New() { return new VDSPPortAudioOut(); }
    explicit VDSPPortAudioOut(VClass* pClass = nullptr);
    VDSPPortAudioOut(const char* name, bool editableName = false);
    ~VDSPPortAudioOut() override;
    int Type() const override;
};

// Kept for the port array's event lists, which no module fills.
class VDSPPortEventIn : public VDSPPort
{
    V_DECLARE_CLASS(VDSPPortEventIn)
public:
    static VDSPPortEventIn* New() { return new VDSPPortEventIn(); }
    explicit VDSPPortEventIn(VClass* pClass = nullptr);
    ~VDSPPortEventIn() override;
    int Type() const override;
};

class VDSPPortEventOut : public VDSPPort
{
    V_DECLARE_CLASS(VDSPPortEventOut)
public:
    static VDSPPortEventOut* New() { return new VDSPPortEventOut(); }
    explicit VDSPPortEventOut(VClass* pClass = nullptr);
    ~VDSPPortEventOut() override;
    int Type() const override;
};

// A meter, envelope or gain-reduction output. It holds no value: each voice
// stores one per control output.
class VDSPPortControlOut : public VDSPPort, public VConvertDoubleToText, public VConvertTextToDouble
{
    V_DECLARE_CLASS(VDSPPortControlOut)
public:
    static VDSPPortControlOut* New() { return new VDSPPortControlOut(); }
    explicit VDSPPortControlOut(VClass* pClass = nullptr);
    VDSPPortControlOut(const char* name, bool editableName = false);
    ~VDSPPortControlOut() override;
    int Type() const override;
};

// A parameter: its value in the converter's unit, its range (a reversed
// range is valid), and the same value as a 0..1 position.
//
// No operation stores a value that is not finite: a NaN keeps the current
// value and an infinity goes to the range end on its side (typed text can
// produce both).
class VDSPPortControlIn : public VDSPPort, public VConvertValueToValue01
{
    V_DECLARE_CLASS(VDSPPortControlIn)
public:
    // An unnamed port: range 0..1, value 0, converter sc_double.
    static VDSPPortControlIn* New() { return new VDSPPortControlIn("", nullptr); }

    // Texts in the converter's own words ("0 dB", "-oo dB", "36 dB"), read in
    // the mode the mode pointer shows.
    VDSPPortControlIn(const char* name, const char* defaultText, const char* minText, const char* maxText,
                      VDSPPortConvert* convert, const PortValue* modePtr = nullptr, bool editableName = false);
    // Values in the converter's unit.
    VDSPPortControlIn(const char* name, float defaultValue, float minValue, float maxValue,
                      VDSPPortConvert* convert, const PortValue* modePtr = nullptr, bool editableName = false);
    // An enumeration: range 0 .. item count - 1.
    VDSPPortControlIn(const char* name, int item, VDSPPortConvert* convert, const PortValue* modePtr = nullptr,
                      bool editableName = false);
    // Default 0, range 0..1, converter sc_double, no mode pointer (null record: this class).
    VDSPPortControlIn(const char* name, VClass* pClass);
    ~VDSPPortControlIn() override;

    // Name, identifier, range, value, converter, mode pointer and editable
    // flag; the parent is cleared and the pending texts are not copied.
    VDSPPortControlIn& operator=(const VDSPPortControlIn& other);
    VDSPPortControlIn* Copy() const override;
    int Type() const override;
    // "name", "convert", "umin", "umax", "uval" (unit texts). Reading takes
    // the texts as pending texts (UpdateValuesFromStrings converts them).
    void SerializeAsXML(VXMLFile& file) override;

    bool IsEnum() const override;
    int EnumCount() const override;
    int ConvertValue01ToEnum(float value01) const override;
    float ConvertEnumToValue01(int item) const override;

    // The value a text stands for; the port is not changed.
    float ConvertFromText(const char* text) override;
    virtual float ConvertFromText01(const char* text);
    virtual float ConvertFromTextExact(const char* text, VDSPPortConvert::ConvertType type);
    void ConvertToText(float value, char* buffer, int32_t length) override;
    virtual void ConvertToText01(float value01, char* buffer, int32_t length);
    virtual void ConvertToTextExact(float value, char* buffer, int32_t length, VDSPPortConvert::ConvertType type);
    virtual void ConvertToText01Exact(float value01, char* buffer, int32_t length,
                                      VDSPPortConvert::ConvertType type);

    virtual void Set(const char* name, float defaultValue, float minValue, float maxValue, VDSPPortConvert* convert,
                     const PortValue* modePtr, bool editableName);
    virtual void Set(const char* name, int item, VDSPPortConvert* convert, const PortValue* modePtr,
                     bool editableName);

    void SetValue(float value) override;
    virtual void SetValueExtendMinMax(float value);
    float GetValue() const override;
    // What the voices bind to.
    virtual const PortValue* GetValuePtr() const;
    void SetValue01(float value01) override;
    virtual void SetValue01NoClip(float value01);
    float GetValue01() const override;
    virtual void SetMin(float minValue);
    virtual float GetMin() const;
    virtual void SetMax(float maxValue);
    virtual float GetMax() const;
    virtual float GetScale() const;
    // Clamps value into the range (written back) and gives its 0..1 position.
    void SetValue01FromValue(float& value, float& value01) const override;
    virtual void SetValue01FromValueDouble(float& value, double& value01) const;
    virtual void SetValue01FromValueNoClip(float value, float& value01) const;
    virtual float GetSnapValue01(float value01);
    virtual float GetDisplayPosition01(float value01);
    virtual float GetMouseScale(bool fine);

    virtual VDSPPortConvert* GetConvert() const;
    virtual void SetConvert(VDSPPortConvert* convert);
    // Null selects the shared zero.
    virtual void SetModePtr(const PortValue* modePtr);
    virtual const PortValue* GetModePtr() const;
    virtual float GetMode() const;
    virtual VDSPPortConvert* GetDefaultConvert() const;

    // Pending unit texts of a document (null when none).
    virtual const char* GetValStr() const;
    virtual const char* GetMinStr() const;
    virtual const char* GetMaxStr() const;
    virtual void SetValStr(const char* text);
    virtual void SetMinStr(const char* text);
    virtual void SetMaxStr(const char* text);

    // Made by the class set-up, released by the class tear-down.
    static VDSPPortConvert* sc_double;
    // The mode value of ports without a mode pointer.
    static const PortValue s_zero;

protected:
    // Stores a finite value (already in range) and its position.
    void StoreValue(float value, double value01);
    double PositionOf(double value) const;

    VDSPPortConvert* m_convert;
    const PortValue* m_modePtr;
    PortValue m_value;
    std::atomic<double> m_value01;
    double m_min;
    double m_max;
    VString m_minStr;
    VString m_maxStr;
    VString m_valStr;
};

// Stands in for a control input that lives elsewhere: the value operations
// act on the target (a null target is a shared unnamed port with range 0..1).
class VDSPPortControlInProxy : public VDSPPortControlIn
{
    V_DECLARE_CLASS(VDSPPortControlInProxy)
public:
    static VDSPPortControlInProxy* New() { return new VDSPPortControlInProxy(); }
    explicit VDSPPortControlInProxy(VClass* pClass = nullptr);
    ~VDSPPortControlInProxy() override;

    VDSPPortControlInProxy& operator=(const VDSPPortControlInProxy& other);
    VDSPPortControlInProxy* Copy() const override;
    // The attribute "name" only.
    void SerializeAsXML(VXMLFile& file) override;

    virtual void SetTarget(VDSPPortControlIn* target);
    VDSPPortControlIn* GetTarget() const { return m_target; }
    // The target's range form with the editable flag false.
    virtual void Set(const char* name, float defaultValue, float minValue, float maxValue, VDSPPortConvert* convert,
                     const PortValue* modePtr);
    using VDSPPortControlIn::Set;

    VDSPPortArray* GetParent() const override;
    // Does nothing: the proxy belongs to its target's array.
    void SetParent(VDSPPortArray* parent) override;
    bool IsA(int kind) const override;
    bool IsPoly() const override;
    bool GetIsConnected() const override;
    void SetIsConnected(bool connected) override;
    bool IsEnum() const override;
    int EnumCount() const override;
    float ConvertFromText(const char* text) override;
    float ConvertFromTextExact(const char* text, VDSPPortConvert::ConvertType type) override;
    void ConvertToText(float value, char* buffer, int32_t length) override;
    void ConvertToTextExact(float value, char* buffer, int32_t length, VDSPPortConvert::ConvertType type) override;
    void SetValue(float value) override;
    void SetValueExtendMinMax(float value) override;
    float GetValue() const override;
    const PortValue* GetValuePtr() const override;
    void SetValue01(float value01) override;
    float GetValue01() const override;
    void SetMin(float minValue) override;
    void SetMax(float maxValue) override;
    float GetMin() const override;
    float GetMax() const override;
    float GetScale() const override;
    void SetValue01FromValue(float& value, float& value01) const override;
    VDSPPortConvert* GetConvert() const override;
    void SetConvert(VDSPPortConvert* convert) override;
    void SetModePtr(const PortValue* modePtr) override;
    const PortValue* GetModePtr() const override;
    float GetMode() const override;

    // Made by the class set-up, released by the class tear-down.
    static VDSPPortControlIn* s_null_port;

protected:
    VDSPPortControlIn* m_target;
};

} // namespace VDSP
