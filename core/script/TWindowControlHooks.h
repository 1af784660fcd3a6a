#pragma once

#include <memory>

#include "core/foundation/str.h"

namespace VO50 {

class TTexture;
class TWindow;

// What buttons and the window script need of the image and text window
// classes, reached without depending on those classes: each class fills
// its entries when it is set up. An entry left null finds no such window
// (the operation does nothing, as it would for a window of another class).
// Main thread only.
struct TWindowControlHooks {
    // A new image window showing the texture at the scale, with the image
    // draw flags and the rotation; null when none can be made. The caller
    // owns it until it attaches it.
    TWindow* (*makeImage)(const std::shared_ptr<TTexture>& texture, float scale, int drawFlags,
                          bool rotated) = nullptr;
    // Shows the image of that name at the scale when the window is an image
    // window; false (nothing done) for any other window.
    bool (*setImage)(TWindow* window, const str& imageName, float scale) = nullptr;
    // The label of a text window into *label; false for any other window.
    bool (*getLabel)(TWindow* window, str* label) = nullptr;
    // Sets the label of a text window; false for any other window.
    bool (*setLabel)(TWindow* window, const str& label) = nullptr;
};

// The hooks in use; filled by the image and text window classes.
TWindowControlHooks& WindowControlHooks();

}  // namespace VO50
