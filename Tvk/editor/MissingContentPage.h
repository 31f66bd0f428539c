#pragma once
// What the editor shows instead of its pages when the factory content (and
// with it the skins) was not found: a dark page with the message of where
// the content was looked for and what to do, wrapped to the page's width,
// drawn without any image.

#include "VCtrl/Ctrl.h"

#include "application/VFont.h"

#include "VFoundation/VString.h"

#include <string>
#include <vector>

class MissingContentPage : public VCtrl::Ctrl
{
public:
    static constexpr int kMargin = 48;
    static constexpr int kParagraphGap = 10;

    explicit MissingContentPage(const VString& message);

    using Ctrl::Draw;
    void Draw(VCtrl::IGraphicsContext& context) override;

    const std::string& GetMessage() const { return m_message; }

private:
    // The lines drawn in that font and their height; false when they do not
    // fit the page's height.
    bool Layout(VCtrl::IGraphicsContext& context, VApplication::VFont* font, std::vector<std::string>& lines, int& lineHeight);

    std::string m_message;
};
