#include "game/puzzles/PuzzleScene.h"

#include <algorithm>
#include <string>

#include "core/foundation/Log.h"
#include "core/foundation/TPlatformEvent.h"
#include "core/platform/TGameState.h"
#include "core/script/lua/TScript.h"
#include "game/puzzles/PuzzleTweens.h"
#include "lib/adventure/SceneState.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/widgets/KTButton.h"

namespace velmora {

void ActivateGameplayEvent(const str& name) {
    zvlib::RunMainScriptWith("GameplayActivateEvent( ... );", name);
}

PuzzleScene::PuzzleScene(const str& name, zvlib::GameplayFactory& factory, const VO50::TLuaTable& sceneTable,
                         const VO50::TLuaTable& entityInfo, const VO50::TLuaTable* playlistTable,
                         const VO50::TLuaTable* sceneInfo, VO50::TScript& script)
    : zvlib::GameplayScene(name, factory, sceneTable, entityInfo, playlistTable, sceneInfo),
      mKept(str::Format("Puzzle scene %s", name.CStr()).CStr()) {
    mCursorPressed = script.GetGlobalString("gs_cursorHandClosed");
    mCursorPointer = script.GetGlobalString("gs_cursorPointer");
    mCursorBusy = script.GetGlobalString("gs_cursorDefaultBusy");
}

PuzzleScene::~PuzzleScene() = default;

const str& PuzzleScene::DefaultCursor() {
    static const str kDefault("default");
    return kDefault;
}

bool PuzzleScene::IsCheatKey(int key) {
    return zvlib::IsCheatMode() && key == VO50::kKeyPageUp;
}

void PuzzleScene::ReportPuzzleScreenExit() {
    if (!mGameState) return;
    mGameState->SetState("GoalName", mName);
    mGameState->SetState("begin-status", "PuzzleScreenExit");
    mGameState->SetState("add-state", "GoalName");
    mGameState->SetState("add-state", "PlayTime");
    mGameState->SetState("add-state", "NumProgClicks");
    mGameState->SetState("end-status", "PuzzleScreenExit");
}

namespace {

// A target of the scene, in words, for the log.
std::string TargetWords(int target) {
    return str::Format("its target %d", target).CStr();
}

}  // namespace

bool PuzzleScene::OnMouseDown(const TVec2& point) {
    // Taken now, a press behind a kept one would be answered before it.
    if (mKept.IsKept()) {
        const int target = TargetAt(point);
        if (target >= 0) {
            KeepPress(point, target);
            return true;
        }
    }
    const zvlib::PressAnswer answer(zvlib::FrameOnScreen(false));
    const Press press = TakePress(point);
    if (press.kind == Press::kKept) {
        KeepPress(point, press.target);
        return true;
    }
    if (press.kind == Press::kTaken) mAnsweredUndrawn.push_back(press.target);
    return press.handled;
}

bool PuzzleScene::MayKeepFor(int target) const {
    return mKept.IsHandingOn() ||
           std::find(mAnsweredUndrawn.begin(), mAnsweredUndrawn.end(), target) != mAnsweredUndrawn.end();
}

void PuzzleScene::KeepPress(const TVec2& point, int target) {
    mKept.Keep(VO50::TPoint(int(point.x), int(point.y)), zvlib::KeptPress::Target{this, target},
               TargetWords(target));
}

void PuzzleScene::HandOnKeptPresses(uint32_t dtMs, bool isCurrent, bool inputAllowed) {
    if (!mKept.IsKept()) return;
    // The scene left or its play stopped (a box over it, its end): what the
    // hand did before that is not taken afterwards.
    if (!isCurrent) return mKept.DropAll("the scene was left");
    if (mComplete) return mKept.DropAll("the puzzle is complete");
    if (!inputAllowed)
        return mKept.DropAll("the play screen stopped the scene's play (a box, a wait, a hint)");
    const zvlib::PressAnswer answer(zvlib::FrameOnScreen(true));
    using Now = zvlib::KeptPress::Now;
    mKept.HandOn(
        [this](const zvlib::KeptPress::Press& kept, std::string& why) {
            const int now = TargetAt(TVec2(float(kept.at.x), float(kept.at.y)));
            if (now == kept.target.part) return Now::kFree;
            why = now < 0 ? "nothing of the scene's takes a press there now"
                          : "the scene's target there is " + TargetWords(now) + " now";
            return Now::kGone;
        },
        // Still answering the press before it, the target keeps it.
        [this](const zvlib::KeptPress::Press& kept) {
            return TakePress(TVec2(float(kept.at.x), float(kept.at.y))).kind != Press::kKept;
        });
    if (mKept.IsKept()) mKept.Age(dtMs);
}

void PuzzleScene::Update(uint32_t dtMs, bool isCurrent, bool inputAllowed) {
    zvlib::GameplayScene::Update(dtMs, isCurrent, inputAllowed);
    HandOnKeptPresses(dtMs, isCurrent, inputAllowed);
    // The frame after this update draws every answer given so far.
    mAnsweredUndrawn.clear();
    if (!mSkipTimerRunning) return;
    if (!isCurrent) {
        // Left by its way out: the button would stay on the next scene.
        if (mSkipShown) StopSkipTimer();
        mSkipShown = false;
        return;
    }
    // Back in the puzzle, or another puzzle's leaving took the button down
    // in this same frame.
    const zvlib::KTButton* button = GetSkipButton();
    if (!mSkipShown || (button && !(button->GetFlags() & VO50::kWindowVisible))) {
        StartSkipTimer();
        mSkipShown = true;
    }
}

void PuzzleScene::BeginSkipTimer() {
    if (mSkipTimerRunning) return;
    StartSkipTimer();
    mSkipTimerRunning = true;
    mSkipShown = true;
}

void PuzzleScene::EndSkipTimer() {
    if (!mSkipTimerRunning) return;
    // The button is another scene's while this one is not shown.
    if (mSkipShown) StopSkipTimer();
    mSkipTimerRunning = false;
    mSkipShown = false;
}

void PuzzleScene::AddPreloadImage(const str& name) {
    std::vector<str>& names = mEntityList.GetExtraImageNames();
    if (name.IsNotEmpty() && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
}

void PuzzleScene::AddPreloadAnimation(const str& name) {
    if (name.IsNotEmpty()) mEntityList.AddAnimationName(name);
}

namespace {
// The description file of the scene being built (main thread only).
str gDescriptionFile;
}  // namespace

PuzzleScene::DescriptionFile::DescriptionFile(const str& file) : mPrevious(gDescriptionFile) {
    gDescriptionFile = file;
}

PuzzleScene::DescriptionFile::~DescriptionFile() {
    gDescriptionFile = mPrevious;
}

void PuzzleScene::ReportMissing(const char* message, const char* sourceFile, int line) const {
    // The message names the key; the content's author needs the file too.
    if (gDescriptionFile.IsNotEmpty()) SayInDescription(str(message));
    zvlib::ReportError(message, sourceFile, line, true);
}

void PuzzleScene::SayInDescription(const str& what) const {
    if (gDescriptionFile.IsNotEmpty())
        VO50::WriteLog(str::Format("Puzzle scene %s, described in %s: %s", mName.CStr(),
                                   gDescriptionFile.CStr(), what.CStr()));
    else
        VO50::WriteLog(str::Format("Puzzle scene %s: %s", mName.CStr(), what.CStr()));
}

std::vector<uint8_t> PuzzleScene::ProgressBlock() const {
    std::vector<uint8_t> progress;
    SaveProgress(progress);
    if (progress.empty()) return progress;
    if (progress.size() > zvlib::kMaxStateCount) {
        VO50::WriteLog(
            str::Format("Scene %s: its progress (%d bytes) does not fit a saved record; it is left out",
                        mName.CStr(), int(progress.size())));
        return {};
    }
    std::vector<uint8_t> block = {kProgressTag, uint8_t(progress.size())};
    block.insert(block.end(), progress.begin(), progress.end());
    return block;
}

bool PuzzleScene::MeasureProgress(const uint8_t* bytes, size_t size, size_t& length) {
    length = 0;
    if (size == 0 || bytes[0] != kProgressTag) return true;
    if (size < 2 || size - 2 < bytes[1]) return false;
    length = 2 + size_t(bytes[1]);
    return true;
}

bool PuzzleScene::TakeProgressChanged() {
    std::vector<uint8_t> now;
    SaveOwnState(now);
    const std::vector<uint8_t> progress = ProgressBlock();
    now.insert(now.end(), progress.begin(), progress.end());
    const bool changed = mProgressTaken && now != mProgressSeen;
    mProgressTaken = true;
    mProgressSeen.swap(now);
    return changed;
}

void PuzzleScene::SaveState(std::vector<uint8_t>& blob) {
    SaveOwnState(blob);
    const std::vector<uint8_t> progress = ProgressBlock();
    blob.insert(blob.end(), progress.begin(), progress.end());
    GameplayScene::SaveState(blob);
}

bool PuzzleScene::LoadState(const uint8_t* bytes, size_t size, size_t& used) {
    const size_t own = GetOwnStateSize();
    size_t progress = 0;
    if (!bytes || size < own || !MeasureProgress(bytes + own, size - own, progress)) {
        VO50::WriteLog(
            str::Format("Saved state of scene %s is shorter than its puzzle's %d bytes; the scene "
                        "starts fresh",
                        mName.CStr(), int(own + progress)));
        return false;
    }
    // The library's record is checked first, so that a record that does not
    // fit changes nothing of the puzzle either.
    const size_t head = own + progress;
    if (!GameplayScene::LoadState(bytes + head, size - head, used)) return false;
    used += head;
    if (own) LoadOwnState(bytes);
    if (progress) LoadProgress(bytes + own + 2, progress - 2);
    return true;
}

bool PuzzleScene::ReadState(const uint8_t* bytes, size_t size, zvlib::SceneState& state, size_t& used,
                            size_t animationCount) {
    // Every value of the puzzle's own bytes and progress is held to its
    // range when it is loaded: only their length is checked here.
    const size_t own = GetOwnStateSize();
    size_t progress = 0;
    if (!bytes || size < own || !MeasureProgress(bytes + own, size - own, progress)) return false;
    const size_t head = own + progress;
    if (!GameplayScene::ReadState(bytes + head, size - head, state, used, animationCount)) return false;
    used += head;
    return true;
}

uint32_t PuzzleScene::GetStateSize() {
    return GameplayScene::GetStateSize() + uint32_t(GetOwnStateSize() + ProgressBlock().size());
}

}  // namespace velmora
