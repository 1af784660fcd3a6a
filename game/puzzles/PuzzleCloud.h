#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "lib/frame/TM_Transform.h"

namespace VO50 {
class TLuaTable;
class TSprite;
}  // namespace VO50

namespace velmora {

using VO50::str;
using VO50::TVec2;

// One cloud of the cloud gathering: it breathes and sways while it waits;
// the active cloud shows its row of symbols (the rotations its stones must
// show); a gathered cloud drifts away and fades out. Main thread only.
class PuzzleCloud {
public:
    static constexpr uint32_t kPeriod = 1500;

    // Entry keys: "image", "symbols", "x", "y" (the image's centre), "tint"
    // (grey level), "symbolsoffsetx", "symbolsoffsety" (the symbols' centre
    // from the image's) and "solution" (entries 1 to 4).
    explicit PuzzleCloud(const VO50::TLuaTable& entry);
    ~PuzzleCloud();
    PuzzleCloud(const PuzzleCloud&) = delete;
    PuzzleCloud& operator=(const PuzzleCloud&) = delete;

    // The breathing (alpha) and swaying loops, each step after its own
    // random delay of 0 to 500 ms.
    void StartIdle();
    // Shows the symbols (fading them in) when it becomes active.
    void SetActive(bool active);
    // Drifts up and away and fades out; fading until that has ended.
    void Gather();
    // A cloud gathered before the location was saved: gone at once.
    void RestoreGathered();
    void Draw();
    void LoadTextures();
    void UnloadTextures();

    bool IsActive() const { return mActive; }
    bool IsGathered() const { return mGathered; }
    bool IsFading() const { return mFading; }
    const std::vector<int>& GetSolution() const { return mSolution; }
    TVec2 GetPosition() const;
    float GetAlpha() const;
    float GetSymbolsAlpha() const;
    const str& GetImageName() const { return mImageName; }
    const str& GetSymbolsName() const { return mSymbolsName; }

private:
    static void OnFaded(void* self, zvlib::TM_Transform*, int);

    str mImageName;
    str mSymbolsName;
    std::shared_ptr<VO50::TSprite> mImage;
    std::shared_ptr<VO50::TSprite> mSymbols;
    bool mActive = false;
    std::vector<int> mSolution;
    bool mGathered = false;
    bool mFading = false;
    std::unique_ptr<zvlib::TM_Transform2D> mImageTransform;
    std::unique_ptr<zvlib::TM_Transform2D> mSymbolsTransform;
};

}  // namespace velmora
