/*
 * Runs the device search as a chain of stages driven by the controller's notifications. Begin
 * sends the first request, and each successful NOTIFY_OPERATION_DONE collects its results and
 * starts the next stage: search sensors, search relays, read the records of those found, then
 * Analyse. Analyse works out what is to be inserted, lets the operator resolve sensor numbers and
 * hands the lists to insertion_, from which SendNextDevice sends one device at a time until Finish
 * publishes and reports the outcome. stage_ decides how every notification, link loss and abort is
 * treated, so it is set before a request is sent or a box is shown.
 */
#include "ui/dialogs/explore_network_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/engine.h"
#include "engine/notification_ids.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/invalid_password_dlg.h"
#include "ui/dialogs/select_change_id_dlg.h"
#include "ui/platform/control_id.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {

struct ExploreNetworkDlg::StageTexts {
    const char* status;
    const char* failure;
};

const ExploreNetworkDlg::StageTexts& ExploreNetworkDlg::TextsOf(Stage stage) {
    // Indexed directly by the stage value without a range check, so the rows must keep the order
    // of Stage. The empty rows hold the places of stages that show no text.
    static const StageTexts kTexts[] = {
        {"", ""},
        {"производится поиск датчиков...", "Поиск датчиков выполнить не удалось."},
        {"производится поиск реле...", "Поиск реле выполнить не удалось."},
        {"производится опрос найденных датчиков...",
         "Опрос найденных датчиков выполнить не удалось."},
        {"производится опрос найденных реле...", "Опрос найденных реле выполнить не удалось."},
        {"", ""},
        {"производится добавление найденных датчиков...",
         "Не удалось выполнить добавление датчиков."},
        {"производится добавление найденных реле...", "Не удалось выполнить добавление реле."},
    };
    return kTexts[stage];
}

namespace {

SensorTable EmptySensorTable() {
    SensorTable table;
    std::memset(table.data(), 0xFF, sizeof table);
    return table;
}

}  // namespace

ExploreNetworkDlg::ExploreNetworkDlg(uint8_t address, ExplorationMode mode,
                                     const SensorTable& saved, QWidget* parent)
    : ControllerDlg(address,
                    {NOTIFY_CONTROLLER_STATE, NOTIFY_INVALID_PASSWORD, NOTIFY_OPERATION_DONE,
                     NOTIFY_OPERATION_PROGRESS, NOTIFY_OPERATION_CANCELLED},
                    parent),
      mode_(mode),
      saved_(saved) {
    setWindowTitle(QStringLiteral("Поиск устройств..."));
    auto* layout = new QVBoxLayout(this);
    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    // The layout keeps the dialog at its size hint, so without a minimum width the dialog would
    // change width with the stage texts.
    status_->setMinimumWidth(status_->fontMetrics().horizontalAdvance(
                                 QString::fromUtf8(TextsOf(kInsertSensors).status)) +
                             16);
    SetControlId(status_, 1001);
    layout->addWidget(status_);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    SetControlId(progress_, 1002);
    layout->addWidget(progress_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    abort_ = new QPushButton(QStringLiteral("Прервать"), this);
    SetControlId(abort_, 2);
    // The button goes through the same reject as Escape, so both get the handling that suits the
    // current stage.
    connect(abort_, &QPushButton::clicked, this, &ExploreNetworkDlg::reject);
    row->addWidget(abort_);
    row->addStretch(1);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

ExploreNetworkDlg::ExploreNetworkDlg(uint8_t address, QWidget* parent)
    : ExploreNetworkDlg(address, ExplorationMode::kAddDevices, EmptySensorTable(), parent) {}

int ExploreNetworkDlg::exec() {
    // The first request is sent before the dialog is shown. When Begin fails it has normally
    // called done(Rejected), and that result is returned.
    if (!Initialise() || !Begin()) {
        return result();
    }
    return ControllerDlg::exec();
}

void ExploreNetworkDlg::open() {
    if (Initialise() && Begin()) {
        ControllerDlg::open();
    }
}

bool ExploreNetworkDlg::Begin() {
    // A repeated call must not restart a search under way; it only tells whether the dialog is
    // still open.
    if (stage_ != kIdle || IsClosed()) {
        return !IsClosed();
    }
    compact_ = engine().Snapshot(Address()).IsCompactModel();
    if (!AskPasswordIfRequired()) {
        done(Rejected);
        return false;
    }
    foundSensors_.clear();
    foundRelays_.clear();
    sensorsToInsert_.clear();
    relaysToInsert_.clear();
    insertion_ = DeviceInsertion();
    // The list of the previous run is emptied and announced with 0; Finish announces the new list
    // with 1.
    engine().ClearInsertedDevices(Address());
    engine().Notifications().Notify(NOTIFY_INSERTED_DEVICES, 0, Address());
    // A compact model starts at the relay search, so foundSensors_ stays empty and the sensor
    // reading is skipped as well.
    if (!StartStage(compact_ ? kSearchRelays : kSearchSensors)) {
        done(Rejected);
        return false;
    }
    return true;
}

bool ExploreNetworkDlg::StartStage(Stage stage) {
    // The stage is left set when the request fails, so the callers close the dialog after false.
    stage_ = stage;
    progress_->setValue(0);
    status_->setText(QString::fromUtf8(TextsOf(stage).status));
    if (SendStageRequest(stage)) {
        return true;
    }
    if (!IsClosed()) {
        ShowError(this, QString::fromUtf8(TextsOf(stage).failure));
    }
    return false;
}

bool ExploreNetworkDlg::SendStageRequest(Stage stage) {
    PasswordBytes password{};
    switch (stage) {
        case kSearchSensors:
        case kSearchRelays:
            return ObtainPassword(password) && engine().Poll().RequestSearchDevices(
                                                   Address(), stage == kSearchSensors, password);
        case kReadSensors:
            return ObtainPassword(password) &&
                   engine().RequestReadFoundDevices(Address(), true, foundSensors_);
        case kReadRelays:
            return ObtainPassword(password) &&
                   engine().RequestReadFoundDevices(Address(), false, foundRelays_);
        // The insert stages are not started here: SendNextDevice sends a separate request for each
        // device.
        default:
            return false;
    }
}

void ExploreNetworkDlg::reject() {
    // The disabled button doubles as the mark that an abort is already under way, so a second
    // Escape does not cancel twice.
    if (IsClosed() || !abort_->isEnabled()) {
        return;
    }
    switch (stage_) {
        case kSearchSensors:
        case kSearchRelays:
        case kReadSensors:
        case kReadRelays: {
            const bool search = stage_ == kSearchSensors || stage_ == kSearchRelays;
            abort_->setEnabled(false);
            // NOTIFY_OPERATION_CANCELLED of the cancelled operation closes the dialog; a
            // refusal means it ended.
            if (!(search ? engine().Poll().CancelSearchDevices(Address())
                         : engine().Poll().CancelReadFoundDevices(Address()))) {
                done(Rejected);
            }
            break;
        }
        case kInsertSensors:
        case kInsertRelays:
            // The pending insert is let finish, so that the summary counts it when it succeeds.
            insertion_.Abort();
            // The dialog stays open until the outcome of that insert arrives; OnOperationDone then
            // calls SendNextDevice, which finds nothing more to send and finishes.
            abort_->setEnabled(false);
            break;
        default:
            // No search, read or insert request is awaited in the other stages, so the dialog ends
            // at once through Finish.
            stage_ = kIdle;
            Finish();
            break;
    }
}

void ExploreNetworkDlg::OnControllerNotification(uint32_t id, uintptr_t wParam) {
    // While the operator resolves addresses, the address-change dialog owns the outcomes.
    if (stage_ == kIdle || stage_ == kResolveAddresses) {
        return;
    }
    switch (id) {
        case NOTIFY_OPERATION_DONE:
            OnOperationDone(wParam != 0);
            break;
        case NOTIFY_OPERATION_PROGRESS:
            // A value above 100 is outside the bar's range and is ignored, leaving the last
            // progress on show.
            if (wParam <= 100) {
                progress_->setValue(static_cast<int>(wParam));
            }
            break;
        case NOTIFY_OPERATION_CANCELLED:
            done(Rejected);
            break;
        case NOTIFY_INVALID_PASSWORD: {
            InvalidPasswordDlg refused(Address(), this);
            refused.exec();
            if (!IsClosed()) {
                done(Rejected);
            }
            break;
        }
        default:
            break;
    }
}

void ExploreNetworkDlg::OnLinkChanged(bool up) {
    // While the operator resolves addresses, the address-change dialog waits for the link;
    // the insertion that follows finds the controller unready and reports what went in.
    if (up || stage_ == kIdle || stage_ == kResolveAddresses) {
        return;
    }
    // The stage's operation died with the link and no outcome will come: the search
    // cannot go on, and the operator is told why it ends.
    ShowError(this, QStringLiteral("Связь с контроллером потеряна. Поиск устройств прерван."));
    if (!IsClosed()) {
        done(Rejected);
    }
}

void ExploreNetworkDlg::OnOperationDone(bool success) {
    // The insert stages are handled first because a failure there is recorded and the run goes on,
    // while a failed search or read ends the dialog.
    if (stage_ == kInsertSensors || stage_ == kInsertRelays) {
        // One device refused leaves the others to go in; the summary tells what did.
        insertion_.Completed(success);
        progress_->setValue(insertion_.Progress());
        SendNextDevice();
        return;
    }
    if (!success) {
        ShowError(this, QString::fromUtf8(TextsOf(stage_).failure));
        if (!IsClosed()) {
            done(Rejected);
        }
        return;
    }
    switch (stage_) {
        case kSearchSensors:
            engine().GetFoundDevices(Address(), true, foundSensors_);
            // The relay search follows even when no sensor was found; only AfterSearch looks at
            // both lists together.
            if (!StartStage(kSearchRelays)) {
                done(Rejected);
            }
            break;
        case kSearchRelays:
            engine().GetFoundDevices(Address(), false, foundRelays_);
            AfterSearch();
            break;
        case kReadSensors:
            engine().GetFoundSensorRecords(Address(), foundSensorRecords_);
            // With sensors but no relays found, the relay reading is skipped and
            // foundRelayRecords_ keeps the fill from AfterSearch.
            if (!foundRelays_.empty()) {
                if (!StartStage(kReadRelays)) {
                    done(Rejected);
                }
            } else {
                Analyse();
            }
            break;
        case kReadRelays:
            engine().GetFoundRelayRecords(Address(), foundRelayRecords_);
            Analyse();
            break;
        default:
            break;
    }
}

void ExploreNetworkDlg::AfterSearch() {
    // Both tables are filled before reading because a read stage may be skipped: with no sensors
    // and three relays found, only kReadRelays runs and the sensor records must not hold
    // leftovers.
    std::memset(foundSensorRecords_.data(), 0xFF, sizeof foundSensorRecords_);
    std::memset(foundRelayRecords_.data(), 0xFF, sizeof foundRelayRecords_);
    if (!foundSensors_.empty() || !foundRelays_.empty()) {
        if (!StartStage(foundSensors_.empty() ? kReadRelays : kReadSensors)) {
            done(Rejected);
        }
        return;
    }
    // With nothing found there is nothing to read, but Analyse still decides, since the mode and
    // the saved records also go into the sensor list.
    Analyse();
}

void ExploreNetworkDlg::Analyse() {
    progress_->setValue(0);
    const ControllerSnapshot controller = engine().Snapshot(Address());
    // The table is read once and used both to build the list and to resolve the numbers, so both
    // steps work from the same state.
    const SensorTable table = ReadSensorTable(controller);
    sensorsToInsert_ =
        BuildSensorsToInsert(mode_, foundSensors_, foundSensorRecords_, saved_, table);
    relaysToInsert_ =
        BuildRelaysToInsert(foundRelays_, foundRelayRecords_, ReadRelayTable(controller));
    if (sensorsToInsert_.empty() && relaysToInsert_.empty()) {
        // Set before the warning so that notifications and a link loss arriving while the box is
        // open are ignored.
        stage_ = kIdle;
        ShowWarning(this, QStringLiteral("Новых устройств не обнаружено!"));
        if (!IsClosed()) {
            done(Accepted);
        }
        return;
    }
    ResolveAddresses(table);
    // Resolving runs other dialogs, and this one may have been closed meanwhile; then nothing is
    // inserted.
    if (!IsClosed()) {
        insertion_ = DeviceInsertion(std::move(sensorsToInsert_), std::move(relaysToInsert_));
        SendNextDevice();
    }
}

void ExploreNetworkDlg::ResolveAddresses(const SensorTable& table) {
    // From here on OnControllerNotification and OnLinkChanged leave events alone; otherwise an
    // outcome meant for the address-change dialog would be taken for one of this search.
    stage_ = kResolveAddresses;
    // Numbers a moved sensor must not take: those chosen in this run and the bus addresses of
    // the sensors found, which are on the bus already and about to join the table.
    std::vector<uint8_t> taken = foundSensors_;
    std::vector<SensorToInsert> kept;
    bool asking = true;
    for (SensorToInsert& entry : sensorsToInsert_) {
        if (!NeedsNewSensorNumber(mode_, entry.address, table)) {
            kept.push_back(entry);
            continue;
        }
        // A sensor without a number it can have (refused, or left when the link went) stays
        // out of the table.
        if (!asking) {
            continue;
        }
        SelectChangeIdDlg choose(Address(), entry.address, taken, this);
        if (choose.exec() == Accepted) {
            entry.address = choose.ChosenNumber();
            // Each choice is barred for the sensors after it: with 3 and 5 found and 7 chosen for
            // the first conflict, the next dialog gets 3, 5 and 7.
            taken.push_back(entry.address);
            kept.push_back(entry);
        }
        // Checked after every dialog, since the controller may have gone or this dialog may have
        // closed while it was open.
        asking = !IsClosed() && engine().Snapshot(Address()).IsControllerReady();
    }
    sensorsToInsert_ = std::move(kept);
}

// Sends the next device's insert, moving to the relays' stage after the sensors; finishes when
// none is left, after "Прервать", or when the Engine refuses the request.
void ExploreNetworkDlg::SendNextDevice() {
    const std::optional<DeviceInsertion::Device> next = insertion_.Next();
    if (!next) {
        Finish();
        return;
    }
    const Stage stage = next->sensor ? kInsertSensors : kInsertRelays;
    // The bar and the text are reset only at the first device of a kind; between devices of the
    // same kind the progress keeps growing.
    if (stage != stage_) {
        stage_ = stage;
        progress_->setValue(0);
        status_->setText(QString::fromUtf8(TextsOf(stage).status));
    }
    PasswordBytes password{};
    const bool sent = ObtainPassword(password) &&
                      (next->sensor ? engine().Poll().RequestInsertSensor(
                                          Address(), next->number, next->sensorRecord, password)
                                    : engine().Poll().RequestInsertRelay(
                                          Address(), next->number, next->relayRecord, password));
    password.fill(0);
    // No outcome will come for a request that was not sent, so the device is recorded as failed
    // here and the run ends. If the third of five requests is refused, the fourth and fifth are
    // not tried.
    if (!sent && !IsClosed()) {
        insertion_.Completed(false);
        Finish();
    }
}

void ExploreNetworkDlg::Finish() {
    stage_ = kIdle;
    // The lists are stored before the notification so that its receivers already find them. This
    // happens before the boxes below, so closing the dialog during one of them does not lose the
    // result.
    engine().SetInsertedDevices(Address(), insertion_.InsertedSensors(),
                                insertion_.InsertedRelays());
    engine().Notifications().Notify(NOTIFY_INSERTED_DEVICES, 1, Address());
    // Devices the controller refused are said once per kind, before what was added.
    const std::pair<bool, Stage> failures[] = {
        {!insertion_.FailedSensors().empty(), kInsertSensors},
        {!insertion_.FailedRelays().empty(), kInsertRelays}};
    for (const auto& [failed, stage] : failures) {
        // Tested for each box, because the dialog may have been closed while the previous one was
        // shown.
        if (failed && !IsClosed()) {
            ShowError(this, QString::fromUtf8(TextsOf(stage).failure));
        }
    }
    if (IsClosed()) {
        return;
    }
    ShowMessageBox(this, QStringLiteral("Добавление устройств"),
                   QStringLiteral("Добавлено новых датчиков: %1, реле: %2")
                       .arg(insertion_.InsertedSensors().size())
                       .arg(insertion_.InsertedRelays().size()),
                   MessageIcon::Information);
    if (!IsClosed()) {
        // The result is Accepted even when devices were refused or none was added; the details are
        // in the published lists and the summary.
        done(Accepted);
    }
}

}  // namespace tavrin
