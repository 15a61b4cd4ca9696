#pragma once

#include <string>

namespace tavrin {

// The station journal's file, in the station directory.
inline constexpr const char* kStationHistoryFileName = "station-history.db";

// The station journal's words for the station's own start and end.
inline constexpr const char* kStationStartedText = "станция запущена";
inline constexpr const char* kStationServiceStartedText =
    "станция запущена без окон (служба tavrin-stationd)";
inline constexpr const char* kStationServiceNotPollingText =
    "станция остановлена: опрос контроллеров не удалось начать";

// Why the station ended when a signal asked it to: SIGINT is Ctrl+C, anything else a logout
// or a service stop.
std::string StationEndReasonOfSignal(int signalNumber);

}  // namespace tavrin
