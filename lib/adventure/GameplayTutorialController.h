#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"
#include "lib/adventure/GameplayCallback.h"

namespace VO50 {
class TLuaTable;
class TSprite;
}  // namespace VO50

namespace zvlib {

using VO50::str;
using VO50::TDrawSpec;
using VO50::TVec2;

class GameplayTutorial;

// The tutorials of a location, one shown at a time. It owns the dialog
// picture and the draw spec that all its tutorials share, and plays a
// sound when the dialog opens and when it closes. The game derives its own
// controller. Main thread only.
class GameplayTutorialController {
public:
    GameplayTutorialController();
    virtual ~GameplayTutorialController();
    GameplayTutorialController(const GameplayTutorialController&) = delete;
    GameplayTutorialController& operator=(const GameplayTutorialController&) = delete;

    // The "tutorials" table: "info" and one entry per tutorial, built in
    // the order of their keys (numbers first, then names).
    virtual void Init(const VO50::TLuaTable& table);
    virtual void Update();
    virtual void DrawHook();
    virtual void Draw();
    virtual void Pause();
    virtual void Resume();
    // The first tutorial of that name; an unknown name is ignored.
    virtual void Show(const str& name, const TVec2& point);
    virtual void Hide(const GameplayCallback* callback, bool whole);
    virtual TVec2 GetArrowPosition();
    virtual int GetIndex(const str& name);
    // False without a current tutorial.
    virtual bool IsBusy();
    virtual void SetFadeOn(const str& name, bool on);
    virtual str GetCurrentName();
    virtual std::shared_ptr<GameplayTutorial> CreateTutorial(const str& key, const VO50::TLuaTable& table,
                                                             const std::shared_ptr<VO50::TSprite>& dialog,
                                                             TDrawSpec* spec);

    const std::vector<std::shared_ptr<GameplayTutorial>>& GetTutorials() const { return mTutorials; }
    GameplayTutorial* GetCurrent() const { return mCurrent; }
    const TDrawSpec& GetSharedSpec() const { return mSpec; }
    VO50::TSprite& GetDialogSprite() { return *mDialog; }
    uint32_t GetSoundIn() const { return mSoundIn; }
    uint32_t GetSoundOut() const { return mSoundOut; }

protected:
    std::vector<std::shared_ptr<GameplayTutorial>> mTutorials;
    GameplayTutorial* mCurrent = nullptr;
    TDrawSpec mSpec;
    std::shared_ptr<VO50::TSprite> mDialog;
    uint32_t mSoundIn = 0;
    uint32_t mSoundOut = 0;
};

}  // namespace zvlib
