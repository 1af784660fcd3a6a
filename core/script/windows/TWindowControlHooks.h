#pragma once

#include <memory>

#include "core/foundation/str.h"

namespace VO50 {

class TTexture;
class TWindow;

// The image and text window operations that buttons and the window script
// use: by default the real image and text windows; tests swap in their own.
// An entry left null finds no such window (the operation does nothing, as it
// would for a window of another class). Main thread only.
TWindow* MakeImageWindow(const std::shared_ptr<TTexture>& texture, float scale, int drawFlags, bool rotated);
bool SetImageWindowImage(TWindow* window, const str& imageName, float scale);
bool GetTextWindowLabel(TWindow* window, str* label);
bool SetTextWindowLabel(TWindow* window, const str& label);

struct TWindowControlHooks {
    // A new image window showing the texture at the scale, with the image
    // draw flags and the rotation; null when none can be made. The caller
    // owns it until it attaches it.
    TWindow* (*makeImage)(const std::shared_ptr<TTexture>& texture, float scale, int drawFlags,
                          bool rotated) = &MakeImageWindow;
    // Shows the image of that name at the scale when the window is an image
    // window; false (nothing done) for any other window.
    bool (*setImage)(TWindow* window, const str& imageName, float scale) = &SetImageWindowImage;
    // The label of a text window into *label; false for any other window.
    bool (*getLabel)(TWindow* window, str* label) = &GetTextWindowLabel;
    // Sets the label of a text window; false for any other window.
    bool (*setLabel)(TWindow* window, const str& label) = &SetTextWindowLabel;
};

// The hooks in use.
TWindowControlHooks& WindowControlHooks();

}  // namespace VO50
