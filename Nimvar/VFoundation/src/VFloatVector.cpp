/*
 * Holds a heap array of floats that reads as zero past its end, and a pair of such arrays used as
 * the x and y of a list of points. Growth goes through one helper that returns zeroed storage or
 * throws, while shrinking just lowers the length. The pair saves itself as a count attribute and
 * one child element per point, and on loading it sizes both arrays from the children it has
 * actually read.
 */
#include "VFoundation/VFloatVector.h"

#include "VFoundation/VException.h"
#include "VFoundation/VXMLFile.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace VFoundation {

V_DEFINE_CLASS(VFloatVector, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VFloatVector)

namespace {
float* NewZeroedFloats(uint32_t n, const VObject* owner)
{
    VObject__CheckIsNotForbiddenThreadID_Release();
    // The nothrow form returns null on failure, so the caller gets a VException naming the owner
    // instead of std::bad_alloc.
    float* elements = new (std::nothrow) float[n];
    if (elements == nullptr)
        throw VException(VException::kOutOfMemory, owner, nullptr, -1);
    std::memset(elements, 0, sizeof(float) * n);
    return elements;
}
} // namespace

VFloatVector::VFloatVector(uint32_t n) : VObject(TheClass())
{
    if (n > 0)
        SetLength(n);
}

VFloatVector::VFloatVector(const VFloatVector& other) : VObject(other)
{
    SetElements(other.m_pElements, other.m_liLength);
}

VFloatVector& VFloatVector::operator=(const VFloatVector& other)
{
    if (this != &other)
        SetElements(other.m_pElements, other.m_liLength);
    return *this;
}

VFloatVector::~VFloatVector()
{
    delete[] m_pElements;
    m_pElements = nullptr;
    m_liLength = 0;
}

bool VFloatVector::SetLength(uint32_t n)
{
    // Growing swaps in a zeroed array and drops the old values; shrinking keeps the allocation. No
    // capacity is stored, so going from 8 to 3 and back to 8 allocates again.
    if (n > m_liLength) {
        float* elements = NewZeroedFloats(n, this);
        delete[] m_pElements;
        m_pElements = elements;
    }
    m_liLength = n;
    return true;
}

void VFloatVector::SetElements(const float* elements, uint32_t n)
{
    if (n > m_liLength) {
        // The source may lie in the array being replaced: copy before freeing.
        float* grown = NewZeroedFloats(n, this);
        if (elements != nullptr)
            std::memcpy(grown, elements, sizeof(float) * n);
        delete[] m_pElements;
        m_pElements = grown;
        m_liLength = n;
        return;
    }
    m_liLength = n;
    // The source may overlap the target here, hence memmove. A null source changes the length
    // alone and leaves the values as they were.
    if (elements != nullptr && n > 0 && elements != m_pElements)
        std::memmove(m_pElements, elements, sizeof(float) * n);
}

float VFloatVector::ElementAtIndex(uint32_t index) const
{
    if (m_pElements == nullptr || index >= m_liLength)
        return 0.0f;
    return m_pElements[index];
}

V_DEFINE_CLASS(VFloatVectorMapXY, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VFloatVectorMapXY)

const char* const VFloatVectorMapXY::ms_strCountTag = "count";
const char* const VFloatVectorMapXY::ms_strElementTag = "element";

VFloatVectorMapXY::VFloatVectorMapXY() : VObject(TheClass()) {}

VFloatVectorMapXY::~VFloatVectorMapXY() = default;

void VFloatVectorMapXY::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    if (file.IsSaving()) {
        // The x array alone sets the number of points; where y is shorter, ElementAtIndex supplies
        // 0.
        const uint32_t count = m_x.Length();
        file.WriteAttribute(ms_strCountTag, static_cast<int>(count));
        // One child even for no points.
        if (!file.OpenFirstChildElement(ms_strElementTag))
            return;
        for (uint32_t i = 0; i < count; ++i) {
            if (i > 0 && !file.OpenNextSiblingElement(ms_strElementTag))
                break;
            file.WriteAttribute("x", m_x.ElementAtIndex(i));
            file.WriteAttribute("y", m_y.ElementAtIndex(i));
        }
        file.CloseChild();
    } else if (file.IsLoading()) {
        int count = 0;
        if (!file.ReadAttribute(ms_strCountTag, count)) {
            m_x.SetLength(0);
            m_y.SetLength(0);
            return;
        }
        // The points the document holds; a count beyond them is not believed.
        std::vector<std::pair<float, float>> points;
        // Testing for a count above 0 first keeps a negative one from becoming a huge size_t in
        // the loop condition. A count of 5 with three children gives 3 points; a count of 2 with
        // three children gives 2.
        if (count > 0 && file.OpenFirstChildElement(ms_strElementTag)) {
            do {
                float x = 0.0f;
                float y = 0.0f;
                file.ReadAttribute("x", x);
                file.ReadAttribute("y", y);
                points.emplace_back(x, y);
            } while (points.size() < static_cast<size_t>(count) && file.OpenNextSiblingElement(ms_strElementTag));
            file.CloseChild();
        }
        const uint32_t length = static_cast<uint32_t>(points.size());
        m_x.SetLength(length);
        m_y.SetLength(length);
        for (uint32_t i = 0; i < length; ++i) {
            m_x.Elements()[i] = points[i].first;
            m_y.Elements()[i] = points[i].second;
        }
    }
}

} // namespace VFoundation
