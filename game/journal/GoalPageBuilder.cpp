/*
 * Turns one location's logged conversation into book pages. LayOut sets the header and entry
 * prototypes, then walks the lines with a vertical cursor, switching between the right and left
 * dialog tables as a side fills up. Laid-out lines gather in pending until CloseSpread moves them
 * into spreads, and the spreads become the pages at the end. The side, pending and spreads members
 * carry the state between the two methods, so LayOut resets them before it lays out a line.
 */
#include "game/journal/GoalPageBuilder.h"

#include <algorithm>

#include "core/foundation/TRect.h"
#include "core/foundation/TypedFormat.h"
#include "core/render/TAnimatedSprite.h"
#include "core/render/TAnimatedTexture.h"
#include "core/script/text/TTextSprite.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/widgets/TextObject.h"

namespace velmora {

using VO50::TDrawSpec;
using VO50::TLuaTable;
using VO50::TRect;

namespace {

const char* const kTextTables[4] = {"textleftheader", "textrightheader", "textleft", "textright"};

}  // namespace

GoalPageBuilder::GoalPageBuilder(const TLuaTable* tab) : tab(tab) {
    if (tab) {
        dialogTables[0].reset(tab->GetTable("dialogtextleft"));
        dialogTables[1].reset(tab->GetTable("dialogtextright"));
        characterFormat = tab->GetString("textcharacterstring", str());
        lineFormat = tab->GetString("textformatstring", str());
        maxHeight = float(tab->GetNumber("dialogmaxheight", 0));
        lineGap = float(tab->GetNumber("tweenspace", 0));
    }
    for (int i = 0; i < 4; ++i) {
        std::unique_ptr<TLuaTable> table(tab ? tab->GetTable(kTextTables[i]) : nullptr);
        if (!table)
            zvlib::ReportError(str::Format("Cannot find '%s' table for GameplayJournal!", kTextTables[i]),
                               "journalgoalstabpages", 61, true);
        prototypes[i] = zvlib::CreateTextObject(table.get());
    }
    portrait = std::make_shared<VO50::TAnimatedSprite>(0);
    const str image = tab ? tab->GetString("image", str()) : str();
    if (!image.IsEmpty()) portrait->SetTexture(VO50::TAnimatedTexture::Get(image, true));
}

GoalPageBuilder::~GoalPageBuilder() = default;

// A side whose dialog table is missing starts at 0.
float GoalPageBuilder::TableY(int s) const {
    return dialogTables[s] ? float(dialogTables[s]->GetNumber("y", 0)) : 0.0f;
}

// Measured with a default draw spec. An inverted box counts as 0, so the cursor can't move back
// up.
float GoalPageBuilder::TextHeight(const zvlib::TextObject& text) const {
    const auto sprite = text.GetTextSprite();
    if (!sprite) return 0.0f;
    TRect r;
    sprite->GetTextBounds(r, TDrawSpec());
    return float(std::max(r.bottom - r.top, 0));
}

float GoalPageBuilder::PortraitHeight() const {
    TRect r;
    portrait->GetBoundingRect(r, TDrawSpec(), -1);
    return float(std::max(r.bottom - r.top, 0));
}

// Callers flip side before the call. For the first spread that makes it 0 after lines on the
// right, so side + 2 picks index 2, the left text that carries the entry.
void GoalPageBuilder::CloseSpread() {
    Spread spread;
    if (spreads.empty()) {
        // The location's entry opens its first spread. A text of its own:
        // the prototype's text changes with the next location.
        std::unique_ptr<TLuaTable> table(tab ? tab->GetTable(kTextTables[side + 2]) : nullptr);
        JournalGoalItem entry;
        entry.text = zvlib::CreateTextObject(table.get());
        entry.text->SetText(prototypes[side + 2]->GetText());
        spread.push_back(std::move(entry));
    }
    for (JournalGoalItem& item : pending) spread.push_back(std::move(item));
    pending.clear();
    spreads.push_back(std::move(spread));
}

std::vector<std::shared_ptr<GoalPage>> GoalPageBuilder::LayOut(int l, const ConversationLogBlock& lines) {
    location = l;
    spreads.clear();
    pending.clear();
    const str header = JournalText(str::Format("journalentryheader%d", l));
    const str entry = JournalText(str::Format("journalentry%d", l));
    prototypes[0]->SetText(header);
    prototypes[1]->SetText(header);
    prototypes[2]->SetText(entry);
    prototypes[3]->SetText(entry);

    // The left side of a location's first spread holds its entry.
    side = 1;
    float startY = TableY(side);
    float cursor = startY;
    int sidesFilled = 0;
    for (const ConversationLogEntry& line : lines) {
        const int character = int(line.value);
        portrait->SetFrame(character);
        // pending is empty just for the first line. Later lines move down by the gap plus the
        // taller of the previous text and the portrait.
        if (!pending.empty()) {
            const float last = pending.back().text ? TextHeight(*pending.back().text) : 0.0f;
            cursor += lineGap + std::max(last, PortraitHeight());
        }
        // With maxHeight 400, a start of 100 and steps of 120, lines land at 100, 220 and 340; the
        // next would land at 460 and goes to the other side at that side's own start.
        if (cursor >= maxHeight) {
            if (dialogTables[side]) dialogTables[side]->SetNumber("y", startY);
            side = 1 - side;
            ++sidesFilled;
            // The first spread has one side for lines, so one overflow closes it; later spreads
            // take two.
            if (sidesFilled > 1 || spreads.empty()) {
                CloseSpread();
                sidesFilled = 0;
            }
            startY = TableY(side);
            cursor = startY;
        }
        const str name = JournalText(VO50::TypedFormat(characterFormat, character));
        const str shown = VO50::TypedFormat(lineFormat, name, JournalText(line.text));
        JournalGoalItem item;
        item.character = character;
        // The text object is built from this table, so text and position must be written before it
        // is created.
        if (dialogTables[side]) {
            dialogTables[side]->SetString("text", shown);
            dialogTables[side]->SetNumber("y", cursor);
        }
        item.text = zvlib::CreateTextObject(dialogTables[side].get());
        if (!dialogTables[side]) item.text->SetText(shown);
        pending.push_back(std::move(item));
    }
    // startY belongs to this side, so the side is kept before the flip that CloseSpread needs.
    const int lastSide = side;
    if (!pending.empty()) {
        side = 1 - side;
        CloseSpread();
    }
    if (dialogTables[lastSide]) dialogTables[lastSide]->SetNumber("y", startY);

    std::vector<std::shared_ptr<GoalPage>> pages;
    for (Spread& spread : spreads) pages.push_back(std::make_shared<OldPage>(tab, l, std::move(spread)));
    spreads.clear();
    return pages;
}

}  // namespace velmora
