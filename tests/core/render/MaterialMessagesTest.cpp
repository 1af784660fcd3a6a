/*
 * Checks the conversions between engine material values and their protobuf messages in both
 * directions. A colour travels as one 32-bit word with alpha in the top byte, then red, green and
 * blue, so a float channel survives only to within 1/255. The enum maps share one parameterised
 * test driven by tables of value pairs. Those tables also pin the fallbacks: an unlisted file
 * value reads as -1, and an engine value with no counterpart is written as 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/render/MaterialMessages.h"
#include "p3d/color.pb.h"
#include "p3d/material.pb.h"

namespace VO50 {
namespace {

// Alpha 0x80 and red 0xFF sit in different bytes, so a swapped channel order would show at once.
TEST(MaterialMessages, ColorWordReadsByteByByte) {
    VxProtoBuf::Color message;
    message.set_argb(0x80FF0000u);
    EXPECT_EQ(Color32FromMessage(message).value, 0x80FF0000u);
    const TColor c = ColorFromMessage(message);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
    // Absent: all zero.
    EXPECT_EQ(ColorFromMessage(VxProtoBuf::Color()), TColor());
}

// The half value separates truncation from rounding, which would give 0x80 for green.
TEST(MaterialMessages, ColorIsPackedTruncated) {
    VxProtoBuf::Color message;
    ColorToMessage(TColor(1.0f, 0.5f, 0.0f, 1.0f), &message);
    EXPECT_TRUE(message.has_argb());
    EXPECT_EQ(message.argb(), 0xFFFF7F00u);  // 0.5 x 255 = 127.5 -> 127
}

TEST(MaterialMessages, MaterialFieldsAndRoundTrip) {
    MaterialDesc material;
    // Each of these colours has a different channel set, so two fields swapped in the conversion
    // cannot cancel out. Channels of 0 and 1 pack exactly, which allows the strict comparisons
    // after the round trip.
    material.diffuse = TColor(1, 0, 0, 1);
    material.ambient = TColor(0, 1, 0, 1);
    material.specular = TColor(0, 0, 1, 1);
    material.emissive = TColor(0.2f, 0.4f, 0.6f, 0.8f);
    material.power = 12.5f;
    VxProtoBuf::Material message;
    MaterialToMessage(material, &message);
    EXPECT_EQ(message.diffuse().argb(), 0xFFFF0000u);
    EXPECT_EQ(message.ambient().argb(), 0xFF00FF00u);
    EXPECT_EQ(message.specular().argb(), 0xFF0000FFu);
    EXPECT_EQ(message.power(), 12.5f);

    VxProtoBuf::Material parsed;
    // Goes through the serialised bytes, so the values must survive the wire format and not just
    // the message object.
    ASSERT_TRUE(parsed.ParseFromString(message.SerializeAsString()));
    const MaterialDesc back = MaterialFromMessage(parsed);
    EXPECT_EQ(back.diffuse, material.diffuse);
    EXPECT_EQ(back.ambient, material.ambient);
    EXPECT_EQ(back.specular, material.specular);
    // These channels scale to 51, 102, 153 and 204. A tiny float error below a whole number would
    // truncate to the step beneath, hence a tolerance of one step.
    EXPECT_NEAR(back.emissive.r, 0.2f, 1.0f / 255);
    EXPECT_NEAR(back.emissive.g, 0.4f, 1.0f / 255);
    EXPECT_NEAR(back.emissive.b, 0.6f, 1.0f / 255);
    EXPECT_NEAR(back.emissive.a, 0.8f, 1.0f / 255);
    // Power is a plain float in the message, not packed, so it must return unchanged.
    EXPECT_EQ(back.power, 12.5f);
}

// One pair of conversion functions with its expected results. The two lists are separate because
// the maps are not inverses: blend value 5 is written as 1, which reads back as -1.
struct EnumMapCase {
    const char* label;
    int (*from)(int);
    int (*to)(int);
    std::vector<std::pair<int, int>> read;     // file value -> engine value
    std::vector<std::pair<int, int>> written;  // engine value -> file value
};

void PrintTo(const EnumMapCase& c, std::ostream* os) {
    *os << c.label;
}

class EffectEnumMaps : public ::testing::TestWithParam<EnumMapCase> {};

TEST_P(EffectEnumMaps, MapBothWays) {
    const EnumMapCase& c = GetParam();
    // Many pairs run inside one test, so the message names the value that failed.
    for (const auto& [file, engine] : c.read) EXPECT_EQ(c.from(file), engine) << "file value " << file;
    for (const auto& [engine, file] : c.written) EXPECT_EQ(c.to(engine), file) << "engine value " << engine;
}

// Known values differ by a fixed offset: 2 for blend, filter and wrap (blend 6 reads as 4), and 1
// for cull and shade (cull 4 reads as 3). Cull and shade have no engine value 0, so 0 is written
// as 1 there, whereas for the others it is a real mode written as 2.
INSTANTIATE_TEST_SUITE_P(
    Maps, EffectEnumMaps,
    ::testing::Values(EnumMapCase{"blend",
                                  BlendModeFromMessage,
                                  BlendModeToMessage,
                                  {{1, -1}, {2, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {0, -1}, {7, -1}},
                                  {{-1, 1}, {0, 2}, {4, 6}, {5, 1}, {6, 1}}},
                      EnumMapCase{"cull",
                                  CullModeFromMessage,
                                  CullModeToMessage,
                                  {{1, -1}, {2, 1}, {3, 2}, {4, 3}, {5, -1}},
                                  {{-1, 1}, {0, 1}, {1, 2}, {3, 4}, {4, 1}}},
                      EnumMapCase{"filter",
                                  FilterFromMessage,
                                  FilterToMessage,
                                  {{1, -1}, {2, 0}, {3, 1}, {4, -1}},
                                  {{0, 2}, {1, 3}, {2, 1}, {-1, 1}}},
                      EnumMapCase{"wrap",
                                  WrapFromMessage,
                                  WrapToMessage,
                                  {{1, -1}, {2, 0}, {3, 1}, {4, 2}, {5, -1}},
                                  {{0, 2}, {2, 4}, {3, 1}, {-1, 1}}},
                      EnumMapCase{"shade",
                                  ShadeModeFromMessage,
                                  ShadeModeToMessage,
                                  {{1, -1}, {2, 1}, {3, 2}, {4, -1}},
                                  {{1, 2}, {2, 3}, {0, 1}, {3, 1}}}),
    [](const ::testing::TestParamInfo<EnumMapCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace VO50
