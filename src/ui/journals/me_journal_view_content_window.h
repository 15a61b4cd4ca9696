#pragma once

#include "ui/journals/journal_content_window.h"

namespace tavrin {

class MeJournalViewListWindow;

// The measurement journal: a sensor/reading pair per slot, as wide as the window allows.
class MeJournalViewContentWindow : public JournalContentWindow {
    Q_OBJECT
public:
    MeJournalViewContentWindow(QWidget* parent, uint8_t address);

protected:
    // The slot count follows the controller's sensor count.
    void Restart() override;

private:
    MeJournalViewListWindow* meList_;
};

}  // namespace tavrin
