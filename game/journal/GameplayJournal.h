#pragma once

#include <memory>
#include <vector>

#include "core/foundation/TVec.h"
#include "core/script/windows/TWindow.h"
#include "core/script/windows/TWindowRef.h"
#include "game/base/FullScreenScrim.h"
#include "game/base/JournalCallback.h"
#include "game/journal/JournalTab.h"
#include "lib/frame/RepeatedLines.h"

namespace VO50 {
class TSprite;
}

namespace zvlib {
class KTButton;
class ProgressBar;
class TM_Transform2D;
}  // namespace zvlib

namespace velmora {

class JournalGoalsTab;
class JournalMagicTab;
class JournalMapTab;
class JournalTabButton;

// The journal the play screen opens over a location (window type
// "GameplayJournal"): the goals, map and magic tabs, switched with a
// cross-fade. Opening and closing fly one picture of the journal (rendered
// into a target just before) while a scrim follows its fade; while open the
// tabs draw live and the buttons are ordinary child windows whose scripts
// call the journal's Lua functions. The play screen hands left presses to
// the tabs itself. A button that a script destroys is logged once and done
// without; without its close button the journal closes and opens no more,
// so that the player is never kept in it. Main thread only.
class GameplayJournal : public VO50::TWindow {
public:
    enum Mode : int { kClosed = 0, kAnimating = 1, kOpen = 2, kOpening = 3 };
    enum TabCode : int { kMapTab = 1, kGoalsTab = 2, kMagicTab = 3 };
    // Failed attempts at the opening picture before the journal opens
    // without it.
    static constexpr int kMaxPictureAttempts = 3;

    GameplayJournal();
    ~GameplayJournal() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &GameplayJournal::Create; }
    const char* GetClassName() const override { return "GameplayJournal"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || TWindow::IsKindOf(id);
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void PostChildrenInit(VO50::TWindowStyle* style) override;
    void Draw() override;
    void PostDraw() override;
    bool Update() override;
    bool OnKeyDown(unsigned char key, int modifiers) override;

    // tab: 1 map, 3 magic (goals without the earth magic), else goals.
    // onClosed and onPuzzleDone are the play screen's; each is called at
    // most once.
    void Open(const JournalAreaList& entityList, const JournalMagicList& magicList,
              const JournalGoalContext& goalContext, int reason, int tab, bool unchargedMagic,
              JournalCallback* onClosed, JournalCallback* onPuzzleDone);
    void Pause();
    void Resume();
    // 3 magic, 1 map, 2 goals visible; 0 none.
    int GetActiveTab() const;
    // False once its close button was destroyed.
    bool CanOpen() const { return !closeButtonLost; }
    void ActivateJournalEntry(const str& name);
    void DeactivateJournalEntry(const str& name);
    // The goals page lists it.
    bool HasJournalEntry(const str& name) const;
    // The tabs' saved bytes in the order magic, goals, map.
    void LoadState(const uint8_t* bytes);
    // A clean end over a solved board: the charge its close would give is
    // given now, and the close, should it still come, gives none. True when
    // it was given.
    bool GiveSolvedChargeNow();

    // The Lua functions' own forms.
    void CloseButtonPressed(bool notify);
    void HelpButtonPressed() {}
    void SkipButtonPressed();
    void TabMagicButtonPressed() { SwitchTo(kMagicTab); }
    void TabGoalsButtonPressed() { SwitchTo(kGoalsTab); }
    void TabMapButtonPressed() { SwitchTo(kMapTab); }

    JournalGoalsTab* GetGoalsTab() const { return goalsTab.get(); }
    JournalMapTab* GetMapTab() const { return mapTab.get(); }
    JournalMagicTab* GetMagicTab() const { return magicTab.get(); }
    // The play window's bound on repeated lines, which the journal and its
    // magic tab say theirs through; the journal's own without one (null).
    void SetRepeatedLines(zvlib::RepeatedLines* lines);
    int GetMode() const { return mode; }
    bool TabsLive() const { return tabsLive; }
    bool IsSwitching() const { return switching; }
    const zvlib::ProgressBar* GetSkipTimerBar() const { return skipTimerBar.get(); }
    zvlib::TM_Transform2D* GetPictureTransform() const { return pictureTransform.get(); }
    const std::shared_ptr<VO50::TSprite>& GetPictureSprite() const { return pictureSprite; }

private:
    zvlib::RepeatedLines ownLines{"GameplayJournal"};
    zvlib::RepeatedLines* repeatedLines = &ownLines;
    bool CreateTextures();
    void RenderToTarget();
    void StartOpening();
    void OnOpened();
    void TabShown();
    void SwitchTo(int code);
    void OnTabFadedOut();
    void OnTabFadedIn();
    void OnClosed();
    void OnTabDone();
    void DisableButtons();
    void EnableButtons();
    void OnSkipFull();
    bool FirstMagicOwned() const;
    void ShowTabs(int code);
    void NoticeLostButtons();
    void DrawControl(VO50::TWindow* control);
    JournalTab* Tab(int code) const;
    void Record(JournalCallback& record, void (*function)(void*, int));
    static void Show(VO50::TWindow* window, bool show);

    int openSound = 0, closeSound = 0;
    bool firstShow = true;
    bool texturesReady = false;
    bool notifyOnClosed = true;
    bool tabsLive = true;
    int mode = kClosed;
    int timeIntro = 0, timeOutro = 0, skipButtonMaxTime = 0;
    VO50::TVec2 disabledPos, enabledPos;
    std::shared_ptr<VO50::TSprite> pictureSprite;
    std::unique_ptr<zvlib::TM_Transform2D> pictureTransform;
    std::shared_ptr<VO50::TSprite> backgroundSprite;
    VO50::TWindowHandle<zvlib::KTButton> closeButton;
    VO50::TWindowHandle<zvlib::KTButton> helpButton;
    VO50::TWindowHandle<zvlib::KTButton> skipButton;
    std::shared_ptr<zvlib::ProgressBar> skipTimerBar;
    VO50::TWindowHandle<JournalTabButton> magicTabButton;
    VO50::TWindowHandle<JournalTabButton> goalsTabButton;
    VO50::TWindowHandle<JournalTabButton> mapTabButton;
    bool closeButtonLost = false;
    JournalCallback* onClosed = nullptr;
    JournalCallback* onPuzzleDone = nullptr;
    JournalCallback tabFadedIn, tabFadedOut, tabDone, disableButtons, enableButtons, skipFull, opened, closed;
    str imageName;
    std::unique_ptr<JournalGoalsTab> goalsTab;
    std::unique_ptr<JournalMapTab> mapTab;
    std::unique_ptr<JournalMagicTab> magicTab;
    int targetTab = 0;
    bool switching = false;
    FullScreenScrim scrim;
    float scrimMax = 0.0f;
    int pictureAttempts = 0;
};

// The journal's Lua functions, bound in the window script; the clear
// leaves every name that a newer journal has taken over.
void RegisterJournalFunctions(GameplayJournal* journal);
void ClearJournalFunctions(GameplayJournal* journal);

}  // namespace velmora
