/*
 * Checks the text made for a graphics error code, and the log line built around it. One test
 * writes two errors through LogDXError and reads the file back; the others compare DXErrorText
 * with the names and descriptions that the gpu layer gives for the same codes.
 */
#include "core/foundation/DXErrorTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "core/foundation/Log.h"
#include "tests/core/foundation/support/LogFolderTest.h"
#include "core/host/gpu/GpuResult.h"

using namespace VO50;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh log file in a folder of its own.
using DXErrorLogTest = test::LogFolderTest;

}  // namespace

TEST_F(DXErrorLogTest, DeviceErrorsShowTheirOwnNames) {
    // These codes have the top bit set and are negative as int, yet the log must show them as
    // eight plain hex digits.
    LogDXError(int(0x8A500002u), "TRenderer.cpp", 120);
    LogDXError(int(0x8A500001u), "TTexture.cpp", 7);
    const std::string text = ReadFile(LogFile());
    // The second entry starts just after the first newline; 24 characters of time stamp are
    // skipped in each, since they vary from run to run.
    const size_t split = text.find('\n') + 1;
    const std::string first = text.substr(24, split - 24), second = text.substr(split + 24);
    EXPECT_EQ(first, std::string(": DX Error: ") + DXErrorText(int(0x8A500002u)).CStr() +
                         " (0x8a500002), File TRenderer.cpp, Line 120\n");
    EXPECT_EQ(second, std::string(": DX Error: ") + DXErrorText(int(0x8A500001u)).CStr() +
                          " (0x8a500001), File TTexture.cpp, Line 7\n");
    // The prefix ": DX Error: " is 12 characters long, so the name must follow it at once.
    EXPECT_EQ(first.find("GPUERR_DEVICELOST: "), 12u);
    EXPECT_EQ(second.find("GPUERR_INVALIDCALL: "), 12u);
}

// The names and texts are the device layer's own.
TEST(DXErrorText, NamesEachKnownCodeAndFallsBackForOthers) {
    const gpu::Result codes[] = {gpu::Result::OutOfVideoMemory, gpu::Result::DeviceLost,
                                 gpu::Result::DeviceNotReset,   gpu::Result::InvalidCall,
                                 gpu::Result::NotAvailable,     gpu::Result::OutOfMemory,
                                 gpu::Result::DriverError,      gpu::Result::TexelsDropped};
    std::set<std::string> texts;
    for (gpu::Result code : codes) {
        const std::string text = DXErrorText(int(code)).CStr();
        EXPECT_EQ(text, std::string(gpu::GetResultName(code)) + ": " + gpu::GetResultDescription(code));
        // Only the part after the name goes into the set; with the name kept, two codes sharing a
        // description would still count as different.
        texts.insert(text.substr(text.find(": ") + 2));
    }
    EXPECT_EQ(texts.size(), std::size(codes));  // each has its own description
    EXPECT_STREQ(DXErrorText(int(0x8876017Cu)).CStr(),
                 "GPUERR_OUTOFVIDEOMEMORY: Not enough video memory for the call.");
    EXPECT_STREQ(DXErrorText(0x1234).CStr(), "unknown error 0x1234");
    // The upper half matches that of a known code above, but only a whole code counts as known.
    EXPECT_STREQ(DXErrorText(int(0x8876ffffu)).CStr(), "unknown error 0x8876ffff");
}
