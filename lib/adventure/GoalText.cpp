/*
 * Builds goal sentences by joining three lists: the areas, the inventory objects and the journal
 * entries that name one of each. Compose first collects, for each area, the objects it has an
 * event for, then looks up the journal's sentence for each pair and passes it through Colour.
 * ComposeForArea is the same search for one area, stopped at the first sentence. The strings read
 * from the table by the constructor stay unchanged here.
 */
#include "lib/adventure/GoalText.h"

#include <map>
#include <string>

#include "core/script/lua/TLuaTable.h"
#include "lib/adventure/ConversationSupport.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayInventory.h"

namespace zvlib {

GoalText::GoalText(const VO50::TLuaTable* t) {
    if (!t) return;
    colorArea = t->GetString("colorarea", str());
    colorInventory = t->GetString("colorinventory", str());
    beginning = t->GetString("beginning", str());
    preArea = t->GetString("prearea", str());
    postArea = t->GetString("postarea", str());
    sep = t->GetString("sep", str());
    sepLast = t->GetString("seplast", str());
}

str GoalText::Colour(const str& text) const {
    // The colour is content: it is placed as written, never used as a format.
    const std::string open = std::string("<font color='") + colorArea.CStr() + "'>";
    std::string s = text.CStr();
    const std::string tag = "<font>";
    // The search goes on behind the inserted tag, so a colour text that itself held "<font>" could
    // not be replaced again without end. With the colour red, "<font>key</font>" becomes "<font
    // color='red'>key</font>".
    for (size_t at = s.find(tag); at != std::string::npos; at = s.find(tag, at + open.size()))
        s.replace(at, tag.size(), open);
    return str(s.c_str());
}

void GoalText::Compose(const std::vector<std::shared_ptr<GameplayInventory>>& inventory, const str&,
                       str& output, const std::vector<std::shared_ptr<GameplayArea>>& areas,
                       const std::vector<JournalEntry>& journal, bool onlyFirst) const {
    std::map<const GameplayArea*, std::vector<str>> kept;
    for (auto it = areas.rbegin(); it != areas.rend(); ++it) {
        if (!*it) continue;
        std::vector<str> names;
        for (const auto& item : inventory)
            if (item && (*it)->HasEventFor(item->GetName())) names.push_back(item->GetName());
        if (!names.empty()) kept[it->get()] = names;
    }
    std::string out = output.CStr();
    for (const auto& [area, names] : kept) {
        const str actual = area->GetActualName();
        for (const str& name : names) {
            // The first entry that matches both names gives the sentence and ends the search; a
            // pair with no entry adds nothing, not even a line break.
            for (const JournalEntry& e : journal) {
                if (!(e.areaName == actual) || !(e.inventoryName == name)) continue;
                out += Colour(conversation::LookupString(e.textLabel)).CStr();
                out += "<br>";
                if (onlyFirst) {
                    output = str(out.c_str());
                    return;
                }
                break;
            }
        }
    }
    output = str(out.c_str());
}

void GoalText::ComposeForArea(const std::vector<std::shared_ptr<GameplayInventory>>& inventory,
                              const str& goalText, str& output, const std::shared_ptr<GameplayArea>& area,
                              const std::vector<JournalEntry>& journal) const {
    Compose(inventory, goalText, output, {area}, journal, true);
}

}  // namespace zvlib
