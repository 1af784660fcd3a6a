#pragma once

#include <memory>
#include <vector>

#include "game/base/ConversationLogFile.h"
#include "game/journal/GoalPage.h"

namespace VO50 {
class TAnimatedSprite;
}

namespace velmora {

// Lays the finished locations' conversations out as the spreads of the
// goals book. Lives only while the goals tab is made. The two dialog
// tables get their "text" and "y" written while lines are laid out and
// end with the "y" they had.
class GoalPageBuilder {
public:
    explicit GoalPageBuilder(const VO50::TLuaTable* tab);
    ~GoalPageBuilder();
    GoalPageBuilder(const GoalPageBuilder&) = delete;
    GoalPageBuilder& operator=(const GoalPageBuilder&) = delete;

    // The pages of location (1-based): one OldPage per spread, none for a
    // block without lines.
    std::vector<std::shared_ptr<GoalPage>> LayOut(int location, const ConversationLogBlock& lines);

private:
    using Spread = std::vector<JournalGoalItem>;
    void CloseSpread();
    float TextHeight(const zvlib::TextObject& text) const;
    float PortraitHeight() const;
    float TableY(int side) const;

    const VO50::TLuaTable* tab;
    std::unique_ptr<VO50::TLuaTable> dialogTables[2];
    // 0 left header, 1 right header, 2 left text, 3 right text.
    std::shared_ptr<zvlib::TextObject> prototypes[4];
    std::shared_ptr<VO50::TAnimatedSprite> portrait;
    str characterFormat, lineFormat;
    float maxHeight = 0.0f;
    float lineGap = 0.0f;

    int location = 0;
    int side = 1;
    std::vector<JournalGoalItem> pending;
    std::vector<Spread> spreads;
};

}  // namespace velmora
