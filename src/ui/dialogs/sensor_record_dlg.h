#pragma once

#include "model/sensor_record.h"
#include "ui/dialogs/operation_dlg.h"

namespace tavrin {

// A dialog that writes one sensor's whole record to its slot: the request and its outcome
// texts ("Изменение <subject> датчика %02u ..."). The derived dialog builds the record in
// ReadInputs and hands it over with SetRecordToSend.
class SensorRecordDlg : public OperationDlg {
    Q_OBJECT

protected:
    // `subject`: "настроек" or "установок", as the dialog calls what it changes.
    SensorRecordDlg(uint8_t address, int slot, const QString& caption, const QString& subject,
                    QWidget* parent);

    int Slot() const { return slot_; }
    void SetSlot(int slot) { slot_ = slot; }
    void SetRecordToSend(const SensorRecord& record) { toSend_ = record; }

    bool SendRequest(const PasswordBytes& password) final;
    QString SuccessText() const final;
    QString FailureText() const final;

private:
    int slot_;
    QString subject_;
    SensorRecord toSend_{};
};

}  // namespace tavrin
