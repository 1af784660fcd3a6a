/*
 * Forwards SetText, which lays the words out at once when they change, and Draw, which paints at
 * the origin with GetHeight as the height limit.
 */
#include "core/script/text/TDebugPanelTextGraphic.h"

namespace VO50 {

TDebugPanelTextGraphic::TDebugPanelTextGraphic()
    : mGraphic(TTextGraphic::Create(str(), 512, 512, TTextGraphic::kNoWrap, str(), kFontSize,
                                    TColor(1.0f, 1.0f, 1.0f, 1.0f))) {}

void TDebugPanelTextGraphic::SetText(const str& text) {
    mGraphic->SetText(text);
}

void TDebugPanelTextGraphic::Draw() {
    mGraphic->Draw(TVec2(0.0f, 0.0f), uint32_t(mGraphic->GetHeight()), 1.0f, 1.0f, nullptr);
}

}  // namespace VO50
