// COLLADA sources: arrays, accessors, text lists and matrices, read straight
// from small "source" elements.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

#include "core/model3d/TDaeSources.h"

namespace VO50 {
namespace {

// One reader serves a whole test, so ids read by an earlier source stay known to later ones. A
// fresh fixture per test starts with an empty fault list and no known ids.
class Sources : public ::testing::Test {
protected:
    // Reads every "source" element of the XML text in order; false when any
    // reader answered false.
    bool Read(const std::string& xml) {
        // Tests pass several source elements side by side, and the root element must be a single
        // one, hence the wrapper.
        doc.Parse(("<mesh>" + xml + "</mesh>").c_str());
        EXPECT_FALSE(doc.Error()) << doc.ErrorDesc();
        bool ok = true;
        // The &= below does not short-circuit: after one source fails, the later ones are still
        // read and can still report faults.
        for (const TiXmlElement* s = doc.RootElement()->FirstChildElement("source"); s;
             s = s->NextSiblingElement("source"))
            ok &= sources.ReadSource(s);
        return ok;
    }
    // The lookup takes an element holding a reference, not a bare id, so a throwaway one is built
    // with the leading "#". It dies on return; only the accessor pointer is handed on, null when
    // there is no float source of that id.
    const TDaeFloatAccessor* Floats(const char* sourceId) {
        TiXmlElement input("input");
        input.SetAttribute("source", (std::string("#") + sourceId).c_str());
        return sources.FindFloatSource(&input);
    }
    const TDaeNameAccessor* Names(const char* sourceId) {
        TiXmlElement input("input");
        input.SetAttribute("source", (std::string("#") + sourceId).c_str());
        return sources.FindNameSource(&input);
    }
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. If Get fails,
    // -99 is returned, which no test expects, so the caller's comparison fails too.
    static float At(const TDaeFloatAccessor& a, int e, int c) {
        float v = -99.0f;
        EXPECT_TRUE(a.Get(e, c, v)) << e << "," << c;
        return v;
    }

    TiXmlDocument doc;
    std::vector<std::string> faults;
    // The callback writes to faults through this, so faults must be declared first: it is then
    // built before the reader and destroyed after it.
    TDaeSources sources{[this](const str& why) { faults.push_back(why.CStr()); }};
};

// The array id is the source id plus "-a", so the accessor refers to the array and not to the
// source. By default two elements of three values are described. Counts are plain text and are not
// matched to the values here, which lets the fault cases make them disagree.
std::string FloatSource(const char* id, const char* count, const char* values, const char* params,
                        const char* stride = "3", const char* accessorCount = "2") {
    return std::string("<source id=\"") + id + "\"><float_array id=\"" + id + "-a\" count=\"" + count +
           "\">" + values + "</float_array><technique_common><accessor source=\"#" + id + "-a\" count=\"" +
           accessorCount + "\" stride=\"" + stride + "\">" + params +
           "</accessor></technique_common></source>";
}

constexpr const char* kXyz =
    "<param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/>";

TEST_F(Sources, AnAccessorCutsItsArrayIntoElements) {
    ASSERT_TRUE(Read(FloatSource("s", "6", "1 2 3 4 5 6", kXyz)));
    const TDaeFloatAccessor* a = Floats("s");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->count, 2);
    EXPECT_EQ(a->BoundCount(), 3);
    // Element 1 starts at 1 * stride 3, so its component 2 is the value at index 5.
    EXPECT_EQ(At(*a, 1, 2), 6.0f);
    EXPECT_EQ(At(*a, 0, 0), 1.0f);
    // Past the accessor's elements or its bound components: no value.
    float v = 0;
    EXPECT_FALSE(a->Get(2, 0, v));
    EXPECT_FALSE(a->Get(-1, 0, v));
    EXPECT_FALSE(a->Get(0, 3, v));
    EXPECT_TRUE(faults.empty());
}

TEST_F(Sources, AnyXmlWhiteSpaceSeparatesValues) {
    // The trailing blanks must not count as a seventh value, nor "\r\n" as an empty one.
    ASSERT_TRUE(Read(FloatSource("s", "6", "1 2 3\n4\t5\r\n  6  ", kXyz)));
    const TDaeFloatAccessor* a = Floats("s");
    ASSERT_TRUE(a);
    // Value i sits in element i / 3, component i % 3: i = 4 is component 1 of element 1 and reads
    // 5.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(At(*a, i / 3, i % 3), float(i + 1)) << i;
}

TEST_F(Sources, ParamsWithoutANameAreSkipped) {
    ASSERT_TRUE(Read(FloatSource("s", "6", "1 2 3 4 5 6",
                                 "<param name=\"X\" type=\"float\"/><param type=\"float\"/>"
                                 "<param name=\"Z\" type=\"float\"/>")));
    const TDaeFloatAccessor* a = Floats("s");
    ASSERT_TRUE(a);
    // The bound list holds offsets inside an element. An unnamed param binds nothing but still
    // takes up its place, so Z stays at offset 2 and element 1 reads index 1 * 3 + 2 = 5.
    ASSERT_EQ(a->bound, (std::vector<int32_t>{0, 2}));
    // Component 1 reads the Z value.
    EXPECT_EQ(At(*a, 1, 1), 6.0f);
}

TEST(DaeParams, SizesComeFromTheLowerCasedType) {
    // Two dimensions are multiplied (4 * 4, 3 * 4), a single one is taken as it is, and a type
    // without digits counts as one component.
    EXPECT_EQ(TDaeSources::ParamSize("FLOAT4X4"), 16);
    EXPECT_EQ(TDaeSources::ParamSize("float3x4"), 12);
    EXPECT_EQ(TDaeSources::ParamSize("Name"), 1);
    EXPECT_EQ(TDaeSources::ParamSize("float7"), 7);
    EXPECT_EQ(TDaeSources::ParamSize("half"), 1);
}

TEST_F(Sources, AMatrixParamBindsSixteenComponents) {
    std::string values;
    // Each value equals its own index, so matrix k holds 16 * k + 4 * row + column at a given
    // cell: matrix 1, row 2, column 3 is 27.
    for (int i = 0; i < 32; ++i) values += std::to_string(i) + " ";
    ASSERT_TRUE(Read(FloatSource("m", "32", values.c_str(), "<param name=\"T\" type=\"float4x4\"/>", "16")));
    const TDaeFloatAccessor* a = Floats("m");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->BoundCount(), 16);
    std::vector<TMat4> m;
    ASSERT_TRUE(ReadMatrices(*a, 0.5f, m));
    ASSERT_EQ(m.size(), 2u);
    // Text order is row order; the last column is scaled.
    EXPECT_EQ(m[1].m[0][0], 16.0f);
    EXPECT_EQ(m[1].m[0][1], 17.0f);
    EXPECT_EQ(m[1].m[0][3], 19.0f * 0.5f);
    EXPECT_EQ(m[1].m[2][3], 27.0f * 0.5f);
    // The scale stops at row 2: the bottom cell of the last column stays 31 instead of becoming
    // 15.5.
    EXPECT_EQ(m[1].m[3][3], 31.0f);
}

TEST_F(Sources, ACountOfZeroLeavesTheAccessorUnbound) {
    // The array and params are in order; only the accessor count is zero. That is no fault, and
    // the source is still found, so a caller must check for elements before using the array
    // pointer.
    ASSERT_TRUE(Read(FloatSource("s", "3", "1 2 3", kXyz, "3", "0")));
    const TDaeFloatAccessor* a = Floats("s");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->array, nullptr);
    EXPECT_EQ(a->BoundCount(), 0);
    EXPECT_FALSE(a->HasElement(0));
}

TEST_F(Sources, AnAccessorNamingItsOwnSourceReadsTheArrayJustRead) {
    // The accessor refers to "#s1", the enclosing source, although the array is called "a1".
    ASSERT_TRUE(
        Read("<source id=\"s1\"><float_array id=\"a1\" count=\"3\">7 8 9</float_array><technique_common>"
             "<accessor source=\"#s1\" count=\"1\" stride=\"3\">" +
             std::string(kXyz) + "</accessor></technique_common></source>"));
    const TDaeFloatAccessor* a = Floats("s1");
    ASSERT_TRUE(a);
    EXPECT_EQ(At(*a, 0, 2), 9.0f);
}

TEST_F(Sources, ASourceAndAnArrayAreReadOncePerDocument) {
    // Both the source id and the array id repeat. The second copy is passed over without a fault,
    // so the first values win: 1, not 4.
    ASSERT_TRUE(Read(FloatSource("s", "3", "1 2 3", kXyz, "3", "1") +
                     FloatSource("s", "3", "4 5 6", kXyz, "3", "1")));
    EXPECT_EQ(At(*Floats("s"), 0, 0), 1.0f);
}

TEST_F(Sources, NamesOfAnyLengthAreKeptWhole) {
    const std::string longName(80, 'j');
    // No stride is given, yet element 1 is the second name, so a missing stride counts as 1. The
    // blanks around the list add no empty names.
    ASSERT_TRUE(Read("<source id=\"n\"><Name_array id=\"na\" count=\"2\"> hip " + longName +
                     " </Name_array><technique_common><accessor source=\"#na\" count=\"2\">"
                     "<param name=\"JOINT\" type=\"name\"/></accessor></technique_common></source>"));
    const TDaeNameAccessor* a = Names("n");
    ASSERT_TRUE(a);
    str name;
    ASSERT_TRUE(a->Get(1, 0, name));
    EXPECT_EQ(std::string(name.CStr()), longName);
    ASSERT_TRUE(a->Get(0, 0, name));
    EXPECT_STREQ(name.CStr(), "hip");
    // Name and float sources are looked up by kind: the id exists, but not as floats.
    EXPECT_EQ(Floats("n"), nullptr);
}

TEST_F(Sources, IntArraysKeepTheirCount) {
    // A source without an accessor is accepted.
    ASSERT_TRUE(Read("<source id=\"i\"><int_array id=\"ia\" count=\"3\">4 5 6 </int_array></source>"));
    std::vector<int32_t> all;
    // This reader runs to the end of the text, and the trailing blank adds no extra zero.
    // ReadIntList below stops at the count it is given and leaves 3 and 4 unread.
    ReadIntListAll("4 5 6 ", all);
    EXPECT_EQ(all, (std::vector<int32_t>{4, 5, 6}));
    std::vector<int32_t> cut;
    ReadIntList("1 2 3 4", 2, cut);
    EXPECT_EQ(cut, (std::vector<int32_t>{1, 2}));
}

TEST(DaeLists, NumbersReadAsTheCLibraryReadsThem) {
    std::vector<float> f;
    // A word that is no number still takes a place in the list, as 0, so later values do not
    // shift. Of "3abc" the leading digits count.
    ReadFloatList("+1.5 -2e1 x 3abc", 4, f);
    EXPECT_EQ(f, (std::vector<float>{1.5f, -20.0f, 0.0f, 3.0f}));
    std::vector<int32_t> i;
    // "1.9" gives one value, 1, and not a 1 followed by a 9. A number too large for 32 bits is
    // held at the largest int32_t.
    ReadIntListAll("7 1.9 -1 99999999999 abc", i);
    EXPECT_EQ(i, (std::vector<int32_t>{7, 1, -1, 2147483647, 0}));
    TMat4 m;
    // Fifteen values are refused instead of being filled up with a zero.
    EXPECT_FALSE(ParseMatrixText("1 0 0 5 0 1 0 6 0 0 1 7 0 0 0", 1.0f, m));
    ASSERT_TRUE(ParseMatrixText("1 0 0 5\n0 1 0 6\n0 0 1 7\n0 0 0 1", 2.0f, m));
    // The scale of 2 turns the offsets 5 and 7 into 10 and 14, while the last row keeps its 1.
    EXPECT_EQ(m.Row(0), TVec4(1, 0, 0, 10));
    EXPECT_EQ(m.Row(2), TVec4(0, 0, 1, 14));
    EXPECT_EQ(m.Row(3), TVec4(0, 0, 0, 1));
}

TEST(DaeLists, AReferenceDropsItsFirstCharacter) {
    // The first character goes whatever it is, so a reference without "#" loses a letter. It is a
    // character and not a byte: the two-byte one in the last check goes whole.
    EXPECT_STREQ(DaeReference("#box").CStr(), "box");
    EXPECT_STREQ(DaeReference("box").CStr(), "ox");
    EXPECT_STREQ(DaeReference("").CStr(), "");
    EXPECT_STREQ(DaeReference("\xC3\xA9t\xC3\xA9").CStr(), "t\xC3\xA9");
}

// The label becomes part of the test name, so it must be unique and use only letters, digits and
// underscores.
struct FaultCase {
    const char* label;
    std::string xml;
    const char* fault;
};

// Without this, gtest would print the raw bytes of the struct when a case fails.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.label;
}

// Sources already derives from Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class SourceFaults : public Sources, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SourceFaults, AreReportedAndAnswerFalse) {
    EXPECT_FALSE(Read(GetParam().xml));
    // One flaw must give one message, with no follow-up faults. The assertion also guards the
    // access to faults[0].
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0], GetParam().fault);
}

// Array faults name the array and accessor faults name the source; an unresolved reference is
// quoted without its "#".
INSTANTIATE_TEST_SUITE_P(
    Cases, SourceFaults,
    ::testing::Values(
        FaultCase{"float_list_shorter_than_its_count", FloatSource("s", "6", "1 2 3 4 5", kXyz),
                  "float_array s-a holds 5 of its 6 values"},
        FaultCase{"array_without_count", "<source id=\"s\"><float_array id=\"a\">1 2</float_array></source>",
                  "float_array a has no count"},
        FaultCase{"negative_count",
                  "<source id=\"s\"><int_array id=\"a\" count=\"-2\">1 2</int_array></source>",
                  "int_array a has a count of -2"},
        FaultCase{"name_list_shorter_than_its_count",
                  "<source id=\"s\"><Name_array id=\"a\" count=\"3\">a b</Name_array></source>",
                  "Name_array a holds 2 of its 3 values"},
        FaultCase{"accessor_naming_no_array",
                  "<source id=\"s\"><technique_common><accessor source=\"#nothing\" count=\"1\"/>"
                  "</technique_common></source>",
                  "the accessor of source s names no array (nothing)"},
        FaultCase{"negative_stride", FloatSource("s", "3", "1 2 3", kXyz, "-3", "1"),
                  "the accessor of source s has a negative count, stride or offset"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace VO50
