/*
 * Range-tests a script's number after truncation, then converts it or logs and returns a
 * substitute.
 */
#include "core/script/lua/LuaNumbers.h"

#include <cmath>

#include "core/foundation/Log.h"
#include "core/foundation/str.h"

namespace VO50 {

bool FitsInt(double value, int low, int high) {
    if (std::isnan(value)) return false;
    // Cutting first lets 10.9 pass a high of 10, and -0.5 a low of 0.
    const double cut = std::trunc(value);
    return cut >= double(low) && cut <= double(high);
}

int CheckedInt(double value, const char* what, int def, int low, int high) {
    // Crossed bounds collapse onto high: 5 to 3 becomes 3 to 3. NaN still gives def, unclamped.
    if (low > high) low = high;
    if (FitsInt(value, low, high)) return int(std::trunc(value));
    const char* name = what ? what : "?";
    if (std::isnan(value)) {
        WriteLog(str::Format("Script number for %s is not a number; %d is used", name, def));
        return def;
    }
    const int held = value < double(low) ? low : high;
    WriteLog(str::Format("Script number %.17g for %s is out of range (%d to %d); %d is used", value, name,
                         low, high, held));
    return held;
}

}  // namespace VO50
