/*
 * Passes text between std::string and SDL's clipboard calls; if the video subsystem did not start,
 * reads come back empty and writes are refused.
 */
#include "core/host/clipboard/sdl/SdlClipboard.h"

#include <SDL.h>

namespace VO50::host {

SdlClipboard::SdlClipboard() {
    mStarted = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

SdlClipboard::~SdlClipboard() {
    if (mStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string SdlClipboard::GetText() {
    if (!mStarted || !SDL_HasClipboardText()) return {};
    char* text = SDL_GetClipboardText();
    if (!text) return {};
    // SDL allocated this text, so it is copied before SDL_free releases it.
    std::string result(text);
    SDL_free(text);
    return result;
}

bool SdlClipboard::SetText(const std::string& text) {
    if (!mStarted || text.find('\0') != std::string::npos) return false;
    return SDL_SetClipboardText(text.c_str()) == 0;
}

}  // namespace VO50::host
