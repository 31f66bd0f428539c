/*
 * Two small value objects, an integer range and a time range in doubles, with copying, comparison,
 * text and storage. Both follow the same pattern: Copy makes a default object and assigns the
 * values, and the storage methods run the base class first, then handle the two fields in a fixed
 * order.
 */
#include "VFoundation/VRange.h"

#include "VFoundation/IAIFile.h"
#include "VFoundation/VCLocale.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <cstdio>

namespace {

// Descriptions show '.' as the decimal point whatever the process locale.
using CLocaleScope = VFoundation::VCLocaleScope;

} // namespace

// ---- VRange

V_DEFINE_CLASS(VRange, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VRange)

VRange::VRange(int32_t location, int32_t length) : VObject(TheClass()), m_location(location), m_length(length) {}

VRange::VRange(const VRange& other) : VObject(other), m_location(other.m_location), m_length(other.m_length) {}

VRange::~VRange() = default;

VRange* VRange::New()
{
    return new VRange();
}

// Assigns the two values and leaves the base alone, so this object keeps its own reference count.
VRange& VRange::operator=(const VRange& other)
{
    m_location = other.m_location;
    m_length = other.m_length;
    return *this;
}

// The result has one reference, which the caller must Release.
VRange* VRange::Copy() const
{
    VRange* copy = New();
    *copy = *this;
    return copy;
}

void VRange::Serialize(IAIFile& file)
{
    VObject::Serialize(file);
    // Reading must follow the order of writing, location then length; changing one side alone
    // would swap the values in stored data.
    if (file.IsStoring())
        file << m_location << m_length;
    else if (file.IsLoading())
        file >> m_location >> m_length;
}

void VRange::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    // The locals start with the current values, so an attribute the call leaves untouched keeps
    // its field unchanged.
    int location = m_location;
    int length = m_length;
    file.SerializeAttribute("location", location);
    file.SerializeAttribute("length", length);
    m_location = location;
    m_length = length;
}

void VRange::GetDescription(VString& out) const
{
    out.Format("VRange location: %d  length: %d", m_location, m_length);
}

bool VRange::IsEqual(const VObject* other) const
{
    if (other == nullptr || other->Class() != Class())
        return false;
    // The cast relies on the class check above, which has ruled out other types.
    const VRange* range = static_cast<const VRange*>(other);
    return m_location == range->m_location && m_length == range->m_length;
}

// ---- VTimeRange

V_DEFINE_CLASS(VTimeRange, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VTimeRange)

VTimeRange::VTimeRange(double startTime, double duration)
    : VObject(TheClass()), m_startTime(startTime), m_duration(duration)
{
}

VTimeRange::VTimeRange(const VTimeRange& other)
    : VObject(other), m_startTime(other.m_startTime), m_duration(other.m_duration)
{
}

VTimeRange::~VTimeRange() = default;

VTimeRange* VTimeRange::New()
{
    return new VTimeRange();
}

VTimeRange& VTimeRange::operator=(const VTimeRange& other)
{
    m_startTime = other.m_startTime;
    m_duration = other.m_duration;
    return *this;
}

VTimeRange* VTimeRange::Copy() const
{
    VTimeRange* copy = New();
    *copy = *this;
    return copy;
}

void VTimeRange::Serialize(IAIFile& file)
{
    VObject::Serialize(file);
    if (file.IsStoring())
        file << m_startTime << m_duration;
    else if (file.IsLoading())
        file >> m_startTime >> m_duration;
}

void VTimeRange::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    file.SerializeAttribute("startTime", m_startTime);
    file.SerializeAttribute("duration", m_duration);
}

void VTimeRange::GetDescription(VString& out) const
{
    const char* name = ClassName();
    char text[512];
    {
        // The scope ends right after formatting, so the C locale is in force no longer than
        // needed. Start 1.5 and duration 0.25 read "start:1.5000 duration:0.2500".
        CLocaleScope cLocale;
        std::snprintf(text, sizeof(text), "[%s] start:%.4f duration:%.4f", name != nullptr ? name : "<nil>",
                      m_startTime, m_duration);
    }
    out = text;
}

bool VTimeRange::IsEqual(const VObject* other) const
{
    if (other == nullptr || other->Class() != Class())
        return false;
    const VTimeRange* range = static_cast<const VTimeRange*>(other);
    // Doubles are compared exactly, without a tolerance: a start of 0.1 + 0.2 does not equal one
    // of 0.3.
    return m_startTime == range->m_startTime && m_duration == range->m_duration;
}
