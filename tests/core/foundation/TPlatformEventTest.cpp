/*
 * Checks how key codes map to names and how an event record starts out. Named keys use control
 * characters or negative codes, other valid codes come back as UTF-8 text, and unassigned codes
 * give an empty string.
 */
#include "core/foundation/TPlatformEvent.h"

#include <gtest/gtest.h>

using namespace VO50;

TEST(TPlatformEventTest, GetKeyNameOverTheKeyTable) {
    struct Case {
        int code;
        const char* name;
    };
    // F1 to F12 fill -100 to -89, so -101 and -88 probe just outside. 0xD800 is a surrogate and
    // 0x110000 lies one past the last Unicode code point.
    const Case cases[] = {
        {13, "Enter"},
        {27, "Escape"},
        {9, "Tab"},
        {8, "Backspace"},
        {-128, "Up"},
        {-127, "Down"},
        {-126, "Left"},
        {-125, "Right"},
        {-124, "Paste"},
        {-123, "PageUp"},
        {-122, "PageDown"},
        {-121, "ShiftKey"},
        {-120, "ControlKey"},
        {-119, "AltKey"},
        {-1, "Delete"},
        {-100, "F1"},
        {-95, "F6"},
        {-89, "F12"},
        {'A', "A"},
        {'7', "7"},
        {';', ";"},
        {10, "\n"},
        {0xE9, "\xc3\xa9"},
        {0x1F600, "\xf0\x9f\x98\x80"},
        {0, ""},
        {-2, ""},
        {-101, ""},
        {-88, ""},
        {0xD800, ""},
        {0x110000, ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(GetKeyName(c.code).CStr(), c.name) << c.code;
}

TEST(TPlatformEventTest, NewRecordIsUnfilled) {
    TPlatformEvent event;
    EXPECT_EQ(event.type, kEventNone);
    EXPECT_EQ(event.reserved, 0);
    EXPECT_FALSE(event.payload);
    TPlatformEvent copy = event;
    copy.payload = std::make_shared<int>(5);
    TPlatformEvent queued = copy;
    // Copying a record shares the payload object; it is not cloned.
    EXPECT_EQ(queued.payload.get(), copy.payload.get());
}
