#include "ui/dialogs/measure_control_dlg.h"

#include "engine/engine.h"

namespace tavrin {

MeasureControlDlg::MeasureControlDlg(uint8_t address, QWidget* parent)
    : OperationDlg(address, QStringLiteral("Измерение"), parent) {
    AddQuestion(engine().Snapshot(address).IsMeasurementRunning()
                    ? QStringLiteral("Выполнить останов измерения?")
                    : QStringLiteral("Выполнить запуск измерения?"));
}

bool MeasureControlDlg::SendRequest(const PasswordBytes& password) {
    return engine().Poll().RequestToggleMeasurement(Address(), password);
}

QString MeasureControlDlg::FailureText() const {
    return engine().Snapshot(Address()).IsMeasurementRunning()
               ? QStringLiteral("Останов измерения выполнить не удалось.")
               : QStringLiteral(
                     "Запуск измерния выполнить не удалось. Контроллер занят выполнением другой "
                     "операции.");
}

}  // namespace tavrin
