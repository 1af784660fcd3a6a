#pragma once

#include <memory>
#include <vector>

#include "core/foundation/str.h"

namespace VO50 {
class TLuaTable;
}

namespace zvlib {

using VO50::str;

class GameplayArea;
class GameplayInventory;

// An entry of the level's journal: which sentence (a string-table label)
// tells that the inventory item is used on the area.
struct JournalEntry {
    str areaName;
    str inventoryName;
    str textLabel;
};

// Turns "this item can be used on that hot spot" into rich-text sentences:
// the info box's goal sentence and the journal's goals page. Every
// "<font>" of a sentence becomes "<font color='colorarea'>". The other
// strings are held for the journal. Held by shared pointer.
class GoalText {
public:
    // Null reads every string as empty.
    explicit GoalText(const VO50::TLuaTable* table);

    // Appends a sentence and "<br>" for every (area, item) pair where the
    // area has an event for the item, areas from the back of the list
    // (ordered by their address), items in the inventory's order; with
    // onlyFirst one sentence at most. goalText is not used by the sentences.
    void Compose(const std::vector<std::shared_ptr<GameplayInventory>>& inventory, const str& goalText,
                 str& output, const std::vector<std::shared_ptr<GameplayArea>>& areas,
                 const std::vector<JournalEntry>& journal, bool onlyFirst) const;
    void ComposeForArea(const std::vector<std::shared_ptr<GameplayInventory>>& inventory, const str& goalText,
                        str& output, const std::shared_ptr<GameplayArea>& area,
                        const std::vector<JournalEntry>& journal) const;
    // The text with every "<font>" opened in the area colour.
    str Colour(const str& text) const;

    str colorArea, colorInventory, beginning, preArea, postArea, sep, sepLast;
};

}  // namespace zvlib
