#include "game/journal/JournalGoalsTab.h"

#include <algorithm>

#include "core/foundation/Log.h"
#include "core/render/TRenderer.h"
#include "core/script/lua/TLuaTable.h"
#include "game/base/ConversationLogFile.h"
#include "game/base/QLNPlayerData.h"
#include "game/journal/GoalPageBuilder.h"
#include "lib/adventure/GoalText.h"
#include "lib/frame/Numbers.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/TextObject.h"

namespace velmora {

using VO50::TLuaTable;
using VO50::TRect;
using VO50::TRenderer;

JournalGoalsTab::JournalGoalsTab(const TLuaTable* table, JournalCallback* disableButtons,
                                 JournalCallback* enableButtons)
    : JournalTab(table, disableButtons, enableButtons) {
    currentLocation = table ? zvlib::TruncateToInt32(table->GetNumber("currentlocation", 0)) : 0;
    pageFaded.owner = this;
    pageFaded.function = [](void* owner, int) { static_cast<JournalGoalsTab*>(owner)->PageFaded(); };
    arrived.owner = this;
    arrived.function = [](void* owner, int) { static_cast<JournalGoalsTab*>(owner)->Arrived(); };
    {
        GoalPageBuilder builder(table);
        QLNPlayerData* player = QLNPlayerData::Instance();
        const int finished = player ? int(std::min<uint32_t>(player->record.currentLocation, 255u)) : 0;
        if (finished >= 1) {
            // A missing or damaged log gives the pages of its whole blocks.
            const std::vector<ConversationLogBlock> blocks =
                ConversationLogFile::Read(player->GetCurrentUserDialogText(), finished);
            for (size_t i = 0; i < blocks.size(); ++i)
                for (auto& page : builder.LayOut(int(i) + 1, blocks[i])) pages.push_back(page);
        }
    }
    pages.push_back(std::make_shared<MainPage>(table));
    currentPage = 0;
    RegisterGoalsTabFunctions(this);
}

JournalGoalsTab::~JournalGoalsTab() {
    ClearGoalsTabFunctions(this);
}

void JournalGoalsTab::EnableArrow(int index, bool enable) {
    if (arrows[index]) arrows[index]->Enable(enable, true);
}

void JournalGoalsTab::ArrowAlpha(int index, float alpha) {
    arrowAlpha[index] = alpha;
    if (arrows[index]) arrows[index]->SetImageAlpha(alpha);
}

void JournalGoalsTab::Update() {
    const char* const names[2] = {"leftbutton", "rightbutton"};
    for (int i : {0, 1})
        if (arrows[i].TakeLost())
            VO50::WriteLog(
                str::Format("Goals tab: its arrow '%s' was destroyed; the pages turn without it", names[i]));
    if (!visible || !live || currentLocation <= 1) return;
    // An arrow disabled by a page turn fades out with the page it leaves:
    // it no longer turns one.
    for (int i : {1, 0})
        if (arrows[i] && (!arrows[i]->IsDisabled() || arrowAlpha[i] > drawState.alpha))
            ArrowAlpha(i, drawState.alpha);
}

void JournalGoalsTab::Draw(bool intoTarget) {
    if (!visible) return;
    live = !intoTarget;
    if (currentPage >= 0 && currentPage < int(pages.size())) pages[size_t(currentPage)]->Draw(drawState);
    TRenderer* renderer = TRenderer::Peek();
    zvlib::KTButton* left = arrows[0].Get();
    if (!intoTarget || currentLocation <= 1 || !left || !renderer) return;
    // The journal's picture holds the left arrow as the page shows it.
    renderer->End2d();
    const TRect screen = left->ScreenRect();
    if (screen.Intersects(renderer->GetClipRect())) {
        const bool own = screen.right > screen.left && screen.bottom > screen.top;
        if (own) renderer->PushViewport(screen);
        left->Draw();
        left->PostDraw();
        if (own) renderer->PopViewport();
    }
    renderer->Begin2d();
}

void JournalGoalsTab::OnJournalClosing() {
    arriving = false;
    turning = false;
    if (currentLocation > 1) {
        EnableArrow(0, false);
        EnableArrow(1, false);
    }
    ArrowAlpha(0, 0.0f);
    ArrowAlpha(1, 0.0f);
}

void JournalGoalsTab::ArrowsToStart() {
    // The back arrow only where it turns a page: on the goals pages shown,
    // with a page before the one shown (a first place, or a log without
    // the earlier places, has none). A hidden arrow that still took a press
    // would turn the pages unseen.
    EnableArrow(0, visible && !arriving && currentLocation > 1 && currentPage > 0);
    ArrowAlpha(0, 0.0f);
    EnableArrow(1, false);
    ArrowAlpha(1, 0.0f);
}

void JournalGoalsTab::OpenWithContext(const JournalAreaList& entityList, const JournalMagicList& magicList,
                                      const JournalGoalContext& goalContext, int, bool,
                                      JournalCallback* done) {
    doneCallback = done;
    leaving = false;
    arriving = false;
    currentPage = LastPage();
    MainPage& main = GetMainPage();
    str text;
    if (main.goalText) main.goalText->Compose(magicList, str(), text, entityList, goalContext, false);
    main.leftHeader->SetText(JournalText(str::Format("journalentryheader%d", currentLocation)));
    main.leftText->SetText(JournalText(str::Format("journalentry%d", currentLocation)));
    for (const str& label : main.activeEntries) text += JournalText(label) + "<br>";
    main.rightText->SetText(text);
    main.rightHeader->SetText(JournalText("journalrightheader"));
    ArrowsToStart();
}

void JournalGoalsTab::FadeOut(JournalCallback* callback) {
    leaving = true;
    turning = false;
    JournalTab::FadeOut(callback);
    if (currentLocation > 1) {
        EnableArrow(0, false);
        EnableArrow(1, false);
    }
    ArrowAlpha(0, 0.0f);
    ArrowAlpha(1, 0.0f);
}

void JournalGoalsTab::FadeIn(JournalCallback* callback) {
    leaving = false;
    turning = false;
    currentPage = LastPage();
    // A turn's fade would take the place of this one, and the journal would
    // never hear that the page has come: its buttons would stay off.
    arriving = true;
    arrivedThen = callback;
    JournalTab::FadeIn(&arrived);
    ArrowsToStart();
}

void JournalGoalsTab::Arrived() {
    const bool shown = arriving;
    arriving = false;
    if (shown) ArrowsToStart();
    JournalCallback* then = arrivedThen;
    arrivedThen = nullptr;
    if (then) then->Call(0);
}

void JournalGoalsTab::SetArrows(zvlib::KTButton* left, zvlib::KTButton* right) {
    arrows[0] = left;
    arrows[1] = right;
    const bool on = visible && currentLocation > 1;
    EnableArrow(0, on);
    EnableArrow(1, on);
}

void JournalGoalsTab::ActivateEntry(const str& label) {
    // A script that activates entries in a loop would otherwise keep every
    // one (a stopped run's too) and make the next open lay them all out.
    std::vector<str>& entries = GetMainPage().activeEntries;
    if (entries.size() >= kMostEntries) {
        if (!saidFull)
            VO50::WriteLog(str::Format(
                "ActivateJournalEntry: the goals page holds %zu entries; later ones are not added",
                kMostEntries));
        saidFull = true;
        return;
    }
    entries.push_back(label);
}

bool JournalGoalsTab::HasEntry(const str& label) const {
    const std::vector<str>& entries = GetMainPage().activeEntries;
    return std::find(entries.begin(), entries.end(), label) != entries.end();
}

void JournalGoalsTab::DeactivateEntry(const str& label) {
    std::vector<str>& entries = GetMainPage().activeEntries;
    const auto it = std::find(entries.begin(), entries.end(), label);
    if (it != entries.end()) entries.erase(it);
}

void JournalGoalsTab::StartTurn(int direction) {
    // A turn's fade would take the place of the journal's own, whose end
    // the journal waits for: the page turns only while it is shown.
    if (!visible || leaving || arriving || turning) return;
    turning = true;
    turnDirection = direction;
    JournalTab::FadeOut(&pageFaded);
    if (currentLocation > 1) {
        EnableArrow(0, false);
        EnableArrow(1, false);
    }
}

void JournalGoalsTab::PageFaded() {
    turning = false;
    // A fade cut short by another leaves the page where it is.
    if (drawState.alpha != 0.0f) return;
    if (currentLocation > 1) {
        EnableArrow(0, true);
        EnableArrow(1, true);
    }
    JournalTab::FadeIn(nullptr);
    Turn();
}

void JournalGoalsTab::Turn() {
    const int limit = turnDirection < 0 ? 0 : LastPage();
    const int other = turnDirection < 0 ? LastPage() : 0;
    const int i = turnDirection < 0 ? 0 : 1;
    if (currentPage == limit) {
        EnableArrow(i, false);
        ArrowAlpha(i, 0.0f);
        return;
    }
    if (currentPage == other) EnableArrow(1 - i, true);
    const int old = currentPage;
    currentPage += turnDirection < 0 ? -1 : 1;
    const bool fades = pages[size_t(old)]->GetLocation() != pages[size_t(currentPage)]->GetLocation();
    pages[size_t(old)]->headerFades = fades;
    pages[size_t(currentPage)]->headerFades = fades;
    if (currentPage == limit) {
        EnableArrow(i, false);
        ArrowAlpha(i, 0.0f);
    }
}

}  // namespace velmora
