#pragma once

#include <memory>

#include "core/render/TDebugPanelText.h"
#include "core/script/text/TTextGraphic.h"

namespace VO50 {

// The renderer's debug panel text over a text graphic: the default font,
// white, no wrapping, on a 512 x 512 box. Main thread.
class TDebugPanelTextGraphic final : public TDebugPanelText {
public:
    // Line height of the panel's text in pixels: four lines fill most of
    // the panel's 64-pixel box.
    static constexpr int32_t kFontSize = 14;

    TDebugPanelTextGraphic();

    void SetText(const str& text) override;
    void Draw() override;

    const TTextGraphic& GetGraphic() const { return *mGraphic; }

private:
    std::unique_ptr<TTextGraphic> mGraphic;
};

}  // namespace VO50
