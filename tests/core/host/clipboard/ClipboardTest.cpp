/*
 * Holds the SDL clipboard and the fake one to the same contract, so that code tested against the
 * fake can expect the same answers from SDL. Each parameterised test takes its clipboard from Make
 * and drives it through the Clipboard interface alone. Forced refusal is the fake's own switch, so
 * it has a plain test on the concrete type.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/host/clipboard/fake/FakeClipboard.h"
#include "core/host/clipboard/sdl/SdlClipboard.h"

namespace VO50::host {
namespace {

enum class Kind { Sdl, Fake };

class ClipboardContract : public ::testing::TestWithParam<Kind> {
protected:
    std::unique_ptr<Clipboard> Make() {
        if (GetParam() == Kind::Sdl) return std::make_unique<SdlClipboard>();
        return std::make_unique<FakeClipboard>();
    }
};

TEST_P(ClipboardContract, TextRoundTripsAsUtf8) {
    std::unique_ptr<Clipboard> c = Make();
    // The space after the last escape matters: a hex escape takes every hex digit that follows, so
    // "\xAC1" would be read as one escape.
    const std::string text = "Grüße \xE2\x82\xAC 1\n2";
    ASSERT_TRUE(c->SetText(text));
    EXPECT_EQ(c->GetText(), text);
    ASSERT_TRUE(c->SetText("second"));
    EXPECT_EQ(c->GetText(), "second");
}

TEST_P(ClipboardContract, TextWithANulIsRefusedAndTheOldTextStays) {
    std::unique_ptr<Clipboard> c = Make();
    ASSERT_TRUE(c->SetText("kept"));
    // The explicit length keeps the NUL inside the string; without it the text would end up as a
    // plain "a".
    EXPECT_FALSE(c->SetText(std::string("a\0b", 3)));
    EXPECT_EQ(c->GetText(), "kept");
}

INSTANTIATE_TEST_SUITE_P(Clipboards, ClipboardContract, ::testing::Values(Kind::Sdl, Kind::Fake),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(info.param == Kind::Sdl ? "Sdl" : "Fake");
                         });

TEST(FakeClipboard, RefusalLeavesTheText) {
    FakeClipboard c;
    ASSERT_TRUE(c.SetText("x"));
    c.SetRefused(true);
    EXPECT_FALSE(c.SetText("y"));
    EXPECT_EQ(c.GetText(), "x");
}

}  // namespace
}  // namespace VO50::host
