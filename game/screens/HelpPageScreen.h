#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/render/TDrawSpec.h"
#include "core/script/windows/TWindowRef.h"
#include "lib/widgets/GameWindow.h"

namespace VO50 {
class TTexture;
}

namespace zvlib {
class KTButton;
class TextObject;
class TM_Transform;
class TM_Transform2D;
}  // namespace zvlib

namespace velmora {

using VO50::str;

// One page of a help screen: its picture (may be empty) and its text.
struct HelpPage {
    std::shared_ptr<VO50::TTexture> picture;
    str text;
};

// What the help screen and the magic help screen share: pages of a text
// and a picture that fade in and out together, the page buttons "pageleft"
// and "pageright", and the Lua function "FadeOutHelpScreen".
//
// Keys: "textobject" (the text's description), "textformat" and
// "textureformat" (name patterns with one number: the page's string-table
// key and picture), "picturex" and "picturey" (the picture's top-left
// corner), "fadetime" (ms of a page fade; 200 until read) and
// "dialogfadeintime" (ms before the first page fades in).
//
// A screen without its text object or without pages draws none of them; a
// page without a picture draws its text alone. A page button that a script
// destroys is done without, with a log line; the pages still turn. The Lua functions each
// screen binds stay its own until a newer screen takes them; its destructor
// clears them only while they are still its own. Main thread only.
class HelpPageScreen : public zvlib::GameWindow {
public:
    HelpPageScreen();
    ~HelpPageScreen() override;

    bool Update() override;
    void PostDraw() override;
    bool OnMessage(VO50::TMessage*) override { return false; }
    // Clicks go on to the page buttons.
    bool OnMouseDown(const VO50::TPoint&) override { return false; }

    // The page content fades to 0 over the fade time, at once.
    void FadeOutHelpScreen();

    // --- state, for tests -------------------------------------------------------
    // -1 while there is no page.
    int GetCurrentPage() const { return current; }
    size_t GetPageCount() const { return pages.size(); }
    const HelpPage* GetPage(size_t i) const { return i < pages.size() ? &pages[i] : nullptr; }
    zvlib::TextObject* GetText() const { return text.get(); }
    float GetPageAlpha() const { return fadeSpec.alpha; }
    float GetPictureX() const { return pictureSpec.matrix.m[2][0]; }
    float GetPictureY() const { return pictureSpec.matrix.m[2][1]; }
    int GetFadeTime() const { return fadeTime; }
    bool IsTurning() const { return turning; }
    zvlib::KTButton* GetPageButton(int i) const {
        return i == 0 || i == 1 ? pageButtons[size_t(i)].Get() : nullptr;
    }

protected:
    // The text object from "textobject"; false (reported with the source's
    // name) without the table.
    bool ReadTextObject(VO50::TWindowStyle* style, const char* source);
    // The page for number n from the two name patterns.
    HelpPage MakePage(VO50::TWindowStyle* style, unsigned n) const;
    // "pageleft" and "pageright" (library buttons only), a new fade
    // transform on the page alpha at 0, and the picture's place.
    void PrepareFade(float pictureX, float pictureY);
    // Every tween of the page fade removed, then one to the alpha after the
    // delay; with the callback OnPageFadedOut runs once it has ended.
    void FadePage(int duration, float targetAlpha, bool withCallback, int delay);
    virtual void OnPageFadedOut() {}
    void ShowCurrentText();
    // Page button i (0 left, 1 right) shown or hidden; a destroyed one is
    // logged once and left out.
    void ShowPageButton(int i, bool shown);
    void NoticeLostButtons();

    std::shared_ptr<zvlib::TextObject> text;
    std::vector<HelpPage> pages;
    std::array<VO50::TWindowHandle<zvlib::KTButton>, 2> pageButtons;
    VO50::TDrawSpec pictureSpec;
    VO50::TDrawSpec fadeSpec;
    std::unique_ptr<zvlib::TM_Transform2D> fadeTransform;
    int current = -1;
    int boundary = -1;
    int fadeTime = 200;
    int direction = 1;
    bool turning = false;

private:
    static void PageFadedOut(void* owner, zvlib::TM_Transform*, int);
};

}  // namespace velmora
