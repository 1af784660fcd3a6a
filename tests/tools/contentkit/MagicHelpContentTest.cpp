// The magic tab's help as its recipe makes it: the recipe makes again
// exactly the five pictures that are committed, each the size the help's
// layout gives its pictures, lit in its magic's colour with one more gem
// than the page before, and every text the help names is in the string
// table, none of them empty.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/tools/contentkit/KitRun.h"
#include "tests/tools/contentkit/DecodedPicture.h"

namespace contentkit::test {
namespace {

namespace fs = std::filesystem;

const fs::path kHelpSource(ZV_SOURCE_DIR);

class MagicHelpContentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        made = fs::temp_directory_path() / ("zv_magichelp_" + std::to_string(getpid()));
        const zvkit::test::KitRun run = zvkit::test::RunKitRecipe(
            ZV_CONTENTKIT, kHelpSource / "tools/contentkit/recipes/journal_magichelp.lua", made);
        kitStatus = run.status;
        kitSaid = run.said;
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(made, ignored);
    }
    void SetUp() override { ASSERT_EQ(kitStatus, 0) << kitSaid; }

    static inline fs::path made;
    static inline int kitStatus = -1;
    static inline std::string kitSaid;
};

TEST_F(MagicHelpContentTest, TheRecipeMakesExactlyTheCommittedPages) {
    const int files = zvkit::test::ExpectMadeAsCommitted(made, kHelpSource);
    EXPECT_EQ(files, 5);
}

// Page n: 280 x 168, its board lit in magic n's colour, and n gems lit in
// the holder on the right (each socket's middle brighter than an empty one).
TEST_F(MagicHelpContentTest, EachPageShowsItsMagicsColourAndItsGems) {
    const uint32_t lit[] = {0x5FDC6A, 0xBFE4FF, 0x3F8CFF, 0xFF6A28, 0xB46BFF};
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        const Picture page =
            Decode(kHelpSource / ("assets/images/journal/magichelp" + std::to_string(n) + ".png"));
        ASSERT_EQ(page.width, 280u);
        ASSERT_EQ(page.height, 168u);
        int coloured = 0;
        for (uint32_t y = 20; y < 150; ++y)
            for (uint32_t x = 70; x < 200; ++x) {
                const uint32_t p = page.At(x, y);
                bool near = true;
                for (int shift : {0, 8, 16})
                    near =
                        near && std::abs(int((p >> shift) & 0xFF) - int((lit[n - 1] >> shift) & 0xFF)) <= 24;
                coloured += near;
            }
        EXPECT_GT(coloured, 150);
        int gems = 0;
        for (int i = 0; i < 5; ++i) {
            const uint32_t p = page.At(246, uint32_t(36 + 24 * i));
            const int light = int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
            gems += light > 150;
        }
        EXPECT_EQ(gems, n);
    }
}

TEST_F(MagicHelpContentTest, EveryTextTheHelpNamesIsInTheStringTable) {
    const std::string strings = zvkit::test::ReadKitFile(kHelpSource / "assets/strings.xml");
    for (const std::string label : {"magichelptitle", "magichelp_page1", "magichelp_page2", "magichelp_page3",
                                    "magichelp_page4", "magichelp_page5", "back"}) {
        const std::string row = "<Row><Cell><Data>" + label + "</Data></Cell><Cell><Data>";
        const size_t at = strings.find(row);
        ASSERT_NE(at, std::string::npos) << label;
        EXPECT_NE(strings.compare(at + row.size(), 7, "</Data>"), 0) << label << " is empty";
    }
    const std::string script = zvkit::test::ReadKitFile(kHelpSource / "assets/scripts/journal/journal.lua");
    EXPECT_NE(script.find("textformat = \"magichelp_page%d\""), std::string::npos);
    EXPECT_NE(script.find("textureformat = \"images/journal/magichelp%d.png\""), std::string::npos);
}

}  // namespace
}  // namespace contentkit::test
