#pragma once
// Enumeration converters: the port's value is the index of a named item.
// Every module's mode enumeration (its nested ConvertMode) derives from
// VConvertEnum and appends its items in its constructor.

#include "VDSP/VDSPPortConvert.h"
#include "VFoundation/VArray.h"
#include "VFoundation/VString.h"

namespace VDSP {

class VConvertEnum : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertEnum)
public:
    static VConvertEnum* New() { return new VConvertEnum(); }
    // Created without items.
    explicit VConvertEnum(VClass* pClass = nullptr);
    ~VConvertEnum() override;

    // Appends an item whose value is its index.
    void AppendItem(const char* name);
    void AppendItem(const char* name, float value);
    void ClearItems();
    // The value of item index (0 for an index that names no item).
    float Val(int index) const;
    // The name of item index (null for an index that names no item).
    const char* ItemName(int index) const;

    // Item editing. An index that names no item changes nothing and reads as
    // the empty text.
    // Sets the name and clears the item text.
    void SetItemName(int index, const char* name);
    void SetItemNameAndText(int index, const char* name, const char* text);
    const char* GetItemName(int index) const;
    // The text the storage form writes instead of the name, when not empty.
    const char* GetItemText(int index) const;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
    float GetSnapValue(float value) override;
    float GetDisplayPosition(float range, float position) override;
    float GetMouseScale(bool fine) override;
    int EnumCount() const override;

protected:
    VArray1<VString> m_names;
    VArray1<VString> m_texts;
    VArray1<float> m_values;
};

// Two items, "off" and "on".
class VConvertSwitch : public VConvertEnum
{
    V_DECLARE_CLASS(VConvertSwitch)
public:
    static VConvertSwitch* New() { return new VConvertSwitch(); }
    explicit VConvertSwitch(VClass* pClass = nullptr);
    ~VConvertSwitch() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

} // namespace VDSP
