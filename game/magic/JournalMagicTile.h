#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TPoint.h"
#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"
#include "game/base/JournalCallback.h"
#include "game/magic/JournalMagicTileSpline.h"
#include "game/magic/MagicTile.h"

namespace VO50 {
class TAnimatedSprite;
class TAnimatedTexture;
class TLuaTable;
}  // namespace VO50

namespace zvlib {
class TM_Transform2D;
}

namespace velmora {

class MagicRandom;

// The drawn side of one magic tile, over the MagicTile that holds its
// rules (open sides, turns, colour, cell, flow): the tile sheet, the
// quarter-turn tween, the appearance (grow, shrink, spin while its
// orientation scrambles, the new colour fading in), the hit area and the
// drawn stretches.
//
// The tile sheet (an animation) holds frame t * 6 + v for the pipe of type
// t in colour variant v (0-4 the magics, 5 none), 24 + v for the base drawn
// under every tile but a box (frame 24 is also the hit area) and 36 + v for
// the colour symbol, drawn upright.
//
// Held by a shared pointer. Random draws come from the MagicRandom given
// (the library's Random by default). Main thread only.
class JournalMagicTile {
public:
    static constexpr int kBaseFrame = 24;
    static constexpr int kSymbolFrame = 36;

    // A prototype from a tile table: "tiletype", "connections",
    // "splinelength", "symbolalpha", "image", "scaleappearmax" and the times
    // (ms, truncated) "timetorotate", "timeappearscaleup",
    // "timeappearscaledown", "timeappearrotate". Its sprite is empty until
    // CreateSprite.
    explicit JournalMagicTile(const VO50::TLuaTable& table);
    // A board tile over a copy of the prototype's rules, or over the given
    // tile (one the board generator placed; its turns are shown at once).
    // It draws with the prototype's sheet.
    JournalMagicTile(const JournalMagicTile& prototype, MagicTilePtr tile);
    ~JournalMagicTile();
    JournalMagicTile(const JournalMagicTile&) = delete;
    JournalMagicTile& operator=(const JournalMagicTile&) = delete;

    // The sheet named by "image", or the prototype's when there is none.
    void CreateSprite();
    // Lets the sheet go (the journal has closed).
    void ReleaseTextures();

    // One quarter turn. Instant: the shown angle and the rules turn now,
    // then the stretches. Animated: the stretches turn now (the flow sees
    // the new sides at once) and the shown angle in timetorotate ms,
    // counted from the frame on the screen; OnRotated at its end calls the
    // record with 0.
    void Rotate(JournalCallback* callback, bool instant);
    // A turn has ended: rotation + 1, wrapped into 0..3 (the shown angle
    // then set to rotation x -0.25 turn); the pending turn record is
    // called once with value.
    void OnRotated(int value);
    void TurnSplines();
    // Stretches from the tile's place toward each side open now.
    void CreateSplines();

    // Shows the tile after delayMs: it grows to scaleappearmax and back to
    // 1 while its orientation scrambles (one quarter turn for a bar, one to
    // three for an elbow or T, none for a box), spins whole turns, and,
    // unless colour is 5, fades in that colour, which it takes at the end.
    // done is called once at the end, scaled right after it, at the end of
    // the shrink.
    void Appear(int delayMs, std::uint8_t colour, JournalCallback* done, JournalCallback* scaled);
    // Shrunk to wait for its appearance (a board just made): until Appear
    // its turns are still the solution's.
    void AwaitAppearance();
    bool AwaitsAppearance() const { return mAwaitsAppearance; }
    void OnAppearScaled();
    void OnAppearDone();

    // The flow's marks on the rules; StopFlow also forgets every stretch's
    // drain record.
    void StartFlow(int entrySides);
    void SetSplineDirections(int exitSides);
    void StopFlow();
    bool HasActiveSpline() const;

    // Base (not for a box), upright symbol (when the tile has a colour),
    // then the pipe, in colour variant 0..5, under parent.
    void Draw(int variant, const VO50::TDrawSpec& parent);
    // Inside the hit frame's rectangle under the tile's place and parent:
    // left and top edges in, right and bottom edges out.
    bool HitTest(const VO50::TPoint& point, const VO50::TDrawSpec& parent);
    void Pause();
    void Resume();

    // A saved cell {present, type, flag, colour, turns}: flag, colour and
    // that many instant quarter turns.
    void LoadCellState(const std::uint8_t* cell);

    // Puts the tile at a place of the grid (the rules' place too).
    void SetPlace(VO50::TVec2 place);
    // Takes the place the board's layout gave the rules, and its stretches.
    void FollowLayout();
    // The drawn stretches, one per stretch of the rules in their order
    // (made again when the rules' stretches changed).
    const std::vector<JournalSplinePtr>& Splines();
    // The drawn stretch over one of the rules' stretches, or null.
    JournalSplinePtr SplineFor(const MagicSplinePtr& stretch);

    // Where random draws come from (not owned; null: the library's Random).
    void SetRandom(MagicRandom* random) { mRandom = random; }

    float GetTurn() const;
    float GetScale() const;
    float GetOverlayAlpha() const;

    MagicTilePtr model;
    bool rotating = false;
    std::shared_ptr<VO50::TAnimatedSprite> sprite;
    VO50::TDrawSpec tileSpec;
    std::unique_ptr<zvlib::TM_Transform2D> tileTransform;
    VO50::TDrawSpec turnSpec;
    std::unique_ptr<zvlib::TM_Transform2D> turnTransform;
    VO50::TDrawSpec overlaySpec;
    std::unique_ptr<zvlib::TM_Transform2D> overlayTransform;
    float symbolAlpha = 0.0f;
    int timeToRotate = 0;
    int timeAppearScaleUp = 0;
    int timeAppearScaleDown = 0;
    int timeAppearRotate = 0;
    float scaleAppearMax = 0.0f;
    JournalCallback* rotateCallback = nullptr;
    JournalCallback* doneCallback = nullptr;
    JournalCallback* scaledCallback = nullptr;
    VO50::str imageName;
    std::shared_ptr<VO50::TAnimatedTexture> prototypeTexture;

private:
    void MakeTransforms();
    MagicRandom& Random();
    void DrawFrame(int frame, const VO50::TDrawSpec& spec);

    std::vector<JournalSplinePtr> mSplines;
    MagicRandom* mRandom = nullptr;
    bool mAwaitsAppearance = false;
};

using JournalTilePtr = std::shared_ptr<JournalMagicTile>;

}  // namespace velmora
