/*
 * Builds the pages of the goals book from a tab's Lua description and draws them. The constructors
 * turn named sub-tables into text objects and fill in the headers; drawing then paints the headers
 * first and the page's own texts after them, with the headers following their own alpha rule.
 */
#include "game/journal/GoalPage.h"

#include "core/foundation/TStringTable.h"
#include "core/platform/TPlatform.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/adventure/GoalText.h"
#include "lib/widgets/TextObject.h"

namespace velmora {

using VO50::TDrawSpec;
using VO50::TLuaTable;

str JournalText(const str& label) {
    VO50::TPlatform* platform = VO50::TPlatform::Instance();
    VO50::TStringTable* strings = platform ? platform->GetStringTable() : nullptr;
    return strings ? strings->GetString(label) : label;
}

std::shared_ptr<zvlib::TextObject> JournalTextObject(const TLuaTable* tab, const char* name) {
    // The sub-table is freed on return, so it serves only to build the text object.
    std::unique_ptr<TLuaTable> table(tab ? tab->GetTable(name) : nullptr);
    return zvlib::CreateTextObject(table.get());
}

GoalPage::GoalPage(const TLuaTable* tab)
    : rightHeader(JournalTextObject(tab, "textrightheader")),
      leftHeader(JournalTextObject(tab, "textleftheader")) {}

GoalPage::~GoalPage() = default;

void GoalPage::DrawHeaders(const TDrawSpec& drawState) {
    // Works on a copy, so the caller's state keeps its alpha for the page's own texts. At alpha
    // 0.4 without headerFades, the headers draw at 1.0 and the texts at 0.4.
    TDrawSpec state = drawState;
    // Two spreads of one location share their headers: those stay still.
    if (!headerFades) state.alpha = 1.0f;
    if (leftHeader) leftHeader->Draw(state);
    if (rightHeader) rightHeader->Draw(state);
}

void GoalPage::Draw(const TDrawSpec& drawState) {
    DrawHeaders(drawState);
}

OldPage::OldPage(const TLuaTable* tab, int location, std::vector<JournalGoalItem> items)
    : GoalPage(tab), items(std::move(items)), location(location) {
    // Location 3 looks up "journalentryheader3", and both sides show the same result.
    const str header = JournalText(str::Format("journalentryheader%d", location));
    leftHeader->SetText(header);
    rightHeader->SetText(header);
}

void OldPage::Draw(const TDrawSpec& drawState) {
    DrawHeaders(drawState);
    // Items without a text object are skipped.
    for (const JournalGoalItem& item : items)
        if (item.text) item.text->Draw(drawState);
}

MainPage::MainPage(const TLuaTable* tab)
    : GoalPage(tab),
      leftText(JournalTextObject(tab, "textleft")),
      rightText(JournalTextObject(tab, "textright")) {
    rightHeader->SetText(tab ? tab->GetString("rightheaderstring", str()) : str());
    std::unique_ptr<TLuaTable> goal(tab ? tab->GetTable("goaltext") : nullptr);
    // Without a "goaltext" table goalText stays null, so its users must check it.
    if (goal) goalText = std::make_shared<zvlib::GoalText>(goal.get());
}

MainPage::~MainPage() = default;

void MainPage::Draw(const TDrawSpec& drawState) {
    DrawHeaders(drawState);
    leftText->Draw(drawState);
    rightText->Draw(drawState);
}

}  // namespace velmora
