/*
 * Feeds threshold journal records to the inherited list and shows those with the kJournalThreshold
 * bit; the Filter() value plays no part in Shows.
 */
#include "ui/journals/th_journal_view_list_window.h"

#include "ui/monitor_context.h"

namespace tavrin {

bool ThJournalViewListWindow::Fetch(const ControllerSnapshot& controller,
                                    std::vector<uint32_t>& numbers) {
    return controller.GetThresholdJournal(records_, numbers);
}

bool ThJournalViewListWindow::Shows(const ControllerJournalRecord& record) const {
    return (record.classBits & kJournalThreshold) != 0;
}

}  // namespace tavrin
