#pragma once

#include "ui/report/report_view_content.h"

namespace tavrin {

class JournalListWindow;
class JournalViewDirCombo;
class JournalViewFilterCombo;

// What the three journal views share: the order combo (and the event view's filter), the
// list merged on the timer after the Engine announced new records, the rebuild when the
// link changes or another controller is chosen, and the export.
class JournalContentWindow : public ReportViewContent {
    Q_OBJECT
public:
    void SwitchController(uint8_t address) override;
    void OnTimer() override;

    JournalListWindow* List() const { return list_; }
    JournalViewDirCombo* OrderCombo() const { return order_; }
    JournalViewFilterCombo* FilterCombo() const { return filter_; }
    bool HasNewRecords() const { return newRecords_; }

protected:
    // journalNotification: the Engine's "new records" notification of this journal.
    JournalContentWindow(QWidget* parent, uint8_t address, QString title,
                         uint32_t journalNotification, const char* exportPrefix);

    // Call from the view's constructor with its list (and filter, for the event view).
    void FinishJournal(JournalListWindow* list, JournalViewFilterCombo* filter);
    // A link change or another controller: combos back to their first items, rebuild.
    virtual void Restart();

    void Layout() override;
    void OnNotification(uint32_t id, uintptr_t wParam) override;
    void Export() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnOrderChanged(int index);
    void OnFilterChanged(int index);

    uint32_t journalNotification_;
    const char* exportPrefix_;
    JournalListWindow* list_ = nullptr;
    JournalViewDirCombo* order_ = nullptr;
    JournalViewFilterCombo* filter_ = nullptr;
    bool newRecords_ = false;
};

}  // namespace tavrin
