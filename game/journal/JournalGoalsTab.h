#pragma once

#include <memory>
#include <vector>

#include "core/script/windows/TWindowRef.h"
#include "game/journal/GoalPage.h"
#include "game/journal/JournalTab.h"

namespace zvlib {
class KTButton;
}

namespace velmora {

// The goals tab: the story so far as a book. Old pages replay the finished
// locations' conversations from the user's conversation log (built once,
// when the tab is made); the last page, the main page, shows the current
// location and is filled afresh at every open. The journal's two arrow
// buttons turn the pages with a fade; their scripts call the Lua globals
// "GoalsTabLeftArrow" and "GoalsTabRightArrow", bound to the tab while it
// lives. An arrow that a script destroys is logged once and done without;
// the Lua arrows still turn the pages. Main thread only.
class JournalGoalsTab : public JournalTab {
public:
    JournalGoalsTab(const VO50::TLuaTable* table, JournalCallback* disableButtons,
                    JournalCallback* enableButtons);
    ~JournalGoalsTab() override;

    void Update() override;
    void Draw(bool intoTarget) override;
    void OnJournalClosing() override;
    bool OnMouseDown(const VO50::TPoint&) override { return false; }
    void OnShown() override {}
    void OpenWithContext(const JournalAreaList& entityList, const JournalMagicList& magicList,
                         const JournalGoalContext& goalContext, int reason, bool unchargedMagic,
                         JournalCallback* done) override;
    void FadeOut(JournalCallback* callback) override;
    void FadeIn(JournalCallback* callback) override;
    void SaveState(std::vector<uint8_t>&) override {}
    void LoadState(const uint8_t*) override {}
    int GetStateSize() override { return 0; }

    // At most this many entries are active; past it an activation is not
    // added, said once (no place comes near it).
    static constexpr size_t kMostEntries = 100;

    // The journal's arrows, given before each open (not owned).
    void SetArrows(zvlib::KTButton* left, zvlib::KTButton* right);
    void ActivateEntry(const str& label);
    void DeactivateEntry(const str& label);
    bool HasEntry(const str& label) const;
    // Turns back (-1) or forward (+1) with a fade: the Lua arrows.
    void LeftArrow() { StartTurn(-1); }
    void RightArrow() { StartTurn(1); }

    MainPage& GetMainPage() const { return static_cast<MainPage&>(*pages.back()); }

    std::vector<std::shared_ptr<GoalPage>> pages;
    int currentPage = 0;
    // 0 the left arrow, 1 the right one.
    VO50::TWindowHandle<zvlib::KTButton> arrows[2];
    int currentLocation = 0;
    bool live = false;
    int turnDirection = 0;
    // The journal fades the page away (a tab switch): no turn until it
    // comes back.
    bool leaving = false;
    // The journal fades the page in (a tab switch) and waits for the fade's
    // end: no turn, and no arrow, until it has come.
    bool arriving = false;
    // A turn's page is fading out: another turn waits for it, as a script
    // that turns in a loop would otherwise queue a fade a call.
    bool turning = false;

private:
    void StartTurn(int direction);
    void Arrived();
    void PageFaded();
    void Turn();
    void ArrowsToStart();
    void EnableArrow(int index, bool enable);
    void ArrowAlpha(int index, float alpha);
    int LastPage() const { return int(pages.size()) - 1; }

    JournalCallback pageFaded, arrived;
    // The journal's record for the end of its fade in (not owned).
    JournalCallback* arrivedThen = nullptr;
    // The image alpha last given to each arrow.
    float arrowAlpha[2] = {0.0f, 0.0f};
    // The page was full once: said.
    bool saidFull = false;
};

// Binds "GoalsTabLeftArrow" and "GoalsTabRightArrow" in the window script;
// the clear leaves them to a newer tab that took them over.
void RegisterGoalsTabFunctions(JournalGoalsTab* tab);
void ClearGoalsTabFunctions(JournalGoalsTab* tab);

}  // namespace velmora
