// The headers most tests include, precompiled once for every test program
// in clang builds (cmake/ZvModule.cmake). Only headers from outside the
// project belong here: a change here rebuilds every test.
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
