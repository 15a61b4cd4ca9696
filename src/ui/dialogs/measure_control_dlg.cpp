/*
 * Asks whether to stop or start measurement and sends one toggle request for either case. The
 * direction is read from the controller's snapshot twice: for the question when the dialog is
 * built, and again when the request goes out. The second reading is kept in stopping_, which the
 * operation's name and the log entry then use.
 */
#include "ui/dialogs/measure_control_dlg.h"

#include "engine/engine.h"
#include "ui/station_log.h"

namespace tavrin {

MeasureControlDlg::MeasureControlDlg(uint8_t address, QWidget* parent)
    : OperationDlg(address, QStringLiteral("Измерение"), parent) {
    AddQuestion(engine().Snapshot(address).IsMeasurementRunning()
                    ? QStringLiteral("Выполнить останов измерения?")
                    : QStringLiteral("Выполнить запуск измерения?"));
}

bool MeasureControlDlg::SendRequest(const PasswordBytes& password) {
    // Must be stored before the request: once it succeeds the snapshot may show the new state, and
    // a stop would be logged as a start.
    stopping_ = engine().Snapshot(Address()).IsMeasurementRunning();
    return engine().Poll().RequestToggleMeasurement(Address(), password);
}

QString MeasureControlDlg::OperationWords() const {
    return stopping_ ? QStringLiteral("Останов измерения") : QStringLiteral("Запуск измерения");
}

void MeasureControlDlg::OnOperationDone(bool success) {
    if (success) {
        // Who stopped or started measuring, beside the operation itself: a stopped controller
        // must not pass for one where all is clear.
        LogOperatorAct(
            stopping_ ? HistoryEvent::kMeasurementStopped : HistoryEvent::kMeasurementStarted,
            Address(), OperationWords().toStdString());
    }
    OperationDlg::OnOperationDone(success);
}

QString MeasureControlDlg::FailureText() const {
    return engine().Snapshot(Address()).IsMeasurementRunning()
               ? QStringLiteral("Останов измерения выполнить не удалось.")
               : QStringLiteral(
                     "Запуск измерния выполнить не удалось. Контроллер занят выполнением другой "
                     "операции.");
}

}  // namespace tavrin
