// The names an event's text writes as literal arguments, as the place's
// build checks them: only a whole quoted name counts, at the place asked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/adventure/ScriptTextCalls.h"

namespace zvlib {
namespace {

struct Case {
    const char* text;
    const char* function;
    int index;
    std::vector<std::string> names;
};

const Case kCases[] = {
    {"ShowScene('hall')", "ShowScene", 0, {"hall"}},
    {"ShowScene ( \"hall\" ) ; ShowScene('attic')", "ShowScene", 0, {"hall", "attic"}},
    // Another function whose name holds this one's.
    {"ShowSceneZoom('hall'); MyShowScene('x')", "ShowScene", 0, {}},
    {"ShowSceneZoom('hall')", "ShowSceneZoom", 0, {"hall"}},
    // Built as it runs, or with an escape: not seen.
    {"ShowScene('ha' .. 'll'); ShowScene(name); ShowScene('h\\'all')", "ShowScene", 0, {}},
    {"ShowMagicConversation('gift', 'magic_earth')", "ShowMagicConversation", 1, {"magic_earth"}},
    {"ShowMagicConversation(Pick('a, b', f(1, 2)), \"magic_air\")",
     "ShowMagicConversation",
     1,
     {"magic_air"}},
    {"ShowMagicConversation('gift', which)", "ShowMagicConversation", 1, {}},
    {"ShowMagicConversation('gift')", "ShowMagicConversation", 1, {}},
    // A text cut short ends the scan.
    {"ShowMagicConversation('gift', 'magic_ea", "ShowMagicConversation", 1, {}},
    {"ShowScene(", "ShowScene", 0, {}},
};

TEST(ScriptTextCalls, OnlyAWholeQuotedNameAtThatPlaceIsALiteral) {
    for (const Case& c : kCases) EXPECT_EQ(LiteralArguments(c.text, c.function, c.index), c.names) << c.text;
}

// How many arguments each call writes, and which are literal names: what
// the build checks read to tell a call that leaves one out.
TEST(ScriptTextCalls, EachCallTellsItsArgumentsAndWhetherItCloses) {
    struct CallCase {
        const char* text;
        std::vector<std::vector<std::string>> arguments;  // "?" for one that is not a literal
        std::vector<bool> closed;
    };
    const CallCase cases[] = {
        {"ShowMagicConversation('gift')", {{"gift"}}, {true}},
        {"ShowMagicConversation()", {{}}, {true}},
        {"ShowMagicConversation('gift', which); ShowMagicConversation(\"a\", 'b')",
         {{"gift", "?"}, {"a", "b"}},
         {true, true}},
        {"ShowMagicConversation(Pick('a, b', f(1, 2)), 'x' .. y)", {{"?", "?"}}, {true}},
        {"ShowMagicConversation('gift', 'magic_ea", {{"gift"}}, {false}},
    };
    for (const CallCase& c : cases) {
        const std::vector<ScriptTextCall> calls = CallsIn(c.text, "ShowMagicConversation");
        ASSERT_EQ(calls.size(), c.arguments.size()) << c.text;
        for (size_t i = 0; i < calls.size(); ++i) {
            std::vector<std::string> seen;
            for (size_t a = 0; a < calls[i].arguments.size(); ++a)
                seen.push_back(calls[i].literal[a] ? calls[i].arguments[a] : "?");
            EXPECT_EQ(seen, c.arguments[i]) << c.text;
            EXPECT_EQ(calls[i].closed, c.closed[i]) << c.text;
        }
    }
}

}  // namespace
}  // namespace zvlib
