#pragma once

#include "ui/journals/journal_view_list_window.h"

namespace tavrin {

// The threshold journal's list: only threshold records, every row of the alarm class.
class ThJournalViewListWindow : public JournalViewListWindow {
    Q_OBJECT
public:
    using JournalViewListWindow::JournalViewListWindow;

protected:
    bool Fetch(const ControllerSnapshot& controller, std::vector<uint32_t>& numbers) override;
    bool Shows(const ControllerJournalRecord& record) const override;
};

}  // namespace tavrin
