/*
 * Shows an image over a styled background with an optional border, and defines the style that
 * controls this. The image is the view's associated object; m_pScaledCopy can hold a version
 * already fitted to the view, which Draw prefers. SetImage stores the image, has the copy made and
 * asks for a redraw, and images dropped on the view or read from XML come in through it. Mouse
 * clicks pass through ReportImageViewClick to the listener if the style asks for them. The style's
 * tag strings are shared by the whole class and serve as flag names and dictionary keys.
 */
#include "VCtrl/CtrlImageView.h"

#include "VCtrl/IGraphicsContext.h"
#include "VCtrl/OffscreenGraphicsContext.h"

#include "RetainedMember.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>

namespace VCtrl {

V_DEFINE_CLASS(CtrlImageViewStyle, CtrlStyle)
V_DEFINE_CLASS(CtrlImageView, CtrlView)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlImageView)

VString* CtrlImageViewStyle::ms_pchImBackgroundTag = nullptr;
VString* CtrlImageViewStyle::ms_pchColBackgroundTag = nullptr;
VString* CtrlImageViewStyle::ms_pchOptBorderTag = nullptr;
VString* CtrlImageViewStyle::ms_pchOptBackgroundTag = nullptr;
VString* CtrlImageViewStyle::ms_pchOptNoStretchTag = nullptr;
VString* CtrlImageViewStyle::ms_pchOptMouseHandleTag = nullptr;
VString* CtrlImageViewStyle::ms_pchOptSmartTileTag = nullptr;
VString* CtrlImageViewStyle::ms_pchOptDragNDropTag = nullptr;
VString* CtrlImageViewStyle::ms_pchOptHQResizingTag = nullptr;

// Switches scaled copies for all views at once; a view also needs kOptHQResizing in its style to
// get one.
bool CtrlImageView::ms_HQScaledCopyEnabled = true;

namespace {

const SColour& ImageViewBlack()
{
    // Built at the first call, so its use does not depend on the order in which static objects of
    // different files are set up.
    static const SColour black(0, 0, 0, 255);
    return black;
}

const SColour& ImageViewGrey()
{
    static const SColour grey(128, 128, 128, 255);
    return grey;
}

const char* const kImageViewImageKey = "image";

} // namespace

// ---------------------------------------------------------------------------
// The style

void CtrlImageViewStyle::InitializeClass()
{
    // The tags are made together, so the first one stands for all of them.
    if (ms_pchImBackgroundTag != nullptr)
        return;
    size_t count = 0;
    const ClassString* tags = Tags(count);
    MakeClassStrings(tags, count);
}

void CtrlImageViewStyle::UninitializeClass()
{
    size_t count = 0;
    const ClassString* tags = Tags(count);
    ReleaseClassStrings(tags, count);
}

// Pairs each static pointer with its text. Creation and release both walk this table, so a new tag
// needs one entry here to be covered by both.
const ClassString* CtrlImageViewStyle::Tags(size_t& count)
{
    static const ClassString tags[] = {
        {&ms_pchImBackgroundTag, "imBackground"},   {&ms_pchColBackgroundTag, "colBackground"},
        {&ms_pchOptBorderTag, "optBorder"},         {&ms_pchOptBackgroundTag, "optBackground"},
        {&ms_pchOptNoStretchTag, "optNoStretch"},   {&ms_pchOptMouseHandleTag, "optMouseHandle"},
        {&ms_pchOptSmartTileTag, "optSmartTile"},   {&ms_pchOptDragNDropTag, "optDragNDrop"},
        {&ms_pchOptHQResizingTag, "optHQResizing"},
    };
    count = sizeof(tags) / sizeof(tags[0]);
    return tags;
}

CtrlImageViewStyle::CtrlImageViewStyle(uint32_t flags, VClass* pClass)
    : CtrlStyle(pClass != nullptr ? pClass : TheClass(), flags)
{
}

CtrlImageViewStyle::~CtrlImageViewStyle()
{
    ReleaseRetained(m_pImBackground);
}

void CtrlImageViewStyle::SetBackgroundImage(VImage* image)
{
    ExchangeRetained(m_pImBackground, image);
}

const VString& CtrlImageViewStyle::GetStringForFlag(uint32_t bit)
{
    switch (bit) {
    case kOptBorder:
        return StringOrEmpty(ms_pchOptBorderTag);
    case kOptBackground:
        return StringOrEmpty(ms_pchOptBackgroundTag);
    case kOptNoStretch:
        return StringOrEmpty(ms_pchOptNoStretchTag);
    case kOptMouseHandle:
        return StringOrEmpty(ms_pchOptMouseHandleTag);
    case kOptSmartTile:
        return StringOrEmpty(ms_pchOptSmartTileTag);
    case kOptDragNDrop:
        return StringOrEmpty(ms_pchOptDragNDropTag);
    case kOptHQResizing:
        return StringOrEmpty(ms_pchOptHQResizingTag);
    default:
        return CtrlStyle::GetStringForFlag(bit);
    }
}

bool CtrlImageViewStyle::GetDefaultForFlag(uint32_t bit)
{
    if (bit == kOptBorder || bit == kOptBackground)
        return true;
    return CtrlStyle::GetDefaultForFlag(bit);
}

void CtrlImageViewStyle::SerializeAsXML(VXMLFile& file)
{
    CtrlStyle::SerializeAsXML(file);
    file.SerializeImageAttribute("imBackground", m_pImBackground);
    // SetStyleFromDictionary passes the same default colours; a change here must be made there as
    // well.
    file.SerializeColourAttribute("colBorder", m_colBorder, ImageViewBlack());
    file.SerializeColourAttribute("colBackground", m_colBackground, ImageViewGrey());
}

VDictionary* CtrlImageViewStyle::GetStyleAsDictionary()
{
    VDictionary* dictionary = CtrlStyle::GetStyleAsDictionary();
    AddMemberToDictionary(dictionary, m_colBorder, &GetColBorderTag());
    AddMemberToDictionary(dictionary, m_colBackground, ms_pchColBackgroundTag);
    AddMemberToDictionary(dictionary, m_pImBackground, ms_pchImBackgroundTag);
    return dictionary;
}

void CtrlImageViewStyle::SetStyleFromDictionary(const VDictionary* dictionary)
{
    if (dictionary == nullptr)
        return;
    CtrlStyle::SetStyleFromDictionary(dictionary);
    RestoreMemberFromDictionary(dictionary, m_colBorder, &GetColBorderTag(), ImageViewBlack());
    RestoreMemberFromDictionary(dictionary, m_colBackground, ms_pchColBackgroundTag, ImageViewGrey());
    RestoreMemberFromDictionary(dictionary, m_pImBackground, ms_pchImBackgroundTag);
}

// ---------------------------------------------------------------------------
// The view

CtrlImageView::CtrlImageView(CtrlStyle* style, VClass* pClass)
    : CtrlView(pClass != nullptr ? pClass : TheClass(), style)
{
}

CtrlImageView::~CtrlImageView()
{
    ReleaseRetained(m_pScaledCopy);
}

// A style of another class counts as none, so callers must expect null even when m_pStyle is set.
// Draw then paints plain white and no border.
CtrlImageViewStyle* CtrlImageView::GetImageViewStyle() const
{
    if (m_pStyle != nullptr && m_pStyle->IsKindOfClass(CtrlImageViewStyle::TheClass()))
        return static_cast<CtrlImageViewStyle*>(m_pStyle);
    return nullptr;
}

// Returns null also when the associated object is something other than an image.
VImage* CtrlImageView::GetImage() const
{
    VObject* object = AssociatedObject();
    if (object != nullptr && object->IsKindOfClass(VImage::TheClass()))
        return static_cast<VImage*>(object);
    return nullptr;
}

bool CtrlImageView::SetImage(VImage* image, const SPoint& position)
{
    // Must come before CreateScaledCopy, which reads the image back through GetImage.
    SetAssociatedObject(image);
    m_imagePosition = position;
    if (ms_HQScaledCopyEnabled)
        CreateScaledCopy();
    Invalidate();
    return true;
}

void CtrlImageView::CopyImageToRef(VObjectRef<VImage>& reference) const
{
    // The caller gets a reference of its own, so the picture stays alive while in use even if the
    // view changes its image meanwhile.
    reference = VObjectRef<VImage>(m_pScaledCopy != nullptr ? m_pScaledCopy : GetImage());
}

// Fits the whole image into the view, keeping its proportions, and centres it. The image must not
// be null.
void CtrlImageView::GetSizeOfImage(const VImage* image, SSize& size, SPoint& position) const
{
    const int viewWidth = Width();
    const int viewHeight = Height();
    const int width = image->Width();
    const int height = image->Height();
    // An empty image would divide by zero below; it gets size 0 instead.
    if (width <= 0 || height <= 0) {
        size = SSize(0, 0);
        position = SPoint(0, 0);
        return;
    }
    // The smaller ratio wins, so neither side overflows: 200 by 100 in a view of 100 by 100 gives
    // min(0.5, 1.0) = 0.5, a size of 100 by 50 and the position (0, 25). Small images are
    // enlarged, as the ratio may exceed 1.
    const double scale = std::min(static_cast<double>(viewWidth) / width, static_cast<double>(viewHeight) / height);
    size = SSize(static_cast<int>(width * scale), static_cast<int>(height * scale));
    position = SPoint(size.m_width < viewWidth ? viewWidth / 2 - size.m_width / 2 : 0,
                      size.m_height < viewHeight ? viewHeight / 2 - size.m_height / 2 : 0);
}

// The counterpart of GetSizeOfImage for an image at its own size. A side that is shorter than the
// view is centred: 60 in a view of 100 starts at 50 - 30 = 20. A longer side starts at 0.
void CtrlImageView::GetPositionOfImage(const VImage* image, SPoint& position) const
{
    const int viewWidth = Width();
    const int viewHeight = Height();
    position = SPoint(image->Width() < viewWidth ? viewWidth / 2 - image->Width() / 2 : 0,
                      image->Height() < viewHeight ? viewHeight / 2 - image->Height() / 2 : 0);
}

void CtrlImageView::CreateScaledCopy()
{
    const CtrlImageViewStyle* style = GetImageViewStyle();
    if (Width() < 1 || Height() < 1 || style == nullptr || !style->HasFlag(CtrlImageViewStyle::kOptHQResizing) ||
        !ms_HQScaledCopyEnabled)
        return;
    // From here on the old copy is gone. If a later step gives up, Draw scales the image itself.
    ReleaseRetained(m_pScaledCopy);
    VImage* image = GetImage();
    // An image that already has the view's size needs no copy.
    if (image == nullptr || (image->Width() == Width() && image->Height() == Height()))
        return;
    SSize size;
    SPoint position;
    GetSizeOfImage(image, size, position);
    // The second argument makes the reference take over the one from new, so the context goes away
    // on each way out.
    VObjectRef<OffscreenGraphicsContext> offscreen(new OffscreenGraphicsContext(), true);
    // The canvas has the size of the view, not of the fitted image, so the centring becomes part
    // of the copy. Draw can then place it at (0, 0) without scaling.
    if (!offscreen->StartDrawing(Width(), Height(), 0, 0))
        return;
    offscreen->DrawImageUsingHighQualityResizing(image, position, size);
    if (offscreen->StopDrawing())
        ExchangeRetained(m_pScaledCopy, offscreen->GetImage());
}

void CtrlImageView::Draw(IGraphicsContext& context)
{
    const int width = Width();
    const int height = Height();
    const CtrlImageViewStyle* style = GetImageViewStyle();
    // Paired with RestoreState at the end, so the clip set here does not affect what is drawn
    // afterwards. An early return in between would break the pair.
    context.SaveState();
    context.SetClipRect(0, 0, width, height);

    if (style == nullptr) {
        context.DrawRectSolid(0, 0, width, height, SColour(255, 255, 255, 255));
    } else if (style->HasFlag(CtrlImageViewStyle::kOptBackground)) {
        // The background colour fills the view only when there is no background image. With smart
        // tiling it is passed along with the image; a plain image is drawn at the top left with no
        // fill behind it.
        if (style->m_pImBackground == nullptr)
            context.DrawRectSolid(0, 0, width, height, style->m_colBackground);
        else if (style->HasFlag(CtrlImageViewStyle::kOptSmartTile))
            context.DrawImageEdgeTiled(style->m_pImBackground, style->m_colBackground, SRect(0, 0, width, height), 5,
                                       1.0f);
        else
            context.DrawImage(style->m_pImBackground, 0, 0);
    }

    // Holds the picture until drawing is done.
    VObjectRef<VImage> shown;
    CopyImageToRef(shown);
    if (VImage* image = shown.Get()) {
        // A scaled copy already has its final size and must not be fitted a second time.
        const bool unscaled =
            image == m_pScaledCopy || (style != nullptr && style->HasFlag(CtrlImageViewStyle::kOptNoStretch));
        if (unscaled) {
            SPoint position;
            GetPositionOfImage(image, position);
            // Only the part that fits is drawn, taken from the image's top left corner: an image
            // 300 wide in a view of 100 shows its columns 0 to 99. A smaller image is drawn whole
            // at its centred position.
            const int partWidth = std::min(image->Width(), width);
            const int partHeight = std::min(image->Height(), height);
            context.DrawImage(image, position.m_x, position.m_y, partWidth, partHeight, 0, 0, partWidth, partHeight);
        } else if (image->Width() == width && image->Height() == height) {
            context.DrawImage(image, 0, 0, width, height, 0, 0, width, height);
        } else {
            SSize size;
            SPoint position;
            // Without a usable copy the image is fitted again at each drawing.
            GetSizeOfImage(image, size, position);
            context.DrawImage(image, position.m_x, position.m_y, size.m_width, size.m_height, 0, 0, image->Width(),
                              image->Height());
        }
    }

    // Drawn after the image so that the image cannot cover it.
    if (style != nullptr && style->HasFlag(CtrlImageViewStyle::kOptBorder))
        context.DrawRect(0, 0, width, height, style->m_colBorder, eLineSolid, 1.0f);
    context.RestoreState();
}

// Returns true whether or not the click was reported, so the view counts it as handled even
// without a listener or kOptMouseHandle.
bool CtrlImageView::ReportImageViewClick(int32_t eventID, const SPoint& point)
{
    const CtrlImageViewStyle* style = GetImageViewStyle();
    if (style != nullptr && style->HasFlag(CtrlImageViewStyle::kOptMouseHandle) && m_pListener != nullptr) {
        // The modifiers of this moment, not those the event arrived with.
        ICtrlRoot* root = RootCtrlInterface();
        CtrlEvent* event = CtrlEvent::DefaultCtrlEvent(this, eventID, root != nullptr ? root->GetModifiers() : 0);
        // Must follow DefaultCtrlEvent, which resets the point of the shared event to (0, 0).
        event->SetPoint(point);
        m_pListener->ControlEvent(event);
    }
    return true;
}

bool CtrlImageView::OnMouseLButtonDown(const SPoint& point, int)
{
    return ReportImageViewClick(CtrlEvent::kMouseLBD, point);
}

bool CtrlImageView::OnMouseLButtonUp(const SPoint& point, int)
{
    return ReportImageViewClick(CtrlEvent::kMouseLBU, point);
}

bool CtrlImageView::OnMouseLButtonDblClick(const SPoint& point, int)
{
    return ReportImageViewClick(CtrlEvent::kMouseLDC, point);
}

bool CtrlImageView::OnMouseRButtonDown(const SPoint& point, int)
{
    return ReportImageViewClick(CtrlEvent::kMouseRBD, point);
}

bool CtrlImageView::OnDroppedObject(const SPoint& point, int modifiers, VObject* object, ICtrlDragSource* source)
{
    if (object == nullptr)
        return false;
    const CtrlImageViewStyle* style = GetImageViewStyle();
    // With kOptDragNDrop a string is taken as the name of an image to load and an image is shown
    // directly. Other objects, and all drops without the option, go to the base class.
    if (style != nullptr && style->HasFlag(CtrlImageViewStyle::kOptDragNDrop)) {
        if (object->IsKindOfClass(VString::TheClass())) {
            // A name that does not load still counts as handled.
            if (VImage* loaded = VImage::ImageFromTargaResource(*static_cast<VString*>(object))) {
                SetImage(loaded, SPoint(0, 0));
                // The loaded image came with a reference for the caller; after SetImage the view
                // keeps its own.
                loaded->Release();
            }
            return true;
        }
        if (object->IsKindOfClass(VImage::TheClass())) {
            SetImage(static_cast<VImage*>(object), SPoint(0, 0));
            return true;
        }
    }
    return CtrlView::OnDroppedObject(point, modifiers, object, source);
}

void CtrlImageView::SerializeAsXML(VXMLFile& file)
{
    Ctrl::SerializeAsXML(file);
    if (file.IsSaving()) {
        if (VImage* image = GetImage())
            file.WriteImageAttribute(kImageViewImageKey, image);
    } else if (file.IsLoading()) {
        // Stays null if nothing is read, and the view then keeps its image.
        VImage* read = nullptr;
        file.ReadImageAttribute(kImageViewImageKey, read);
        if (read != nullptr) {
            // Setting the image already shown would only rebuild the copy and redraw. The
            // reference from reading is released in both cases.
            if (read != GetImage())
                SetImage(read, SPoint(0, 0));
            read->Release();
        }
    }
}

VDictionary* CtrlImageView::GetParamsAsDictionary()
{
    VDictionary* dictionary = CtrlView::GetParamsAsDictionary();
    VImage* image = GetImage();
    // Without an image an empty name is stored, so the key is present either way.
    // SetParamsFromDictionary takes an empty name as nothing to load.
    VString* name = VString::NewString(image != nullptr ? image->GetName().Buffer() : "");
    const VString key(kImageViewImageKey);
    dictionary->SetObjectForKey(name, &key);
    name->Release();
    return dictionary;
}

void CtrlImageView::SetParamsFromDictionary(const VDictionary* dictionary)
{
    if (dictionary == nullptr)
        return;
    CtrlView::SetParamsFromDictionary(dictionary);
    const VString key(kImageViewImageKey);
    VObject* entry = dictionary->ObjectForKeyMutable(&key);
    // A missing entry or one that is not a string leaves the image alone.
    if (entry == nullptr || !entry->IsKindOfClass(VString::TheClass()))
        return;
    const VString& name = *static_cast<VString*>(entry);
    VImage* current = GetImage();
    // No name means no image to load; a name that does not load keeps the image shown.
    if (name.IsEmpty() || (current != nullptr && current->GetName() == name))
        return;
    if (VImage* loaded = VImage::ImageFromTargaResource(name)) {
        // Gives the image the very name it was asked for, so the comparison above recognises it
        // next time and does not load it again.
        loaded->SetName(name.Buffer());
        SetAssociatedObject(loaded);
        loaded->Release();
    }
}

} // namespace VCtrl
