#pragma once
// Pattern templates: short on/off rhythms, one per file, that the pattern
// editor lays over a range of steps, repeating them as often as the range
// needs. The process keeps one list of them, read from the factory template
// folder when the library starts and released when it stops; every
// instrument of the process shares it.

#include "core/SelfSerializableObject.h"

#include "VFoundation/VArray.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

class VXMLFile;

class InsertablePattern : public SelfSerializableObject
{
    V_DECLARE_CLASS(InsertablePattern)
public:
    // Template files are outside input: no more elements than this are read.
    static constexpr int kMaxElements = 128;

    InsertablePattern();
    InsertablePattern(const InsertablePattern& other);
    InsertablePattern& operator=(const InsertablePattern& other);
    ~InsertablePattern() override;
    static InsertablePattern* New() { return new InsertablePattern(); }

    void SerializeAsXML(VXMLFile& file) override;
    // Draws the thumbnail once (11 pixels a cell, 8 high); keeps no image
    // when the off-screen drawing cannot start.
    void GenerateImage();

    const VString& GetName() const { return m_name; }
    void SetName(const VString& name) { m_name = name; }
    VArray1<bool>& GetElements() { return m_elements; }
    VObjectRef<VImage>& GetImage() { return m_image; }

private:
    VString m_name;
    VArray1<bool> m_elements;
    VObjectRef<VImage> m_image;
};

class InsertablePatterns : public VObject
{
    V_DECLARE_CLASS(InsertablePatterns)
public:
    // Never instantiated.
    static InsertablePatterns* New() { return nullptr; }

    // Reads the template folder when the list does not exist yet.
    static void BuildPatternList();
    static int GetNumberOfInsertablePatterns();
    // The elements of a template, owned by the list. An index outside the
    // list throws.
    static VArray1<bool>* GetPatternAtIndex(unsigned index);
    static VObjectRef<VImage>* GetImageAtIndex(unsigned index);
    // Draws every thumbnail unless the first one exists already.
    static void GenerateImages();

    // Null until built, again after UninitializeClass.
    static VArray1<InsertablePattern>* ms_insertablePatterns;
};
