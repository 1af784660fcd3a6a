#include "game/puzzles/GrimoireScene.h"

#include <algorithm>

#include "core/foundation/Log.h"
#include "core/foundation/TPlatformEvent.h"
#include "core/foundation/TStringTable.h"
#include "core/render/TDrawSpec.h"
#include "core/script/ScriptServices.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TScript.h"
#include "game/puzzles/PuzzleParts.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Transform.h"
#include "lib/widgets/TextObject.h"

namespace velmora {

using namespace zvlib;
using VO50::TLuaTable;

namespace {

constexpr const char* kGrimoireSource = "grimoirescene";

// The string table's text of a key; the key itself without a table.
str TextOf(const str& key) {
    VO50::TScriptServices* services = VO50::ScriptServices();
    VO50::TStringTable* table = services ? services->GetStringTable() : nullptr;
    return table ? table->GetString(key) : key;
}

// A ms count from a script number: truncated, never below 0.
int32_t Delay(double v) {
    return std::max<int32_t>(0, TruncateFiniteToInt32(v));
}

}  // namespace

GrimoireScene::GrimoireScene(const str& name, GameplayFactory& factory, const TLuaTable& sceneTable,
                             const TLuaTable& entityInfo, const TLuaTable* playlistTable,
                             const TLuaTable* sceneInfo, VO50::TScript& script)
    : PuzzleScene(name, factory, sceneTable, entityInfo, playlistTable, sceneInfo, script) {
    mOpenBook = FindLayer("grimoire_openbook");
    std::unique_ptr<TLuaTable> puzzle(script.GetGlobalTable("grimoirepuzzle"));
    if (!puzzle) {
        ReportMissing("Cannot find 'grimoirepuzzle' table for GrimoireScene", kGrimoireSource, __LINE__);
        return;
    }
    // The lists are counted in a byte: a longer one cannot be played as
    // written, so the description is refused like a missing table.
    auto tooLong = [&](const char* key, size_t count) {
        if (count <= GrimoireSequence::kMaxEntries) return false;
        ReportMissing(str::Format("The '%s' table for GrimoireScene holds %d entries; %d at most", key,
                                  int(count), int(GrimoireSequence::kMaxEntries))
                          .CStr(),
                      kGrimoireSource, __LINE__);
        return true;
    };

    std::unique_ptr<TLuaTable> pattern(puzzle->GetTable("pattern"));
    if (!pattern) {
        ReportMissing("Cannot find 'pattern' table for GrimoireScene", kGrimoireSource, __LINE__);
        return;
    }
    const std::vector<str> sequence = ReadNames(pattern.get());
    if (tooLong("pattern", sequence.size())) return;
    mSequence.SetPattern(sequence);

    std::unique_ptr<TLuaTable> areas(puzzle->GetTable("areas"));
    if (!areas) {
        ReportMissing("Cannot find 'areas' table for GrimoireScene", kGrimoireSource, __LINE__);
        return;
    }
    const std::vector<str> areaNames = ReadNames(areas.get());
    if (tooLong("areas", areaNames.size())) return;
    for (const str& areaName : areaNames) {
        if (GameplayArea* area = FindArea(areaName))
            mAreas.push_back(area);
        else
            VO50::WriteLog(str::Format("GrimoireScene %s: no symbol area %s", mName.CStr(), areaName.CStr()));
    }
    // A sign of the pattern that no symbol area gives can never be clicked:
    // the keys turn, the signs light, and the book never opens.
    std::vector<str> lacking;
    for (const str& sign : sequence)
        if (std::none_of(mAreas.begin(), mAreas.end(),
                         [&](GameplayArea* a) { return a->GetName() == sign; }) &&
            std::find(lacking.begin(), lacking.end(), sign) == lacking.end()) {
            lacking.push_back(sign);
            SayInDescription(
                str::Format("grimoirepuzzle.pattern names the sign '%s', which is no symbol area of "
                            "the scene (grimoirepuzzle.areas); the book never opens",
                            sign.CStr()));
        }

    std::unique_ptr<TLuaTable> text(puzzle->GetTable("grimoiretext"));
    if (!text) {
        ReportMissing("Cannot find 'grimoiretext' table for GrimoireScene", kGrimoireSource, __LINE__);
        return;
    }
    std::unique_ptr<TLuaTable> left(text->GetTable("textleft"));
    if (!left) {
        ReportMissing("Cannot find 'textleft' table for GrimoireScene", kGrimoireSource, __LINE__);
        return;
    }
    std::unique_ptr<TLuaTable> right(text->GetTable("textright"));
    if (!right) {
        ReportMissing("Cannot find 'textright' table for GrimoireScene", kGrimoireSource, __LINE__);
        return;
    }
    std::unique_ptr<TLuaTable> entries(text->GetTable("textentries"));
    if (!entries) {
        ReportMissing("Cannot find 'textentries' table for GrimoireScene", kGrimoireSource, __LINE__);
        return;
    }
    const std::vector<str> keys = ReadNames(entries.get());
    if (tooLong("textentries", keys.size())) return;
    for (size_t k = 1; k <= keys.size(); ++k) {
        bool onRight = false;
        int row = 1;
        GrimoireSequence::PagePlace(int(keys.size()), int(k), onRight, row);
        const TLuaTable& column = onRight ? *right : *left;
        std::shared_ptr<TextObject> object = CreateTextObject(&column);
        object->SetText(TextOf(keys[k - 1]));
        // Rows stack down the page: a box and a line of the font apart.
        std::unique_ptr<TLuaTable> font(column.GetTable("font"));
        const double fontSize = font ? font->GetNumberAt(2, 0.0) : 0.0;
        const double step = column.GetNumber("h", 0.0) + fontSize;
        if (object->transform) object->transform->SetY(object->transform->GetY() + float(step * (row - 1)));
        mTexts.push_back(object);
    }
    mDiamondFlashDelay = Delay(puzzle->GetNumber("diamondflashdelay", 0.0));
    mTextDisplayDelay = Delay(puzzle->GetNumber("textdisplaydelay", 0.0));
}

GrimoireScene::~GrimoireScene() = default;

bool GrimoireScene::AreKeysInserted() const {
    for (const char* hole : {"skullkeyhole", "talonkeyhole", "gargoylekeyhole", "spiderkeyhole"}) {
        GameplayArea* area = FindArea(hole);
        if (!area || !area->HasFlag(GameplayEntity::kComplete)) return false;
    }
    return true;
}

GameplayArea* GrimoireScene::FindAreaAt(const TVec2& point) const {
    for (GameplayArea* area : mAreas)
        if (area->HitTest(point)) return area;
    return nullptr;
}

bool GrimoireScene::AreTextsShown() const {
    return mCompletionFired && mTimer == 0 && mOpenBook && mOpenBook->HasFlag(GameplayEntity::kEnabled);
}

void GrimoireScene::Solve() {
    ReportPuzzleScreenExit();
    mSolved = true;
    mComplete = true;
    EndSkipTimer();
    mTimer = mDiamondFlashDelay;
    ActivateGameplayEvent("diamondpulse");
}

void GrimoireScene::Update(uint32_t dtMs, bool isCurrent, bool inputAllowed) {
    PuzzleScene::Update(dtMs, isCurrent, inputAllowed);
    if (mWaitingForKeys && isCurrent) {
        if (!inputAllowed) return;
        if (AreKeysInserted()) {
            mWaitingForKeys = false;
            BeginSkipTimer();
        }
    }
    // Once the texts are due nothing is left to count. (Waiting only for
    // a zero timer would never fire the completion after a solution with
    // no flash delay.)
    if (!isCurrent || !inputAllowed || mWaitingForKeys || (mCompletionFired && mTimer == 0)) return;
    if (mSolved) {
        mTimer = std::max<int32_t>(0, mTimer - int32_t(std::min<uint32_t>(dtMs, 0x7fffffff)));
        if (mTimer == 0 && !mCompletionFired) {
            ActivateGameplayEvent("grimoirepuzzle_complete");
            mTimer = mTextDisplayDelay;
            mCompletionFired = true;
            // Kept in the signs' own saved flags: the open book comes back
            // open.
            for (GameplayArea* area : mAreas) area->SetFlags(area->GetFlags() | GameplayEntity::kComplete);
        }
    } else if (mSequence.IsEntered() || mSkipPressed) {
        Solve();
    }
}

bool GrimoireScene::LoadState(const uint8_t* bytes, size_t size, size_t& used) {
    if (!PuzzleScene::LoadState(bytes, size, used)) return false;
    bool finished = !mAreas.empty();
    for (GameplayArea* area : mAreas) finished = finished && area->HasFlag(GameplayEntity::kComplete);
    if (finished) {
        // Nothing left to play and no skip button: the book lies open.
        mWaitingForKeys = false;
        mSolved = true;
        mComplete = true;
        mCompletionFired = true;
        mTimer = 0;
    } else if (!HasQueuedEvents()) {
        // The verse goes on from the symbols the book shows turned (their
        // layers "<area>_lit" shown); symbols turned out of its order are
        // turned back. Turn-backs already queued leave every symbol dark.
        std::vector<str> turned;
        for (GameplayArea* area : mAreas)
            if (GameplayLayer* lit = FindLayer(area->GetName() + "_lit");
                lit && lit->HasFlag(GameplayEntity::kActive))
                turned.push_back(area->GetName());
        for (const str& symbol : mSequence.Resume(turned)) QueueEvent(symbol + "_turn");
    }
    return true;
}

PuzzleScene::Press GrimoireScene::TakePress(const TVec2& point) {
    // The press is never reported as taken.
    if (mWaitingForKeys || mSolved) return Press::Refused();
    GameplayArea* area = FindAreaAt(point);
    if (!area) return Press::Refused();
    const GrimoireSequence::Click click = mSequence.OnClick(area->GetName());
    if (click.turn.IsNotEmpty()) ActivateGameplayEvent(click.turn + "_turn");
    for (const str& symbol : click.turnBack) QueueEvent(symbol + "_turn");
    return Press::Taken(int(std::find(mAreas.begin(), mAreas.end(), area) - mAreas.begin()), false);
}

bool GrimoireScene::OnMouseUp(const TVec2&) {
    mPressed = false;
    return false;
}

bool GrimoireScene::OnKeyDown(int key, int) {
    if (IsCheatKey(key) && !mSolved && !mWaitingForKeys) Solve();
    // Solved or not, the key is not reported as handled.
    return false;
}

void GrimoireScene::Draw(const VO50::TDrawSpec& spec) {
    GameplayScene::Draw(spec);
    if (!AreTextsShown()) return;
    // The texts fade with the open book.
    const float alpha = mOpenBook->GetWorldTransform().alpha;
    for (const auto& text : mTexts) {
        text->SetAlpha(alpha);
        text->Draw(VO50::TDrawSpec());
    }
}

}  // namespace velmora
