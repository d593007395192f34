#include "Refusal.h"

#include <cstdio>

namespace velmopy {

std::string dateText(const std::tm& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return text;
}

std::string quoted(std::wstring_view name) { return "'" + shownWithNul(name) + "'"; }

}  // namespace velmopy
