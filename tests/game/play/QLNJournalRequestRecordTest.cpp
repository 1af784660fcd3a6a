// The journal request in the play screen's saved state: its bytes, and a
// damaged or short record refused without changing what was there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/play/QLNJournalRequestRecord.h"

namespace velmora::test {
namespace {

using VO50::str;

TEST(QLNJournalRequestRecord, IsWrittenAsCountBytesPendingTabAndPage) {
    QLNJournalRequestRecord r;
    r.closeEvent = "eve";
    r.pending = true;
    r.tab = 3;
    r.page = 2;
    // The byte already present shows that Write appends to the buffer and doesn't replace it.
    std::vector<uint8_t> bytes = {0xAA};
    r.Write(bytes);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xAA, 3, 'e', 'v', 'e', 1, 3, 2}));

    QLNJournalRequestRecord back;
    size_t used = 0;
    // Reading starts after the leading byte, and used counts the record alone: 1 count byte, 3 for
    // the name and 3 for pending, tab and page make 7.
    ASSERT_TRUE(back.Read(bytes.data() + 1, bytes.size() - 1, used));
    EXPECT_EQ(used, 7u);
    EXPECT_EQ(back.closeEvent, str("eve"));
    EXPECT_TRUE(back.pending);
    EXPECT_EQ(back.tab, 3);
    EXPECT_EQ(back.page, 2);
}

TEST(QLNJournalRequestRecord, NamesAreUtf8BytesAndOver255BytesAreSavedEmpty) {
    QLNJournalRequestRecord r;
    r.closeEvent = "\xC3\xA9t\xC3\xA9";  // two two-byte characters and one ASCII
    std::vector<uint8_t> bytes;
    r.Write(bytes);
    ASSERT_EQ(bytes.size(), 1u + 5u + 3u);
    // The count is in bytes, not characters: 2 + 1 + 2 gives 5 for a name of three characters.
    EXPECT_EQ(bytes[0], 5);
    QLNJournalRequestRecord back;
    size_t used = 0;
    ASSERT_TRUE(back.Read(bytes.data(), bytes.size(), used));
    EXPECT_EQ(back.closeEvent, r.closeEvent);

    // One byte holds counts up to 255, so 256 would wrap to 0 with the name's bytes still
    // following. The name is dropped whole instead.
    r.closeEvent = str(std::string(256, 'x').c_str());
    r.tab = 1;
    bytes.clear();
    r.Write(bytes);
    // Count 0, not pending, tab 1, and page 5, which is the value a new record starts with.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 1, 5}));
}

TEST(QLNJournalRequestRecord, ShortOrOutOfRangeRecordsAreRefusedUnchanged) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // A record takes 1 + count + 3 bytes. The second case needs 8 and has 7, the third needs 5 and
    // has 4. The last two are long enough, so only the range checks can refuse them; the empty
    // case may pass a null pointer with length 0.
    const Case cases[] = {
        {"empty", {}},
        {"count past the end", {4, 'a', 'b', 'c', 0, 1, 2}},
        {"no page", {1, 'a', 0, 1}},
        {"tab 4", {0, 0, 4, 0}},
        {"page 6", {0, 0, 1, 6}},
    };
    for (const Case& c : cases) {
        QLNJournalRequestRecord r;
        r.closeEvent = "kept";
        r.tab = 2;
        // A marker value: a refused read must leave the caller's count alone too.
        size_t used = 99;
        EXPECT_FALSE(r.Read(c.bytes.data(), c.bytes.size(), used)) << c.what;
        EXPECT_EQ(r.closeEvent, str("kept")) << c.what;
        EXPECT_EQ(r.tab, 2) << c.what;
        EXPECT_EQ(used, 99u) << c.what;
    }
}

// The game's part of a saved location: the journal tabs' bytes, then a
// record that ends it; anything else is refused with the record unchanged.
TEST(QLNJournalRequestRecord, TheGamePartIsTheTabsBytesThenARecordThatEndsIt) {
    const std::vector<uint8_t> record = {3, 'e', 'v', 'e', 1, 2, 4};
    const struct {
        const char* label;
        std::vector<uint8_t> bytes;
        // Bytes to skip before the record. With 1 byte and 2 tabs, an unsigned subtraction would
        // wrap to a huge length, so the sizes have to be compared first.
        size_t tabs;
        bool read;
    } cases[] = {
        {"no tabs", record, 0, true},
        {"two tab bytes", {9, 9, 3, 'e', 'v', 'e', 1, 2, 4}, 2, true},
        {"a byte after the record", {3, 'e', 'v', 'e', 1, 2, 4, 0}, 0, false},
        {"fewer bytes than the tabs take", {9}, 2, false},
        {"the tabs but no record", {9, 9}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QLNJournalRequestRecord r;
        r.closeEvent = "kept";
        // Unlike Read, which reports how much it used, this refuses bytes left over after the
        // record.
        EXPECT_EQ(r.ReadGamePart(c.bytes.data(), c.bytes.size(), c.tabs), c.read);
        EXPECT_EQ(r.closeEvent, str(c.read ? "eve" : "kept"));
        if (c.read) {
            EXPECT_TRUE(r.pending);
            EXPECT_EQ(r.tab, 2);
            EXPECT_EQ(r.page, 4);
        }
    }
}

}  // namespace
}  // namespace velmora::test
