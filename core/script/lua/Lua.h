#pragma once

// The Lua 5.1 C API as built for C++ (lua5.1-c++): a Lua error is a C++
// exception, so the destructors of native frames run when one passes.
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
