/*
 * Keeps the list of step pattern templates that can be inserted, read from the files in the
 * template folder, each with a name, a row of on and off elements and a small picture.
 * BuildPatternList fills the static list once, either from InitializeClass or on the first request
 * for the count, and UninitializeClass deletes it. Pictures come later, when GenerateImages is
 * called. The accessors hand out pointers into the list, so these must not be used after
 * UninitializeClass.
 */
#include "pattern_editor/InsertablePatterns.h"

#include "core/Paths.h"
#include "core/ProductDefines.h"
#include "editor/Styles.h"

#include "VCtrl/OffscreenGraphicsContext.h"

#include "VFoundation/VFileInfo.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VXMLFile.h"

#include <cstdio>
#include <string>
#include <strings.h>

V_DEFINE_CLASS(InsertablePattern, SelfSerializableObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(InsertablePattern)
V_DEFINE_CLASS(InsertablePatterns, VObject)

VArray1<InsertablePattern>* InsertablePatterns::ms_insertablePatterns = nullptr;

namespace {

constexpr float kPatternTemplateVersion = 2.0f;
constexpr int kCellWidth = 11;
constexpr int kThumbnailHeight = 8;

// A name longer than the short-string limit is saved as element text, whose
// parsing drops the blanks at either end and folds each run of them into one
// (every other white-space byte is written as a character reference and
// comes back as it was). A name read is taken in that form, so that what a
// template saves reads back the same.
VString AsSavedTextReadsBack(const VString& name)
{
    const char* text = name.Buffer();
    if (text == nullptr || name.Length() <= VXMLFile::kShortStringLimit)
        return name;
    // A blank is only remembered here and written when another character follows, which drops
    // trailing blanks. Leading ones are dropped because nothing has been collected yet. In a name
    // over the limit, "  a  b " would thus turn into "a b".
    std::string folded;
    bool blank = false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == ' ') {
            blank = !folded.empty();
            continue;
        }
        if (blank)
            folded += ' ';
        blank = false;
        folded += *p;
    }
    return VString(folded.c_str());
}

} // namespace

InsertablePattern::InsertablePattern() : SelfSerializableObject(TheClass()) {}

// The thumbnail is held by reference, so a copy shares the picture and does not draw it again.
InsertablePattern::InsertablePattern(const InsertablePattern& other)
    : SelfSerializableObject(other), m_name(other.m_name), m_elements(other.m_elements), m_image(other.m_image)
{
}

InsertablePattern& InsertablePattern::operator=(const InsertablePattern& other)
{
    if (this != &other) {
        m_name = other.m_name;
        m_elements = other.m_elements;
        m_image = other.m_image;
    }
    return *this;
}

InsertablePattern::~InsertablePattern() = default;

// Saves and loads through the same method, with the direction taken from the file. The elements
// are numbered attributes, Element0 onwards, and their count is not stored, so loading finds the
// end by the first one that is missing.
void InsertablePattern::SerializeAsXML(VXMLFile& file)
{
    V_GUARD_BEGIN
    const bool saving = file.IsSaving();
    if (saving)
        file.WriteAttribute("PatternVersion", kPatternTemplateVersion);
    file.SerializeObject("PatternName", m_name);
    if (file.IsLoading())
        m_name = AsSavedTextReadsBack(m_name);

    char key[24];
    if (saving) {
        for (int i = 0; i < m_elements.Count(); ++i) {
            std::snprintf(key, sizeof key, "Element%d", i);
            file.WriteAttribute(key, m_elements[i]);
        }
    } else if (file.IsLoading()) {
        // Collected separately and then assigned, so that loading replaces earlier elements and
        // does not add to them.
        VArray1<bool> elements;
        for (int i = 0; i < kMaxElements; ++i) {
            std::snprintf(key, sizeof key, "Element%d", i);
            const char* text = nullptr;
            // A gap ends the row: with Element0, Element1 and Element3 present, two elements are
            // loaded.
            if (!file.ReadAttribute(key, text) || text == nullptr || *text == '\0')
                break;
            // Only yes and true count as on, in upper or lower case; other text still takes a
            // place in the row, as off.
            elements.Append(strcasecmp(text, "yes") == 0 || strcasecmp(text, "true") == 0);
        }
        m_elements = elements;
    }
    V_GUARD_END("SerializeAsXML")
}

void InsertablePattern::GenerateImage()
{
    // An existing picture is kept, so a change to the elements afterwards does not show in it.
    V_GUARD_BEGIN
    if (m_image.Get() != nullptr)
        return;
    const SColour border = Styles::GetNamedColour("InsertPatternBorderColour");
    const SColour step = Styles::GetNamedColour("InsertPatternStepColour");
    const int count = m_elements.Count();
    // The extra pixel holds the right border, as each cell draws only its left line. Sixteen
    // elements make 11 * 16 + 1 = 177 pixels.
    const int width = kCellWidth * count + 1;

    VCtrl::OffscreenGraphicsContext offscreen;
    if (!offscreen.StartDrawing(width, kThumbnailHeight))
        return;
    VCtrl::GraphicsContext* context = offscreen.GetDrawingContext();
    for (int i = 0; i < count; ++i) {
        const int x = kCellWidth * i;
        context->DrawLine(x, 0, x, kThumbnailHeight, border, VCtrl::eLineSolid, 1.0f);
        if (m_elements[i])
            context->DrawRectSolid(x + 2, 2, 8, 4, step);
    }
    // Drawn last so that the outline lies over the cells and closes the right side.
    context->DrawRect(0, 0, width, kThumbnailHeight, border, VCtrl::eLineSolid, 1.0f);
    if (offscreen.StopDrawing() && offscreen.GetImage() != nullptr)
        m_image = VObjectRef<VImage>(offscreen.GetImage());
    V_GUARD_END("GenerateImage")
}

void InsertablePatterns::InitializeClass()
{
    BuildPatternList();
}

void InsertablePatterns::UninitializeClass()
{
    VArray1<InsertablePattern>* list = ms_insertablePatterns;
    // The pointer is cleared before the deletion, so no one can reach the list while it is being
    // destroyed. A later request for the count would build a new one.
    ms_insertablePatterns = nullptr;
    delete list;
}

void InsertablePatterns::BuildPatternList()
{
    V_GUARD_BEGIN
    if (ms_insertablePatterns != nullptr)
        return;
    ms_insertablePatterns = new VArray1<InsertablePattern>();

    VFileInfoArray* listing = VFileInfoArray::NewTyped();
    VFileManager::DirectoryContentsAtPath(*listing, Paths::GetPatternTemplatePath(),
                                          ProductDefines::kFileExtensionPatternTemplate, true, true, true);
    const int count = listing->Count();
    for (int i = 0; i < count; ++i) {
        const VFileInfo* info = listing->ObjectAtIndex(i);
        if (info == nullptr || info->IsDirectory() || info->IsHidden())
            continue;
        InsertablePattern pattern;
        // Files that fail to load are left out, so an index refers to the templates loaded and not
        // to the files in the folder.
        if (pattern.LoadFromFile(VString(info->GetFileName())))
            ms_insertablePatterns->Append(pattern);
    }
    listing->Release();
    V_GUARD_END("BuildPatternList")
}

int InsertablePatterns::GetNumberOfInsertablePatterns()
{
    BuildPatternList();
    return ms_insertablePatterns != nullptr ? ms_insertablePatterns->Count() : 0;
}

namespace {

// Callers use only indices below the count; any other is thrown to the
// accessor's guard.
InsertablePattern& PatternTemplateAt(unsigned index)
{
    VArray1<InsertablePattern>* list = InsertablePatterns::ms_insertablePatterns;
    // The list is not built here, so the count must have been asked for or InitializeClass run
    // beforehand. As the index is unsigned, a negative number passed in becomes huge and fails
    // this test too.
    if (list == nullptr || index >= static_cast<unsigned>(list->Count()))
        throw 1;
    return (*list)[static_cast<int>(index)];
}

} // namespace

VArray1<bool>* InsertablePatterns::GetPatternAtIndex(unsigned index)
{
    V_GUARD_BEGIN
    return &PatternTemplateAt(index).GetElements();
    V_GUARD_END("GetPatternAtIndex")
}

VObjectRef<VImage>* InsertablePatterns::GetImageAtIndex(unsigned index)
{
    V_GUARD_BEGIN
    return &PatternTemplateAt(index).GetImage();
    V_GUARD_END("GetImageAtIndex")
}

// The first template's picture stands for all of them: once it exists, the whole pass is skipped.
// Asking for the count first builds the list if needed and keeps an empty one from being indexed.
void InsertablePatterns::GenerateImages()
{
    V_GUARD_BEGIN
    if (GetNumberOfInsertablePatterns() == 0 || (*ms_insertablePatterns)[0].GetImage().Get() != nullptr)
        return;
    for (int i = 0; i < ms_insertablePatterns->Count(); ++i)
        (*ms_insertablePatterns)[i].GenerateImage();
    V_GUARD_END("GenerateImages")
}
