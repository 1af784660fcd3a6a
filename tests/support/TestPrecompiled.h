// The headers most tests include, precompiled once for every test program
// in clang builds (cmake/ZvModule.cmake). Only headers from outside the
// project belong here (it is compiled from standard input, with no folder
// of its own to search): a change here rebuilds every test.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
