/*
 * Edits an installed sensor's record or fills in a new one on a single form. CanOpen lists the
 * fitting slots, LoadSelectedSlot fetches the chosen one into working_, and ShowWorkingRecord
 * spreads it over the fields. On OK, ReadInputs collects the fields through TakeInputs, applies
 * them to a copy of working_, asks about doubtful thresholds and hands the copy over with
 * SetRecordToSend. asRead_ keeps the controller's record, so that an edit without changes can be
 * recognised.
 */
#include "ui/dialogs/sensor_enter_dlg.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>

#include "engine/engine.h"
#include "model/sensor_record_form.h"
#include "model/text_forms.h"
#include "model/unit_table.h"
#include "ui/dialogs/device_name_input.h"
#include "ui/dialogs/sensor_dialog_parts.h"
#include "ui/dialogs/sensors_preset_dlg.h"
#include "ui/platform/control_id.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {
namespace {

// Input limits in characters: the first for the component string, the second for both the serial
// number and the units.
constexpr int kCasLength = 16;
constexpr int kCodeLength = 8;
constexpr uint32_t kDateNotSet = 0xFFFFFFFFu;
// The picker's lowest date stands for "not set", so that a sensor never calibrated shows
// what OK stores; real dates start at the record's 0 seconds.
const QDate kNoDate(1969, 12, 31);

QString Caption(SensorEnterDlg::Mode mode) {
    return mode == SensorEnterDlg::Mode::Insert
               ? QStringLiteral("Вставка нового датчика")
               : QStringLiteral("Редактирование установок датчика");
}

template <class T>
T* WithId(T* control, int id) {
    SetControlId(control, id);
    return control;
}

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

SensorEnterDlg::SensorEnterDlg(uint8_t address, Mode mode, int slot, QWidget* parent)
    : SensorRecordDlg(address, slot, Caption(mode), QStringLiteral("установок"), parent),
      mode_(mode) {
    // This must exist before BuildLayout, which places its controls.
    alarm_ = new SensorAlarmFields(this, address);
    BuildLayout();
    // Connected after BuildLayout, which creates the list. Choosing another ID loads that slot's
    // record and replaces what the fields held.
    connect(id_, &QComboBox::currentIndexChanged, this, [this] { LoadSelectedSlot(); });
}

void SensorEnterDlg::BuildLayout() {
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("ID датчика"), this));
    id_ = WithId(new QComboBox(this), 1084);
    top->addWidget(id_);
    top->addStretch(1);
    presets_ = WithId(new QPushButton(QStringLiteral("Предустановки"), this), 1081);
    presets_->setAutoDefault(false);
    connect(presets_, &QPushButton::clicked, this, [this] { RunPresets(); });
    top->addWidget(presets_);

    auto* general = new QGroupBox(QStringLiteral("Общее"), this);
    auto* form = new QFormLayout(general);
    cas_ = WithId(new QLineEdit(general), 1075);
    cas_->setMaxLength(kCasLength);
    name_ = WithId(new QLineEdit(general), 1035);
    serial_ = WithId(new QLineEdit(general), 1079);
    serial_->setMaxLength(kCodeLength);
    date_ = WithId(new QDateEdit(general), 1080);
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The record holds 32-bit seconds since 1970; all bits set means not set.
    date_->setDateRange(kNoDate, QDate(2106, 2, 6));
    // QDateEdit shows this text at its minimum date, which is why the range starts at kNoDate. The
    // range ends on the last full day before 32-bit seconds run out on 7 February 2106, so any
    // time on that day still fits.
    date_->setSpecialValueText(QStringLiteral("не задана"));
    // The calendar widget exists only while the calendar popup is on, so setCalendarPopup has to
    // come earlier.
    date_->calendarWidget()->installEventFilter(this);
    form->addRow(QStringLiteral("Строка компонента (CAS)"), cas_);
    form->addRow(QStringLiteral("Название датчика"), name_);
    form->addRow(QStringLiteral("Серийный номер"), serial_);
    form->addRow(QStringLiteral("Дата калибровки"), date_);

    auto* limits = new QGroupBox(QStringLiteral("Единицы и пределы измерения, пороги"), this);
    auto* grid = new QGridLayout(limits);
    units_ = WithId(new QLineEdit(limits), 1078);
    units_->setMaxLength(kCodeLength);
    // Units read as the tables show them; a code the station does not know is typed as is.
    QStringList unitTexts;
    for (const UnitEntry& unit : UnitTable) {
        unitTexts << FromUtf8(std::string(unit.display));
    }
    auto* unitChoices = new QCompleter(unitTexts, units_);
    // The list offers the known units whatever is typed, so the operator can browse them without
    // clearing the field.
    unitChoices->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    units_->setCompleter(unitChoices);
    upper_ = WithId(new QLineEdit(limits), 1076);
    lower_ = WithId(new QLineEdit(limits), 1077);
    const std::pair<QString, QLineEdit*> rows[] = {
        {QStringLiteral("Единицы измерения"), units_},
        {QStringLiteral("Верхний предел измерения"), upper_},
        {QStringLiteral("Нижний предел измерения"), lower_}};
    int row = 0;
    for (const auto& [label, edit] : rows) {
        grid->addWidget(new QLabel(label, limits), row, 0);
        grid->addWidget(edit, row++, 1, 1, 2);
    }
    // The three rows above leave row at 3, so the thresholds take rows 3 and 4. They need no units
    // label because the units are a field of this form.
    alarm_->AddThresholdRows(grid, row, false);
    grid->setColumnStretch(2, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(general);
    left->addWidget(limits);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(alarm_->MakeRelayGroup());
    right->addWidget(alarm_->MakeSoundGroup());
    right->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    Body()->addLayout(top);
    Body()->addLayout(columns);
}

bool SensorEnterDlg::CanOpen() {
    // An unready controller has no sensor list to offer; the base closes such a dialog
    // without a message.
    if (!engine().Snapshot(Address()).IsControllerReady()) {
        return false;
    }
    if (!FillIdList()) {
        ShowError(this, mode_ == Mode::Insert
                            ? QStringLiteral("Нет свободных ID датчиков для вставки нового.")
                            : QStringLiteral("Нет установленных датчиков для редактирования."));
        return false;
    }
    // FillIdList selects an entry with signals blocked, so the first record has to be loaded by
    // hand.
    LoadSelectedSlot();
    return true;
}

bool SensorEnterDlg::FillIdList() {
    // Adding the first item to an empty combo box selects it and emits a change. Unblocked, that
    // would run LoadSelectedSlot, whose SetSlot would alter the very Slot() that the loop below
    // compares with.
    const QSignalBlocker quiet(id_);
    id_->clear();
    const ControllerSnapshot controller = engine().Snapshot(Address());
    const int count = controller.GetSensorCount();
    int selected = 0;
    for (int slot = 0; slot < count; ++slot) {
        // Edit mode keeps the installed slots and insert mode the free ones: the slot is skipped
        // when the two sides differ.
        if (controller.IsSensorInstalled(slot) != (mode_ == Mode::Edit)) {
            continue;
        }
        if (mode_ == Mode::Edit && slot == Slot()) {
            // The count before adding is the index the item is about to get. With slots 0, 2 and 5
            // installed and slot 5 asked for, this is 2. If the slot is not installed, the first
            // entry stays selected.
            selected = id_->count();
        }
        id_->addItem(SensorNumberString(slot), slot);
    }
    id_->setCurrentIndex(id_->count() > 0 ? selected : -1);
    return id_->count() > 0;
}

void SensorEnterDlg::LoadSelectedSlot() {
    if (id_->currentIndex() < 0) {
        return;
    }
    // The slot is set first because the record is read through Slot() below.
    SetSlot(id_->currentData().toInt());
    if (mode_ == Mode::Insert) {
        // asRead_ is left alone here, as ReadInputs compares with it in edit mode only.
        working_ = NewEnteredSensorRecord();
    } else if (engine().Snapshot(Address()).GetSensorRecord(Slot(), asRead_)) {
        working_ = asRead_;
    } else {
        // Gone from the controller since the list was made: nothing to edit.
        working_ = asRead_ = NewEnteredSensorRecord();
    }
    ShowWorkingRecord();
}

void SensorEnterDlg::ShowWorkingRecord() {
    const SensorEntryInput shown = SensorEntryOf(working_);
    cas_->setText(FromUtf8(shown.cas));
    name_->setText(FromUtf8(shown.name));
    serial_->setText(FromUtf8(shown.serial));
    units_->setText(FromUtf8(std::string(UnitInputText(shown.units))));
    upper_->setText(FromUtf8(NumberFieldText(shown.upperLimit)));
    lower_->setText(FromUtf8(NumberFieldText(shown.lowerLimit)));
    if (IsNotSet(shown.calibrationDate)) {
        // A date that is not set is shown as kNoDate, with midnight as the time for any day picked
        // later.
        shownDate_ = kNoDate;
        shownTime_ = QTime(0, 0);
    } else {
        const QDateTime calibrated = QDateTime::fromSecsSinceEpoch(shown.calibrationDate, Qt::UTC);
        // The picker shows only the day, so the time of day is kept aside for TakeInputs. Both are
        // taken in UTC, which keeps the day independent of the station's time zone.
        shownDate_ = calibrated.date();
        shownTime_ = calibrated.time();
    }
    date_->setDate(shownDate_);
    alarm_->Show(shown.alarm);
}

void SensorEnterDlg::RunPresets() {
    // The presets dialog works on a copy, so cancelling it leaves working_ as it was. The copy
    // starts from working_, which does not include text typed since the record was shown.
    SensorRecord record = working_;
    SensorsPresetDlg presets(Address(), record, this);
    // This dialog may have been closed while the nested one was running; then the result is
    // dropped.
    if (presets.exec() == Accepted && !IsClosed()) {
        working_ = record;
        ShowWorkingRecord();
    }
}

// The checks run in order and stop at the first failure. On false, input may be partly filled and
// must not be used.
bool SensorEnterDlg::TakeInputs(SensorEntryInput& input) {
    if (!ParseNumberField(upper_->text().toStdString(), input.upperLimit) ||
        !ParseNumberField(lower_->text().toStdString(), input.lowerLimit)) {
        ShowError(this, QStringLiteral("Введите число."));
        return false;
    }
    if (!TakeDeviceName(this, name_->text(), input.name) ||
        !CheckFieldStart(this, cas_->text(), QStringLiteral("Строка компонента")) ||
        !CheckFieldStart(this, serial_->text(), QStringLiteral("Серийный номер")) ||
        !CheckFieldStart(this, units_->text(), QStringLiteral("Единицы измерения"))) {
        return false;
    }
    input.cas = cas_->text().toStdString();
    input.serial = serial_->text().toStdString();
    // The operator sees and types the display form of a unit, and the record stores its code;
    // UnitInputText does the opposite when the record is shown.
    input.units = std::string(UnitCodeForInput(units_->text().trimmed().toStdString()));
    // The date as shown: "не задана" stores not set, a date left as shown keeps the stored
    // seconds (so that opening and confirming a sensor changes nothing).
    const QDate picked = date_->date();
    if (picked == kNoDate) {
        input.calibrationDate = kDateNotSet;
    } else if (picked == shownDate_) {
        input.calibrationDate = working_.calibrationDate;
    } else {
        // A new day keeps the old time: a calibration stored for 1 March 10:30 and moved to 5
        // March becomes 5 March 10:30 UTC.
        const qint64 seconds = QDateTime(picked, shownTime_, Qt::UTC).toSecsSinceEpoch();
        input.calibrationDate = static_cast<uint32_t>(seconds);
    }
    input.alarm = alarm_->Read();
    return true;
}

bool SensorEnterDlg::eventFilter(QObject* watched, QEvent* event) {
    // The calendar of a date not set would open in 1969: it opens at today's month instead.
    if (watched == date_->calendarWidget() && event->type() == QEvent::Show &&
        date_->date() == kNoDate) {
        const QDate today = QDate::currentDate();
        date_->calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    // The event is passed on in either case, so the calendar still gets its show event.
    return SensorRecordDlg::eventFilter(watched, event);
}

void SensorEnterDlg::SetInputsEnabled(bool enabled) {
    // What the pending request was built from (the slot above all) stays as sent.
    for (QWidget* input : std::initializer_list<QWidget*>{id_, presets_, cas_, name_, serial_,
                                                          date_, units_, upper_, lower_}) {
        input->setEnabled(enabled);
    }
    // This also covers the reset buttons, which could otherwise change the fields while a request
    // is pending.
    alarm_->SetEnabled(enabled);
}

bool SensorEnterDlg::ReadInputs() {
    SensorEntryInput input;
    if (!TakeInputs(input)) {
        return false;
    }
    // Working on a copy means that answering No leaves working_ and the fields as they are, ready
    // for a correction.
    SensorRecord built = working_;
    ApplySensorEntry(built, input);
    // The limit questions come first; those about missing thresholds follow only when each limit
    // question was answered Yes. Both look at the built record, not at the typed text.
    if (!ConfirmSensorQuestions(this, LimitQuestions(built)) ||
        !ConfirmSensorQuestions(this, MissingThresholdQuestions(built))) {
        return false;
    }
    // An edit that changes nothing ends with OK at once, and false is returned because there is no
    // record to send. A new sensor skips this test, as there is no record of its own to compare
    // with.
    if (mode_ == Mode::Edit && SameRecord(built, asRead_)) {
        done(Accepted);
        return false;
    }
    // Without a selected ID there is no slot that the record could be meant for.
    if (id_->currentIndex() < 0) {
        return false;
    }
    SetRecordToSend(built);
    return true;
}

}  // namespace tavrin
