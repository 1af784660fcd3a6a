// What the metrics tests share.
#pragma once

#include <ctime>

namespace VO50::test {

// 5 March 2024, 14:07:09 local time, whenever a metrics line is written
// (the stamp "05.03.2024,14:07:09,").
inline std::tm FixedLocalTime() {
    std::tm t{};
    t.tm_mday = 5;
    t.tm_mon = 2;
    t.tm_year = 124;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    return t;
}

}  // namespace VO50::test
