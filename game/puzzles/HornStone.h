#pragma once

#include <memory>

#include "game/puzzles/PuzzleCrystal.h"

namespace VO50 {
class TSprite;
}

namespace velmora {

// One of the five horn stones: a stone (the image's second frame, always
// drawn) that lights up (the first frame) when the player sounds it, with a
// shell that glows instead when the game plays it. Lights and fades as a
// crystal does; its flash pulses longer and is silent, and only its opaque
// pixels take clicks. Main thread only.
class HornStone : public PuzzleCrystal {
public:
    // Entry keys as a crystal's, and "shell" = { image, x, y }: the shell's
    // picture and its top-left corner.
    HornStone(const VO50::TLuaTable& entry, const VO50::TLuaTable& info);
    ~HornStone() override;

    // As PuzzleCrystal::SetLit; lighting it stores shell: the played stone
    // shows its shell.
    void SetLit(bool on, bool flash, bool shell);
    // A pulse of the lit image for seven flash times; the stone stays silent.
    void Flash(bool withSound) override;
    // An opaque enough pixel (alpha 127) of the stone's shape.
    bool HitTest(const TVec2& point) override;
    void Draw(const VO50::TDrawSpec& spec) override;
    void LoadTextures() override;
    void UnloadTextures() override;

    bool HasShell() const { return mShell; }
    const str& GetShellName() const { return mShellName; }

protected:
    uint32_t FlashLength() const override { return 7; }

private:
    bool mShell = false;
    str mShellName;
    std::shared_ptr<VO50::TSprite> mShellSprite;
};

}  // namespace velmora
