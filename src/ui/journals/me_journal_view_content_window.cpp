/*
 * Builds the measurement journal view, which has no filter combo, and brings its column count up
 * to date on each restart.
 */
#include "ui/journals/me_journal_view_content_window.h"

#include "engine/notification_ids.h"
#include "ui/journals/me_journal_view_list_window.h"

namespace tavrin {

MeJournalViewContentWindow::MeJournalViewContentWindow(QWidget* parent, uint8_t address)
    : JournalContentWindow(parent, address, QStringLiteral("Журнал измерений"),
                           NOTIFY_MEASUREMENT_JOURNAL, "mejournal") {
    meList_ = new MeJournalViewListWindow(this, address);
    FinishJournal(meList_, nullptr);
}

void MeJournalViewContentWindow::Restart() {
    // Columns come first, since the rows the base then rebuilds get two cells for each slot pair.
    meList_->UpdatePairs();
    JournalContentWindow::Restart();
}

}  // namespace tavrin
