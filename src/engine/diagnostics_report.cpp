/*
 * Turns the flag bits of each sensor into texts grouped by kind of error. GroupDiagnostics goes
 * through the kGroups table, and each rule there picks its bits by mask, formats the sensor's
 * prefix and calls its detail function for the rest of the line.
 */
#include "engine/diagnostics_report.h"

#include <cstdio>

namespace tavrin {
namespace {

struct GroupRule {
    int32_t mask;
    const char* title;   // %d: number of sensors
    const char* prefix;  // %02u: sensor number
    // What follows the prefix for the sensor's flags within the mask.
    std::string (*detail)(int32_t flags);
};

// "1", "2" or "1, 2" for a pair of flags about thresholds 1 and 2.
template <int32_t First, int32_t Second>
std::string PairDetail(int32_t flags) {
    std::string text;
    if (flags & First) {
        text += "1";
    }
    if ((flags & First) && (flags & Second)) {
        text += ", ";
    }
    if (flags & Second) {
        text += "2";
    }
    return text;
}

// A separator is put only after something already written: flags 0x180 give "2, Т", and 0x100
// alone gives "Т".
std::string UnknownRelayDetail(int32_t flags) {
    std::string text;
    if (flags & kDiagRelay1Missing) {
        text += "1";
    }
    if (flags & kDiagRelay2Missing) {
        text += (flags & kDiagRelay1Missing) ? ", 2" : "2";
    }
    if (flags & kDiagAlarmRelayMissing) {
        text += (flags & (kDiagRelay1Missing | kDiagRelay2Missing)) ? ", Т" : "Т";
    }
    return text;
}

// The order of the rows is the order of the groups in the result. Each detail function must test
// the same flags as its row's mask, or a line would end without saying what is wrong.
const GroupRule kGroups[] = {
    {kDiagThreshold1NotSet | kDiagThreshold2NotSet, "Не установлен порог измерения (датчиков %d)",
     "Датчик %02u: не установлен порог ", PairDetail<kDiagThreshold1NotSet, kDiagThreshold2NotSet>},
    {kDiagThreshold1NoRelay | kDiagThreshold2NoRelay,
     "Не задано реле при установленном пороге (датчиков %d)", "Датчик %02u: не задано реле порога ",
     PairDetail<kDiagThreshold1NoRelay, kDiagThreshold2NoRelay>},
    {kDiagRelay1NoThreshold | kDiagRelay2NoThreshold,
     "Задано реле при неустановленном пороге (датчиков %d)", "Датчик %02u: лишнее реле порога ",
     PairDetail<kDiagRelay1NoThreshold, kDiagRelay2NoThreshold>},
    {kDiagRelay1Missing | kDiagRelay2Missing | kDiagAlarmRelayMissing,
     "Задано неизвестное реле (датчиков %d)", "Датчик %02u: неизвестное реле ", UnknownRelayDetail},
};

template <typename... Args>
std::string Format(const char* format, Args... args) {
    char buffer[160];
    // Text beyond 159 bytes is cut off, and a Cyrillic letter takes two bytes in UTF-8, so longer
    // wording needs a larger buffer.
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

}  // namespace

std::vector<DiagnosticsGroup> GroupDiagnostics(const std::vector<DiagnosticsError>& errors) {
    std::vector<DiagnosticsGroup> groups;
    for (const GroupRule& rule : kGroups) {
        DiagnosticsGroup group;
        for (const DiagnosticsError& error : errors) {
            // Flags 0x041 match the first mask as 0x001 and the last as 0x040, so that sensor gets
            // a line in both groups.
            if (const int32_t flags = error.flags & rule.mask) {
                group.sensors.push_back(
                    {Format(rule.prefix, static_cast<unsigned>(error.number)) + rule.detail(flags),
                     error.index});
            }
        }
        if (!group.sensors.empty()) {
            // The title is made last because it contains the number of sensors found.
            group.text = Format(rule.title, static_cast<int>(group.sensors.size()));
            groups.push_back(std::move(group));
        }
    }
    return groups;
}

}  // namespace tavrin
