#include "ui/journals/th_journal_view_list_window.h"

#include "ui/monitor_context.h"

namespace tavrin {

bool ThJournalViewListWindow::Fetch(std::vector<uint32_t>& numbers) {
    return AppEngine().GetThresholdJournal(Address(), records_, numbers);
}

bool ThJournalViewListWindow::Shows(const ControllerJournalRecord& record) const {
    return (record.classBits & kJournalThreshold) != 0;
}

}  // namespace tavrin
