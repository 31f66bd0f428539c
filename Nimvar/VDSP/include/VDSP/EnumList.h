#pragma once
// Plain lists of named items with a current index. Every converter owns an
// EnumListUnit for its snap modes.

#include "VDSP/StringFixed.h"
#include "VFoundation/VArray.h"

namespace VDSP {

class EnumList
{
public:
    EnumList();
    // Not virtual: lists are members, never deleted through a base pointer.
    ~EnumList();

    virtual int GetCount() const;
    virtual int Get() const;
    // Clamps to 0 .. count - 1 and selects the result.
    virtual void Set(int index);
    // Index of the first item whose text equals text ignoring case, else -1.
    virtual void ConvertFromText(int& index, const char* text) const;
    virtual void ConvertFromText(int& index, const StringFixed<64>& text) const;
    // Text of the current item.
    virtual void ConvertToText(char* out, int len) const;
    // Text of item index cut to len - 1 characters, "-" for no such item;
    // nothing is written into a null buffer or one of length < 1.
    virtual void ConvertToText(char* out, int len, int index) const;
    virtual void ConvertToText(StringFixed<64>& out, int index) const;
    // Appends an item (its text cut to 63 characters) when index is the next
    // index; returns the new index, or -1 with nothing appended.
    virtual int AppendItem(int index, const char* text);
    // As above, with a value; index must equal the number of stored values.
    virtual int AppendItem(int index, const char* text, float value);
    // Replaces the text of an existing item; a null text or a bad index
    // changes nothing.
    virtual void UpdateItem(int index, const char* text);

    // The value stored with item index (0 when there is none).
    float GetValue(int index) const;

protected:
    int m_index;
    VArray1<StringFixed<64>> m_texts;
    VArray1<float> m_values;
};

// An item list that also remembers the last index chosen at or above its
// unit start, so that a converter keeps its unit while snapping is off.
class EnumListUnit : public EnumList
{
public:
    EnumListUnit();

    void Set(int index) override;
    virtual void SetUnitStart(int index);
    virtual int GetUnit() const;

    int GetUnitStart() const { return m_unitStart; }

protected:
    int m_unit;
    int m_unitStart;
};

} // namespace VDSP
