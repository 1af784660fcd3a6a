/*
 * Builds a location's tutorials from a Lua table and passes frame, pause and show or hide calls to
 * the current one. Init must run first, since it fills the list that Show searches by name. Show
 * picks the current tutorial, and it stays current after Hide, so the name, arrow and busy queries
 * still refer to it. Each tutorial gets the same dialog sprite and draw spec, which lets the
 * dialog stay up from one message to the next.
 */
#include "lib/adventure/GameplayTutorialController.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/Log.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/Lua.h"
#include "core/script/lua/LuaUtil.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/adventure/AdventureTables.h"
#include "lib/adventure/GameplayAudio.h"
#include "lib/adventure/GameplayTutorial.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/TM_Transform.h"

namespace zvlib {

using VO50::TLuaObjectWrapper;
using VO50::TLuaTable;
using VO50::TSprite;

GameplayTutorialController::GameplayTutorialController() : mDialog(TSprite::Create(0)) {}

// The tutorials go here, while mSpec still exists: their transforms point into it, and as a later
// member it would otherwise be destroyed before mTutorials.
GameplayTutorialController::~GameplayTutorialController() {
    AudioRelease(mSoundIn);
    AudioRelease(mSoundOut);
    mCurrent = nullptr;
    mTutorials.clear();
}

// Init builds each tutorial through this virtual, so a derived controller can supply its own
// class. A null result is left out of the list.
std::shared_ptr<GameplayTutorial> GameplayTutorialController::CreateTutorial(
    const str& key, const TLuaTable& table, const std::shared_ptr<TSprite>& dialog, TDrawSpec* spec) {
    return std::make_shared<GameplayTutorial>(key, table, dialog, spec);
}

void GameplayTutorialController::Init(const TLuaTable& table) {
    std::unique_ptr<TLuaTable> info{table.GetTable("info")};
    if (!info) {
        ReportError("No info table", "gameplaytutorialcontroller", 34, true);
        return;
    }
    mDialog->SetTexture(VO50::TTexture::Get(info->GetString("dialog", str())));
    // Lua's traversal order is not stable: entries are taken by key, so
    // the first of two tutorials with one name is always the same one.
    struct Entry {
        bool number;
        double n;
        std::string name;
        std::unique_ptr<TLuaTable> table;
    };
    std::vector<Entry> entries;
    ForEachEntry(table, [&](TLuaObjectWrapper& key, TLuaObjectWrapper& value) {
        lua_State* L = key.GetState();
        key.Push();
        Entry e;
        e.number = lua_type(L, -1) == LUA_TNUMBER;
        e.n = e.number ? lua_tonumber(L, -1) : 0.0;
        e.name = VO50::ToStr(L, -1).CStr();
        lua_pop(L, 1);
        // Just the text key "info" is the settings table; every other key names a tutorial entry.
        if (!e.number && e.name == "info") return;
        value.Push();
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            VO50::WriteLog(str::Format("Tutorial entry %s is not a table; skipped", e.name.c_str()));
            return;
        }
        e.table = std::make_unique<TLuaTable>(L);
        entries.push_back(std::move(e));
    });
    // Numbers compare by value and come before names: keys 10, "b", 2, "a" are built as 2, 10,
    // "a", "b".
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.number != b.number) return a.number;
        return a.number ? a.n < b.n : a.name < b.name;
    });
    for (Entry& e : entries) {
        auto tutorial = CreateTutorial(str(e.name.c_str()), *e.table, mDialog, &mSpec);
        if (tutorial) mTutorials.push_back(std::move(tutorial));
    }
    const str in = info->GetString("dialogsoundin", str()), out = info->GetString("dialogsoundout", str());
    // An empty name leaves the handle at 0.
    if (in.IsNotEmpty()) mSoundIn = AudioLoad(in);
    if (out.IsNotEmpty()) mSoundOut = AudioLoad(out);
}

void GameplayTutorialController::Update() {
    if (mCurrent) mCurrent->UpdateHook();
}

void GameplayTutorialController::DrawHook() {
    if (mCurrent) mCurrent->DrawHook();
}

void GameplayTutorialController::Draw() {
    if (mCurrent) mCurrent->Draw();
}

void GameplayTutorialController::Pause() {
    if (mCurrent) mCurrent->Pause();
    AudioPause(mSoundIn);
    AudioPause(mSoundOut);
}

void GameplayTutorialController::Resume() {
    if (mCurrent) mCurrent->Resume();
    AudioResume(mSoundIn);
    AudioResume(mSoundOut);
}

// The name compared is the "name" field inside the entry, not the entry's key in the table.
// mCurrent is a plain pointer into an object that mTutorials owns.
void GameplayTutorialController::Show(const str& name, const TVec2& point) {
    for (const auto& t : mTutorials) {
        if (t->GetName() != name) continue;
        mCurrent = t.get();
        mCurrent->Show(point);
        // With fade-on unset the dialog slides instead of opening, so there is no opening sound.
        if (mCurrent->GetFadeOn()) AudioPlay(mSoundIn);
        return;
    }
}

void GameplayTutorialController::Hide(const GameplayCallback* callback, bool whole) {
    if (!mCurrent) return;
    mCurrent->Hide(callback, whole);
    // The same test by which the tutorial's Hide fades the whole dialog; when the text goes alone,
    // no closing sound plays.
    if (whole || mCurrent->GetFadeOff()) AudioPlay(mSoundOut);
}

TVec2 GameplayTutorialController::GetArrowPosition() {
    if (!mCurrent) return TVec2(0.0f, 0.0f);
    TM_Transform2D& arrow = mCurrent->GetArrowTransform();
    // Fractions are cut towards zero: 12.9 gives 12 and -3.7 gives -3.
    return TVec2(std::trunc(arrow.GetX()), std::trunc(arrow.GetY()));
}

// This is the place in the sorted list, counted from 0, not the "index" value a tutorial read from
// its table.
int GameplayTutorialController::GetIndex(const str& name) {
    for (size_t i = 0; i < mTutorials.size(); ++i)
        if (mTutorials[i]->GetName() == name) return int(i);
    return -1;
}

bool GameplayTutorialController::IsBusy() {
    return mCurrent && mCurrent->IsBusy();
}

// Sets every tutorial of that name, whereas Show stops at the first.
void GameplayTutorialController::SetFadeOn(const str& name, bool on) {
    for (const auto& t : mTutorials)
        if (t->GetName() == name) t->SetFadeOn(on);
}

str GameplayTutorialController::GetCurrentName() {
    return mCurrent ? mCurrent->GetName() : str();
}

}  // namespace zvlib
