#pragma once

#include "ui/journals/journal_content_window.h"

namespace tavrin {

// The threshold journal: the thresholds exceeded, newest first by default.
class ThJournalViewContentWindow : public JournalContentWindow {
    Q_OBJECT
public:
    ThJournalViewContentWindow(QWidget* parent, uint8_t address);
};

}  // namespace tavrin
