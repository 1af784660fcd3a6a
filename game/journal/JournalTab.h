#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TPoint.h"
#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"
#include "game/base/JournalCallback.h"
#include "lib/adventure/GoalText.h"

namespace VO50 {
class TAnimatedSprite;
class TLuaTable;
class TSprite;
}  // namespace VO50

namespace zvlib {
class GameplayArea;
class GameplayInventory;
class TM_Transform2D;
}  // namespace zvlib

namespace velmora {

using VO50::str;

// What the journal hands its tabs when it opens: the active areas of every
// scene, the charged magics and the level's journal sentences.
using JournalAreaList = std::vector<std::shared_ptr<zvlib::GameplayArea>>;
using JournalMagicList = std::vector<std::shared_ptr<zvlib::GameplayInventory>>;
using JournalGoalContext = std::vector<zvlib::JournalEntry>;

// The base of the journal's pages (goals, map, magic). Not a window: the
// journal drives its tabs through the operations below and draws them
// itself. A tab draws everything composed with drawState, whose alpha the
// fades and the journal change, so the whole page fades as one.
//
// The journal's button records are not owned and must outlive the tab; the
// done record is the journal's, kept from Open until ReportDone calls it.
// Main thread only.
class JournalTab {
public:
    // A texture a tab names while it reads its description and holds only
    // while the journal is open: Assign gives the sprite its texture,
    // Release takes it away again.
    class DeferredLoad {
    public:
        virtual ~DeferredLoad() = default;
        virtual void Assign() = 0;
        virtual void Release() = 0;
    };

    // A sprite and the name of its texture. An empty name assigns none.
    class DeferredLoadSprite : public DeferredLoad {
    public:
        DeferredLoadSprite(const str& textureName, const std::shared_ptr<VO50::TSprite>& sprite);
        void Assign() override;
        void Release() override;

        str textureName;
        std::shared_ptr<VO50::TSprite> sprite;
    };

    // An animated sprite and the name of its animation. An empty name
    // assigns none.
    class DeferredLoadAnimatedSprite : public DeferredLoad {
    public:
        DeferredLoadAnimatedSprite(const str& animationName,
                                   const std::shared_ptr<VO50::TAnimatedSprite>& sprite);
        void Assign() override;
        void Release() override;

        str animationName;
        std::shared_ptr<VO50::TAnimatedSprite> sprite;
    };

    // Reads "fadetime" (ms, truncated; 0 without a table).
    JournalTab(const VO50::TLuaTable* table, JournalCallback* disableButtons, JournalCallback* enableButtons);
    // The tab's tweens end without their callbacks.
    virtual ~JournalTab();
    JournalTab(const JournalTab&) = delete;
    JournalTab& operator=(const JournalTab&) = delete;

    // Every frame, visible or not.
    virtual void Update() = 0;
    // intoTarget: the journal renders its picture; else the tab draws live.
    virtual void Draw(bool intoTarget) = 0;
    // After the journal's child windows.
    virtual void PostDraw() {}
    // The journal is about to render its closing picture.
    virtual void OnJournalClosing() {}
    // The journal's skip button.
    virtual void Skip() {}
    // A left press at a point of the play screen; true when the tab used it.
    virtual bool OnMouseDown(const VO50::TPoint& point) = 0;
    virtual bool OnKeyDown(int key, int modifiers) { return false; }
    // The journal opens (map and magic tabs): keeps done for ReportDone.
    virtual void Open(const JournalAreaList& entityList, const JournalMagicList& magicList, int reason,
                      bool unchargedMagic, JournalCallback* done);
    // The journal opens (goals tab): keeps done for ReportDone.
    virtual void OpenWithContext(const JournalAreaList& entityList, const JournalMagicList& magicList,
                                 const JournalGoalContext& goalContext, int reason, bool unchargedMagic,
                                 JournalCallback* done);
    virtual void Pause();
    virtual void Resume();
    // The tab has become the visible one with the journal open.
    virtual void OnShown() = 0;
    // From alpha 1 to 0 over fadetime (ms), easing in and out; the record
    // is called with 0 when the fade ends (null: no call).
    virtual void FadeOut(JournalCallback* callback);
    // From alpha 0 to 1 the same way.
    virtual void FadeIn(JournalCallback* callback);
    // Appends the tab's saved bytes.
    virtual void SaveState(std::vector<uint8_t>& bytes) = 0;
    // Reads the tab's saved bytes from the start of the array.
    virtual void LoadState(const uint8_t* bytes) = 0;
    virtual int GetStateSize() = 0;
    // Calls the journal's done record with 0 once per Open.
    virtual void ReportDone();

    zvlib::TM_Transform2D* GetTransform() const { return transform.get(); }

    // This is the journal's current tab (set by the journal).
    bool visible = false;
    int fadetime = 0;
    VO50::TDrawSpec drawState;
    std::unique_ptr<zvlib::TM_Transform2D> transform;
    JournalCallback* doneCallback = nullptr;
    JournalCallback* disableButtons = nullptr;
    JournalCallback* enableButtons = nullptr;

private:
    // A fade takes the place of the tab's last one when no one waits for
    // that one's end: a script that turns pages in a loop leaves one.
    void Fade(float from, float to, JournalCallback* callback);
    int lastFade = 0;
    bool lastFadeWaited = false;
};

}  // namespace velmora
