#pragma once

#include <memory>
#include <vector>

#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"

namespace VO50 {
class TLuaTable;
}

namespace zvlib {
class GoalText;
class TextObject;
}  // namespace zvlib

namespace velmora {

using VO50::str;

// One text of an old page: a conversation line (the speaker's number) or the
// location's own entry text (-1).
struct JournalGoalItem {
    int character = -1;
    std::shared_ptr<zvlib::TextObject> text;
};

// A page of the goals book: its two headers, and the page's own texts.
class GoalPage {
public:
    // The headers from the tab's "textleftheader" and "textrightheader".
    explicit GoalPage(const VO50::TLuaTable* tab);
    virtual ~GoalPage();
    GoalPage(const GoalPage&) = delete;
    GoalPage& operator=(const GoalPage&) = delete;

    virtual void Draw(const VO50::TDrawSpec& drawState);
    // The 1-based location the page tells of; -1 for the current one.
    virtual int GetLocation() const { return -1; }

    // Set on both pages of a turn between locations: the headers then fade
    // with the page; otherwise they stay still.
    bool headerFades = false;
    std::shared_ptr<zvlib::TextObject> rightHeader, leftHeader;

protected:
    void DrawHeaders(const VO50::TDrawSpec& drawState);
};

// A spread of a finished location's conversations.
class OldPage : public GoalPage {
public:
    OldPage(const VO50::TLuaTable* tab, int location, std::vector<JournalGoalItem> items);
    void Draw(const VO50::TDrawSpec& drawState) override;
    int GetLocation() const override { return location; }

    std::vector<JournalGoalItem> items;
    int location = 0;
};

// The current location: its entry on the left, its goals and the journal
// entries its script has activated on the right.
class MainPage : public GoalPage {
public:
    explicit MainPage(const VO50::TLuaTable* tab);
    ~MainPage() override;
    void Draw(const VO50::TDrawSpec& drawState) override;

    std::shared_ptr<zvlib::TextObject> leftText, rightText;
    std::vector<str> activeEntries;
    std::shared_ptr<zvlib::GoalText> goalText;
};

// The text of a string-table label (the label itself without a table).
str JournalText(const str& label);

// A text object from the named sub-table of a description (an empty one
// when the table is missing).
std::shared_ptr<zvlib::TextObject> JournalTextObject(const VO50::TLuaTable* tab, const char* name);

}  // namespace velmora
