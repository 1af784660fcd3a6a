/*
 * Checks that a computer's identifier text is a repeatable function of its network adapter's
 * address, and random when there is none. Most cases set the address on a fake system and compare
 * the texts it yields. Others pass raw bytes straight to the conversion, and the last asks the
 * real machine.
 */
#include "core/platform/ComputerId.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/host/sysinfo/fake/FakeSystemInfo.h"
#include "core/host/sysinfo/linux/LinuxSystemInfo.h"

using namespace VO50;

namespace {

void ExpectWellFormed(const str& id) {
    const std::string text = id.CStr();
    // A failed ASSERT leaves only this helper, so the calling test still runs on.
    ASSERT_EQ(text.size(), 16u) << text;
    for (char c : text) {
        EXPECT_TRUE(c > 0x20 && c < 0x7F) << text;
        EXPECT_EQ(std::strchr(" ,\"", c), nullptr) << text;
    }
}

TEST(ComputerIdTest, SameAdapterGivesTheSameWellFormedText) {
    host::FakeSystemInfo system;
    system.hardwareAddress = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    const str id = MakeComputerId(system);
    ExpectWellFormed(id);
    EXPECT_STREQ(MakeComputerId(system).CStr(), id.CStr());

    system.hardwareAddress = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5F};
    EXPECT_STRNE(MakeComputerId(system).CStr(), id.CStr());
}

TEST(ComputerIdTest, EveryByteValueAtEveryPositionMapsToAllowedSigns) {
    for (int value = 0; value < 256; ++value) {
        for (int position = 0; position < 6; ++position) {
            uint8_t bytes[8] = {};
            // Bytes 6 and 7 stay zero, as for a six-byte address.
            bytes[position] = uint8_t(value);
            ExpectWellFormed(ComputerIdFromBytes(bytes));
        }
    }
}

TEST(ComputerIdTest, ZeroAddressAndUniformXorKeepTheText) {
    host::FakeSystemInfo system;
    system.hardwareAddress = {0, 0, 0, 0, 0, 0};
    const str zero = MakeComputerId(system);
    ExpectWellFormed(zero);
    const uint8_t base[6] = {0x02, 0xFC, 0x00, 0x10, 0x20, 0x01};
    system.hardwareAddress.assign(base, base + 6);
    const str id = MakeComputerId(system);
    for (uint8_t k : {0x01, 0x5A, 0xFF}) {
        system.hardwareAddress.clear();
        // XOR with one value keeps the bytes' differences from each other: with 0x5A, 0x02 and
        // 0xFC become 0x58 and 0xA6, and both pairs XOR to 0xFE.
        for (uint8_t b : base) system.hardwareAddress.push_back(uint8_t(b ^ k));
        EXPECT_STREQ(MakeComputerId(system).CStr(), id.CStr()) << int(k);
    }
}

TEST(ComputerIdTest, AddressOfSixBytesUsesItsFourthAndFifthForTheLastTwo) {
    const uint8_t six[8] = {1, 2, 3, 4, 5, 6, 0, 0};
    // The last two repeat bytes[3] and bytes[4], here 4 and 5.
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 4, 5};
    EXPECT_STREQ(ComputerIdFromBytes(six).CStr(), ComputerIdFromBytes(eight).CStr());
}

TEST(ComputerIdTest, WithoutAnAdapterARandomIdentifierIsMade) {
    host::FakeSystemInfo system;
    const str a = MakeComputerId(system);
    const str b = MakeComputerId(system);
    ExpectWellFormed(a);
    ExpectWellFormed(b);
    EXPECT_STRNE(a.CStr(), b.CStr());
}

TEST(ComputerIdTest, ThisMachine) {
    host::LinuxSystemInfo system;
    const str id = MakeComputerId(system);
    ExpectWellFormed(id);
    host::LinuxSystemInfo again;
    // Without an address each call makes a new random text, so equality holds only with one.
    if (!system.FirstHardwareAddress().empty()) {
        EXPECT_STREQ(MakeComputerId(again).CStr(), id.CStr());
    }
}

}  // namespace
