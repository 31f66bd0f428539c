#pragma once
// The base of device classes (MIDI inputs and outputs derive from it); only
// derived classes are ever made. It carries the device's error code and its
// text.

#include "VFoundation/VObject.h"

#include <cstddef>
#include <cstdint>

class VDev : public VObject
{
    V_DECLARE_CLASS(VDev)
public:
    enum EErrorCode : int32_t
    {
        kErrorNone = 0,
        kErrorBadMemoryAllocation = 1,
        kErrorBadParameter = 2,
        kErrorBadDeviceId = 3
    };

    ~VDev() override;
    // Nothing to make: the class is only a base.
    static VDev* New() { return nullptr; }

    int32_t GetErrorCode() const { return m_errorCode; }
    // Appends the error code's text ("unknown" for a code without one) to the
    // terminated text in the buffer, cut so that all of it, terminator
    // included, fits in size bytes. A buffer with no terminator within size
    // bytes is emptied first. A null buffer or a size of 0 is left alone.
    virtual void GetErrorText(char* buffer, size_t size) const;

protected:
    // Null means VDev's own record. The error code starts as none.
    explicit VDev(VClass* pClass = nullptr);

    void SetErrorCode(int32_t code) { m_errorCode = code; }

private:
    int32_t m_errorCode = kErrorNone;
};
