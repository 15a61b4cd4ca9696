#pragma once

#include "ui/journals/journal_content_window.h"

namespace tavrin {

// The event journal: groups of events, alarms in red and recoveries in green.
class JournalViewContentWindow : public JournalContentWindow {
    Q_OBJECT
public:
    JournalViewContentWindow(QWidget* parent, uint8_t address);
};

}  // namespace tavrin
