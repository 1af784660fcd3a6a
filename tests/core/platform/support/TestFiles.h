#pragma once

// The platform tests share the foundation tests' folder and log helpers.
#include "tests/core/foundation/support/TestFolder.h"
