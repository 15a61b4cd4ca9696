#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "ui/sensors/sensors_panel_geometry.h"

namespace tavrin {

class ISensorBoxSource;

// One sensor shown on the panel, with the texts of its last refresh and the cell it sits in.
struct SensorBoxAssignment {
    uint8_t address = 0;
    int index = 0;  // sensor slot 0..63
    int alarm = 0;
    uint8_t status = 0;
    QString reading;
    QString name;
    QString component;
    QString units;
    QString tlv;
    QString state;
    SensorBoxGeometry geometry;
};

using PanelPage = std::vector<SensorBoxAssignment>;
using Pages = std::vector<PanelPage>;

// The panel's texts.
inline constexpr const char* kStateNotAnswering = "не отвечает";         // 385
inline constexpr const char* kStateFaulty = "неисправен";                // 386
inline constexpr const char* kStateNew = "новый";                        // 387
inline constexpr const char* kStateThreshold1 = "превышен порог 1";      // 388
inline constexpr const char* kStateThreshold2 = "превышен порог 2";      // 389
inline constexpr const char* kStateNoConnection = "нет соединения";      // 390
inline constexpr const char* kStateNoData = "нет данных";                // 391
inline constexpr const char* kTlvLabel = "ПДК";                          // 403
inline constexpr const char* kStateOverflow = "переполнение";            // 423
inline constexpr const char* kStateShortCircuit = "короткое замыкание";  // 431
// The controller answers but does not measure: its readings are not live.
inline constexpr const char* kStateMeasurementStopped = "измерения остановлены";

// Every installed sensor of every controller whose image was received, in configuration
// order, a page per `cells.size()` sensors; each box refreshed in full.
Pages BuildPages(const ISensorBoxSource& source, const std::vector<SensorBoxGeometry>& cells,
                 bool showTlv);

// The box's state (alarm flag, status, reading, state text) and, with full, its name,
// component, units and TLV text.
void RefreshBox(SensorBoxAssignment& box, const ISensorBoxSource& source, bool full, bool showTlv);
// The state of every box of one controller.
void RefreshControllerState(Pages& pages, const ISensorBoxSource& source, uint8_t address);

bool PageHasAlarm(const PanelPage& page);

// What the page shows, for screen readers: a line per box with its name, reading and state.
QString PageSummary(const PanelPage& page);

}  // namespace tavrin
