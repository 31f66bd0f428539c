#pragma once
// Checks the captions a skin puts beside its controls: each reads its text,
// lies inside its page, covers no other control and sits next to the
// control it names (above it or below it, across its centre).

#include "VCtrl/Ctrl.h"
#include "VCtrl/CtrlLabel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace brontel::test {

// Strictly overlapping: rectangles that only touch do not.
inline bool RectsOverlap(const SRect& a, const SRect& b)
{
    return a.m_origin.m_x < b.m_origin.m_x + b.m_size.m_width && b.m_origin.m_x < a.m_origin.m_x + a.m_size.m_width &&
           a.m_origin.m_y < b.m_origin.m_y + b.m_size.m_height && b.m_origin.m_y < a.m_origin.m_y + a.m_size.m_height;
}

// The controls of the page's tree that the caption overlaps, by name; the
// page's panels that hold the caption and the names in `ignored` are left out.
inline std::set<std::string> ControlsUnderCaption(VCtrl::Ctrl& page, VCtrl::Ctrl& caption,
                                                  const std::set<std::string>& ignored)
{
    std::set<std::string> under;
    const SRect own = caption.AbsRect();
    struct Walk
    {
        static void Into(VCtrl::Ctrl& parent, VCtrl::Ctrl& caption, const SRect& own,
                         const std::set<std::string>& ignored, std::set<std::string>& under)
        {
            for (int i = 0; i < parent.ChildCtrlCount(); ++i) {
                VCtrl::Ctrl* child = parent.GetChildAtIndex(i);
                if (child == nullptr || child == &caption || !child->IsVisible())
                    continue;
                const std::string name = child->GetName().Buffer() != nullptr ? child->GetName().Buffer() : "";
                if (ignored.count(name) != 0)
                    continue;
                const SRect r = child->AbsRect();
                if (!RectsOverlap(own, r))
                    continue;
                if (child->ChildCtrlCount() > 0)
                    Into(*child, caption, own, ignored, under);
                else
                    under.insert(name);
            }
        }
    };
    Walk::Into(page, caption, own, ignored, under);
    return under;
}

inline void ExpectCaptionBeside(VCtrl::Ctrl& page, const char* name, const char* text, VCtrl::Ctrl* control,
                                const std::set<std::string>& ignored = {})
{
    SCOPED_TRACE(name);
    VCtrl::Ctrl* found = page.GetChildWithName(name, true);
    ASSERT_NE(nullptr, found);
    ASSERT_TRUE(found->IsKindOfClass(VCtrl::CtrlLabel::TheClass()));
    auto* label = static_cast<VCtrl::CtrlLabel*>(found);
    EXPECT_STREQ(text, label->GetText().Buffer());
    const SRect own = label->AbsRect();
    const SRect area = page.AbsRect();
    EXPECT_TRUE(area.ContainsRect(own)) << "inside the page";
    EXPECT_TRUE(ControlsUnderCaption(page, *label, ignored).empty())
        << "covers " << *ControlsUnderCaption(page, *label, ignored).begin();
    ASSERT_NE(nullptr, control);
    const SRect named = control->AbsRect();
    const int centre = named.m_origin.m_x + named.m_size.m_width / 2;
    EXPECT_TRUE(own.m_origin.m_x <= centre && centre <= own.m_origin.m_x + own.m_size.m_width) << "across its centre";
    const int gapAbove = named.m_origin.m_y - (own.m_origin.m_y + own.m_size.m_height);
    const int gapBelow = own.m_origin.m_y - (named.m_origin.m_y + named.m_size.m_height);
    EXPECT_TRUE((gapAbove >= 0 && gapAbove <= 12) || (gapBelow >= 0 && gapBelow <= 4)) << "next to it";
}

} // namespace brontel::test
