/*
 * The default image and text operations test the window's class with WindowCast before touching
 * it, and one function-local static holds the table of pointers through which they are called or
 * swapped.
 */
#include "core/script/windows/TWindowControlHooks.h"

#include "core/render/TTexture.h"
#include "core/script/windows/TImage.h"
#include "core/script/windows/TText.h"

namespace VO50 {

TWindow* MakeImageWindow(const std::shared_ptr<TTexture>& texture, float scale, int drawFlags, bool rotated) {
    auto* image = new TImage(true);
    image->SetImage(texture, scale);
    image->SetDrawFlags(drawFlags);
    image->SetRotated(rotated);
    return image;
}

bool SetImageWindowImage(TWindow* window, const str& imageName, float scale) {
    TImage* image = WindowCast<TImage>(window);
    if (!image) return false;
    // The lookup comes after the class test, so a window of another class triggers no texture
    // request.
    image->SetImage(TTexture::Get(imageName), scale);
    return true;
}

bool GetTextWindowLabel(TWindow* window, str* label) {
    TText* text = WindowCast<TText>(window);
    if (!text) return false;
    // A null label makes the call a plain test for a text window.
    if (label) *label = text->GetLabel();
    return true;
}

bool SetTextWindowLabel(TWindow* window, const str& label) {
    TText* text = WindowCast<TText>(window);
    if (!text) return false;
    text->SetLabel(label);
    return true;
}

TWindowControlHooks& WindowControlHooks() {
    static TWindowControlHooks hooks;
    return hooks;
}

}  // namespace VO50
