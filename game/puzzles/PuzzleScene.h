#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/foundation/str.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/frame/KeptPress.h"

namespace VO50 {
class TLuaTable;
class TScript;
}  // namespace VO50

namespace velmora {

using VO50::str;
using VO50::TVec2;

// Fires a story event through the main script's GameplayActivateEvent (the
// play screen makes it its pending event). The name reaches Lua as a value,
// never as part of the Lua text.
void ActivateGameplayEvent(const str& name);

// What the puzzle scenes share: the three cursor names of their description
// script, the pressed, hover, complete and skip-timer flags, the skip flag
// that the play screen's skip button sets, the exit report, the cheat key
// and the framing of their saved record (their own bytes first, then the
// library scene's record). Main thread only.
class PuzzleScene : public zvlib::GameplayScene {
public:
    // The library scene's arguments as the play window passes them, then
    // the script in which the puzzle's description has just run. Reads the
    // cursor globals "gs_cursorHandClosed", "gs_cursorPointer" and
    // "gs_cursorDefaultBusy" (empty when missing). Every puzzle scene reads
    // its script only while it is built.
    PuzzleScene(const str& name, zvlib::GameplayFactory& factory, const VO50::TLuaTable& sceneTable,
                const VO50::TLuaTable& entityInfo, const VO50::TLuaTable* playlistTable,
                const VO50::TLuaTable* sceneInfo, VO50::TScript& script);
    ~PuzzleScene() override;

    // Set by the play screen's skip button on the current scene; the scene
    // finishes at its next solution check. Never cleared by the scene.
    void SetSkipPressed() { mSkipPressed = true; }
    bool IsSkipPressed() const { return mSkipPressed; }
    bool IsComplete() const { return mComplete; }
    bool IsPressed() const { return mPressed; }
    bool IsHover() const { return mHover; }
    bool IsSkipTimerRunning() const { return mSkipTimerRunning; }
    const str& GetPressedCursor() const { return mCursorPressed; }
    const str& GetPointerCursor() const { return mCursorPointer; }
    const str& GetBusyCursor() const { return mCursorBusy; }

    // Whether the puzzle's own bytes or its progress have changed since the
    // last call (the first call takes them as they are): a step of play the
    // play screen saves once it has settled.
    bool TakeProgressChanged();

    // The six game-state writes of a finished puzzle, named after the scene.
    void ReportPuzzleScreenExit();

    // The library scene's update, the presses kept for their targets handed
    // on, and the skip button kept to this scene: once its timer runs, the
    // button is up while the scene is shown and down while another is (it
    // starts filling again on the way back).
    void Update(uint32_t dtMs, bool isCurrent, bool inputAllowed) override;

    // Every press on a puzzle comes through here, so that each is answered
    // the same way whatever the frames: a press on a target drawn at rest is
    // taken (TakePress) at once, and what its answer starts counts from the
    // frame on the screen, so that the next frame drawn shows it; or, when
    // the target is still answering a press that no frame has drawn yet, the
    // press is kept for that target (zvlib::KeptPress) and given to it at
    // the first update that finds it free (its answer counted from the
    // frame shown before that update). Presses on the puzzle's targets made
    // after a kept one wait behind it, in order. Kept presses go, with a
    // line, when the scene is left or its play stops.
    bool OnMouseDown(const TVec2& point) final;
    // Presses kept for their targets now.
    size_t GetKeptPressCount() const { return mKept.Count(); }

    // The first byte of a record's progress block. The library's record
    // starts with its active flag (0 or 1), so a record saved without the
    // block reads as before: nothing to take up.
    static constexpr uint8_t kProgressTag = 0xA7;

    // Own bytes first, then the progress block (when the scene has
    // progress to keep), then the library scene's record.
    void SaveState(std::vector<uint8_t>& blob) override;
    bool LoadState(const uint8_t* bytes, size_t size, size_t& used) override;
    uint32_t GetStateSize() override;
    // The play window's check of a saved record: the library's part is read
    // behind the puzzle's own bytes.
    bool ReadState(const uint8_t* bytes, size_t size, zvlib::SceneState& state, size_t& used,
                   size_t animationCount) override;

    // The process-wide "default" cursor name.
    static const str& DefaultCursor();
    // The developer key that finishes a puzzle: PageUp, in cheat mode only.
    static bool IsCheatKey(int key);

    // While it lives, the scenes built read their description from file:
    // what they report missing is logged with the file's name.
    class DescriptionFile {
    public:
        explicit DescriptionFile(const str& file);
        ~DescriptionFile();
        DescriptionFile(const DescriptionFile&) = delete;
        DescriptionFile& operator=(const DescriptionFile&) = delete;

    private:
        str mPrevious;
    };

protected:
    // What a scene made of a press: refused (not reported taken unless
    // handled), taken (target: what answers it, whose answer runs from now),
    // or kept for target, which still answers an earlier press.
    struct Press {
        enum Kind : uint8_t { kRefused, kTaken, kKept };
        Kind kind = kRefused;
        bool handled = false;
        int target = -1;

        static Press Refused(bool handled = false) { return {kRefused, handled, -1}; }
        static Press Taken(int target, bool handled = true) { return {kTaken, handled, target}; }
        static Press Kept(int target) { return {kKept, true, target}; }
    };
    // The scene's own answer to a press at point (in scene coordinates).
    // Return Kept only where MayKeepFor(target) allows it, for the target
    // that TargetAt finds there.
    virtual Press TakePress(const TVec2&) { return Press::Refused(); }
    // A press on target, which still answers an earlier one, may be kept:
    // that answer began since the frame on the screen was drawn (the player
    // saw the target at rest), or a kept press is being handed on.
    bool MayKeepFor(int target) const;

    // The bytes this scene keeps before the library's record.
    virtual size_t GetOwnStateSize() const { return 0; }
    virtual void SaveOwnState(std::vector<uint8_t>&) {}
    // Called with GetOwnStateSize() bytes once the library's record behind
    // them has been restored.
    virtual void LoadOwnState(const uint8_t*) {}

    // What the player has done in the puzzle that leaving the scene keeps
    // and a scene built anew would not have (wands turned, stones turned,
    // the round or pattern reached): at most 255 bytes, written as a block
    // that starts with kProgressTag and its byte count.
    virtual void SaveProgress(std::vector<uint8_t>&) const {}
    // The block's bytes (whatever their number: each value is held to its
    // range), after LoadOwnState.
    virtual void LoadProgress(const uint8_t*, size_t) {}

    // Starts the skip timer unless it runs; stops it if it runs.
    void BeginSkipTimer();
    void EndSkipTimer();
    // Names the scene's loading gathers before the scene is shown, so that
    // the puzzle's own pictures are there from its first frame.
    void AddPreloadImage(const str& name);
    void AddPreloadAnimation(const str& name);
    // A missing description table or entry: logged with the quit flag.
    void ReportMissing(const char* message, const char* sourceFile, int line) const;
    // A mistake of the description that the scene plays on with: one line
    // naming the scene and the description's file.
    void SayInDescription(const str& what) const;

    str mCursorPressed;
    str mCursorPointer;
    str mCursorBusy;
    bool mPressed = false;
    bool mHover = false;
    bool mComplete = false;
    bool mSkipTimerRunning = false;
    bool mSkipPressed = false;

private:
    void KeepPress(const TVec2& point, int target);
    void HandOnKeptPresses(uint32_t dtMs, bool isCurrent, bool inputAllowed);

    // The presses kept for the puzzle's targets, in order.
    zvlib::KeptPress mKept;
    // The targets whose answers began since the last update: the frame on
    // the screen shows them at rest.
    std::vector<int> mAnsweredUndrawn;

    // The progress block at bytes (size bytes there): its length (0 when
    // the record has none), or false when it runs past them.
    static bool MeasureProgress(const uint8_t* bytes, size_t size, size_t& length);
    std::vector<uint8_t> ProgressBlock() const;

    // The own bytes and progress block last seen by TakeProgressChanged.
    std::vector<uint8_t> mProgressSeen;
    bool mProgressTaken = false;

    // This scene put the play screen's skip button up (it is shared by
    // every puzzle scene of the location).
    bool mSkipShown = false;
};

}  // namespace velmora
