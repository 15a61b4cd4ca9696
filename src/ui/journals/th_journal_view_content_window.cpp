/*
 * Assembles the threshold journal view from its list, without a filter combo, leaving
 * notifications, merging and export to the base class.
 */
#include "ui/journals/th_journal_view_content_window.h"

#include "engine/notification_ids.h"
#include "ui/journals/th_journal_view_list_window.h"

namespace tavrin {

ThJournalViewContentWindow::ThJournalViewContentWindow(QWidget* parent, uint8_t address)
    : JournalContentWindow(parent, address, QStringLiteral("Журнал превышения порогов"),
                           NOTIFY_THRESHOLD_JOURNAL, "tjournal") {
    FinishJournal(new ThJournalViewListWindow(this, address), nullptr);
}

}  // namespace tavrin
