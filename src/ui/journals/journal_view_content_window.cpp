/*
 * Assembles the event journal view from its list and filter combo; notification handling, timer
 * merges and export come from the base class.
 */
#include "ui/journals/journal_view_content_window.h"

#include "engine/notification_ids.h"
#include "ui/journals/journal_view_combos.h"
#include "ui/journals/journal_view_list_window.h"

namespace tavrin {

JournalViewContentWindow::JournalViewContentWindow(QWidget* parent, uint8_t address)
    : JournalContentWindow(parent, address, QStringLiteral("Журнал событий"), NOTIFY_EVENT_JOURNAL,
                           "journal") {
    FinishJournal(new JournalViewListWindow(this, address), new JournalViewFilterCombo(this));
}

}  // namespace tavrin
