/*
 * Turns the number of a termination signal into the Russian reason that the journal records for
 * the station's end.
 */
#include "station/station_texts.h"

#include <csignal>

namespace tavrin {

std::string StationEndReasonOfSignal(int signalNumber) {
    return signalNumber == SIGINT
               ? "станция прервана (Ctrl+C)"
               : "станция закрыта сигналом завершения (выход из сеанса или остановка службы)";
}

}  // namespace tavrin
