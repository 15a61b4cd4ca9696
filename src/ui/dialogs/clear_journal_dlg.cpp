/*
 * Lets the user tick which of a controller's three journals to clear and sends the choice with the
 * password to the Engine's poll. One order, events, thresholds, measurements, is shared by the
 * labels, the control ids and the request's arguments, so a change to it must be made in all of
 * them.
 */
#include "ui/dialogs/clear_journal_dlg.h"

#include <QCheckBox>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/engine.h"
#include "ui/platform/control_id.h"

namespace tavrin {

ClearJournalDlg::ClearJournalDlg(uint8_t address, QWidget* parent)
    : OperationDlg(address, QStringLiteral("Очистка журналов"), parent),
      hasMeasurementJournal_(engine().Snapshot(address).HasMeasurementJournal()) {
    const std::array<const char*, 3> names = {"журнал событий", "журнал превышения порогов",
                                              "журнал измерений"};
    for (size_t i = 0; i < journals_.size(); ++i) {
        journals_[i] = new QCheckBox(QString::fromUtf8(names[i]), this);
        // The ids run on from the index: 1088, 1089 and 1090.
        SetControlId(journals_[i], 1088 + static_cast<int>(i));
        Body()->addWidget(journals_[i]);
    }
    // Called at once so that the measurement box starts disabled when the controller has no such
    // journal.
    SetInputsEnabled(true);
}

bool ClearJournalDlg::ReadInputs() {
    // False when no box is ticked, so an empty choice does not count as valid input.
    return std::any_of(journals_.begin(), journals_.end(),
                       [](const QCheckBox* box) { return box->isChecked(); });
}

bool ClearJournalDlg::SendRequest(const PasswordBytes& password) {
    return engine().Poll().RequestClearJournals(Address(), journals_[0]->isChecked(),
                                                journals_[1]->isChecked(),
                                                journals_[2]->isChecked(), password);
}

QString ClearJournalDlg::SuccessText() const {
    return QStringLiteral("Очистка журналов контроллера выполнена успешно.");
}

QString ClearJournalDlg::FailureText() const {
    return QStringLiteral("Очистка журналов контроллера не удалась.");
}

void ClearJournalDlg::SetInputsEnabled(bool enabled) {
    journals_[0]->setEnabled(enabled);
    journals_[1]->setEnabled(enabled);
    // The extra condition keeps this box disabled when the other inputs are enabled again.
    journals_[2]->setEnabled(enabled && hasMeasurementJournal_);
}

}  // namespace tavrin
