/*
 * Draws the current page, a text and a picture, under one shared alpha and fades it through the
 * transform manager. A derived screen reads the text object, fills the pages, calls PrepareFade,
 * sets current and then starts the first fade. The fade transform works on fadeSpec, which
 * PostDraw applies to both text and picture. A fade with a callback comes back through the static
 * PageFadedOut to the virtual OnPageFadedOut, where a derived screen can change the page.
 */
#include "game/screens/HelpPageScreen.h"

#include <algorithm>

#include "core/foundation/Log.h"
#include "core/render/TRenderer.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/windows/TWindowStyle.h"
#include "game/screens/ScreenSupport.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/TextObject.h"

namespace velmora {

using namespace VO50;

HelpPageScreen::HelpPageScreen() = default;

// The fade transform's own destructor takes its tweens out of the manager.
HelpPageScreen::~HelpPageScreen() {
    // Goes first, because a waiting tween callback holds a raw pointer to this screen.
    fadeTransform.reset();
    pages.clear();
    text.reset();
}

bool HelpPageScreen::ReadTextObject(TWindowStyle* style, const char* source) {
    std::unique_ptr<TLuaTable> table(style ? style->GetTable("textobject") : nullptr);
    if (!table) {
        zvlib::ReportError("The helpscreen doesn't have a text object table", source, __LINE__, false);
        return false;
    }
    text = zvlib::CreateTextObject(table.get());
    return true;
}

HelpPage HelpPageScreen::MakePage(TWindowStyle* style, unsigned n) const {
    HelpPage page;
    // The two halves are independent: an empty key or picture name just leaves that half of the
    // page empty.
    const str key = FormatNumbered(style->GetString("textformat", str()), n);
    if (key.IsNotEmpty()) page.text = TableText(key);
    const str picture = FormatNumbered(style->GetString("textureformat", str()), n);
    if (picture.IsNotEmpty()) page.picture = TTexture::Get(picture);
    return page;
}

void HelpPageScreen::PrepareFade(float pictureX, float pictureY) {
    pageButtons[0] = FindButton(this, "pageleft");
    pageButtons[1] = FindButton(this, "pageright");
    fadeTransform = std::make_unique<zvlib::TM_Transform2D>(&fadeSpec);
    // FadePage tweens from the current value, so this 0 is where the first fade-in starts.
    fadeSpec.alpha = 0.0f;
    pictureSpec = TDrawSpec(TVec2(pictureX, pictureY), 1.0f, 1.0f, 0);
}

void HelpPageScreen::NoticeLostButtons() {
    const char* const names[2] = {"pageleft", "pageright"};
    for (int i = 0; i < 2; ++i)
        if (pageButtons[size_t(i)].TakeLost())
            WriteLog(str::Format("%s %s: its button '%s' was destroyed; the pages turn without it",
                                 GetClassName(), GetName().CStr(), names[i]));
}

void HelpPageScreen::ShowPageButton(int i, bool shown) {
    // Checked here as well as in Update, so a button destroyed since the last frame is logged
    // before it is used.
    NoticeLostButtons();
    ShowButton(pageButtons[size_t(i)].Get(), shown);
}

bool HelpPageScreen::Update() {
    NoticeLostButtons();
    return zvlib::GameWindow::Update();
}

void HelpPageScreen::ShowCurrentText() {
    if (text && current >= 0 && size_t(current) < pages.size()) text->SetText(pages[size_t(current)].text);
}

void HelpPageScreen::FadePage(int duration, float targetAlpha, bool withCallback, int delay) {
    if (!fadeTransform) return;
    zvlib::TransformManager* tweens = zvlib::TransformManager::Instance();
    if (!tweens) {
        // Without the tween manager the page is there at once.
        fadeTransform->SetAlpha(targetAlpha);
        // Runs inside this call, and the override may call FadePage again. State that the callback
        // reads must therefore be set before FadePage is called.
        if (withCallback) OnPageFadedOut();
        return;
    }
    // Two fades must not drive the same alpha. The new one starts from the alpha reached so far,
    // so a fade cut short does not jump.
    tweens->RemoveTarget(fadeTransform.get());
    auto* step = new zvlib::TM_Step();
    // Negative times are raised to 0 before the cast: -1 would otherwise become 4294967295 ms,
    // about 50 days.
    step->Add(new zvlib::TM_Alpha(uint32_t(std::max(duration, 0)), uint32_t(std::max(delay, 0)), targetAlpha,
                                  zvlib::kCurrentValue, 3));
    tweens->Add(fadeTransform.get(), step,
                withCallback ? new zvlib::TM_CallBack{this, &HelpPageScreen::PageFadedOut} : nullptr);
}

void HelpPageScreen::PageFadedOut(void* owner, zvlib::TM_Transform*, int) {
    static_cast<HelpPageScreen*>(owner)->OnPageFadedOut();
}

void HelpPageScreen::FadeOutHelpScreen() {
    FadePage(fadeTime, 0.0f, false, 0);
}

void HelpPageScreen::PostDraw() {
    zvlib::GameWindow::PostDraw();
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer) return;
    // Begin2d is called only when the renderer is not in 2D yet, and the guard is told whether
    // this call entered it.
    Begin2dGuard guard(!renderer->IsIn2d() && renderer->Begin2d());
    if (text) text->Draw(fadeSpec);
    if (current < 0 || size_t(current) >= pages.size() || !pages[size_t(current)].picture) return;
    // The picture is drawn centred on ("picturex", "picturey").
    TDrawSpec picture;
    pictureSpec.Compose(picture, fadeSpec);
    pages[size_t(current)].picture->Draw(picture);
}

}  // namespace velmora
