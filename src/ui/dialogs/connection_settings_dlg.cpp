/*
 * Edits how controllers are reached: the line type, the serial parameters, the list of controllers
 * and the password timeout. List work is done on connections_, a copy whose indexes equal the
 * table rows; handlers change the copy and then call FillRows. OK checks the input and hands the
 * copy to Settings, while Cancel drops it. A search reaches further: it stops the engine's polling
 * at once, and nothing in this dialog resumes it.
 */
#include "ui/dialogs/connection_settings_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "engine/engine.h"
#include "ui/dialogs/connection_dialog_parts.h"
#include "ui/dialogs/controller_connection_dlg.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/search_dlg.h"
#include "ui/dialogs/tcp_search_dlg.h"
#include "ui/platform/control_id.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {
namespace {

// A column of the list: header text and width; width 0 takes the rest of the list's width.
struct Column {
    const char* title;
    int width;
};
constexpr Column kSerialColumns[] = {{"ID", 40}, {"Название", 240}, {"Пароль", 0}};
constexpr Column kTcpColumns[] = {{"ID", 40}, {"IP/порт", 120}, {"Название", 160}, {"Пароль", 0}};

const QString kSearchCaption = QStringLiteral("Поиск");

QPushButton* MakeButton(QWidget* parent, int id, const char* text) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setAutoDefault(false);  // Enter confirms the dialog, as with the system's buttons
    SetControlId(button, id);
    return button;
}

QLabel* MakeLabel(QWidget* parent, int id, const char* text) {
    QLabel* label = MakeText(QString::fromUtf8(text), parent);
    SetControlId(label, id);
    return label;
}

// The order of the texts must match kSerialColumns or kTcpColumns, where TCP has the endpoint in
// second place. The phrase itself is not put into the list, only whether one is set.
QStringList RowTexts(const ControllerConnection& entry, bool tcp) {
    QStringList texts{QString::number(entry.id)};
    if (tcp) {
        texts << FormatEndpoint(entry.ip, entry.port);
    }
    texts << QString::fromStdString(entry.title)
          << (entry.phrase.empty() ? QStringLiteral("не установлен")
                                   : QStringLiteral("установлен"));
    return texts;
}

void ShowDuplicateAddress(QWidget* parent) {
    ShowError(parent, QStringLiteral(
                          "Контроллер с заданным адресом уже присутствует в списке соединений!"));
}

}  // namespace

ConnectionSettingsDlg::ConnectionSettingsDlg(Settings& settings, Engine& engine, QWidget* parent,
                                             std::filesystem::path stationDirectory)
    : QDialog(parent),
      settings_(settings),
      engine_(engine),
      stationDirectory_(std::move(stationDirectory)) {
    setWindowTitle(QStringLiteral("Настройка соединений"));
    BuildControls();
    ShowValues(settings_.Connection());
    // Needed although ShowValues may already have switched the mode. In TCP mode that switch
    // rebuilds the list while connections_ is still empty, and in serial mode tcpMode_ does not
    // toggle at all, so without this call the stored entries would not appear.
    RebuildList();
}

void ConnectionSettingsDlg::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* modeGroup = new QGroupBox(QStringLiteral("Тип соединения с контроллерами"), this);
    auto* modeRow = new QHBoxLayout(modeGroup);
    serialMode_ = new QRadioButton(QStringLiteral("COM-порт"), modeGroup);
    tcpMode_ = new QRadioButton(QStringLiteral("TCP/IP"), modeGroup);
    SetControlId(serialMode_, 1067);
    SetControlId(tcpMode_, 1068);
    modeRow->addWidget(serialMode_);
    modeRow->addWidget(tcpMode_);
    modeRow->addStretch(1);
    layout->addWidget(modeGroup);
    layout->addLayout(BuildLineControls());
    layout->addLayout(BuildListControls(), 1);
    layout->addLayout(BuildTimeoutControls());
    layout->addWidget(MakeOkCancelButtons(this));
    setMinimumSize(600, 460);

    // Watching one button is enough: the two share a parent and are therefore exclusive, so a
    // change in either direction toggles tcpMode_ once.
    connect(tcpMode_, &QRadioButton::toggled, this, &ConnectionSettingsDlg::OnModeChanged);
    // The device text follows the port as it is typed, so the operator sees where a number leads
    // before pressing OK.
    connect(comPort_, &QLineEdit::textChanged, this, &ConnectionSettingsDlg::UpdateComDevice);
}

QLayout* ConnectionSettingsDlg::BuildLineControls() {
    auto* grid = new QGridLayout;
    comPortLabel_ = MakeLabel(this, 1069, "Номер COM-порта связи с контроллерами");
    comPort_ = new QLineEdit(this);
    comPort_->setMaxLength(5);
    SetControlId(comPort_, 1013);
    comDevice_ = MakeLabel(this, kComDeviceLabelId, "");
    rateLabel_ = MakeLabel(this, 1070, "скорость");
    rate_ = MakeValueCombo(this, 1023, RateValues());
    parityLabel_ = MakeLabel(this, 1071, "контроль четности");
    parity_ = MakeValueCombo(this, 1025, ParityValues());
    stopBits_ = MakeValueCombo(this, 1026, StopBitValues());
    grid->addWidget(comPortLabel_, 0, 0);
    grid->addWidget(comPort_, 0, 1);
    grid->addWidget(comDevice_, 0, 2, 1, 3);
    grid->addWidget(rateLabel_, 1, 0);
    grid->addWidget(rate_, 1, 1);
    grid->addWidget(parityLabel_, 1, 2);
    grid->addWidget(parity_, 1, 3);
    grid->addWidget(stopBits_, 1, 4);
    grid->setColumnStretch(2, 1);
    return grid;
}

QLayout* ConnectionSettingsDlg::BuildListControls() {
    auto* layout = new QVBoxLayout;
    layout->addWidget(MakeText(QStringLiteral("Список соединений с контроллерами"), this));
    auto* row = new QHBoxLayout;
    list_ = new QTableWidget(this);
    SetControlId(list_, 1014);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    // Row n has to show connections_[n], because SelectedRow is used as an index when an entry is
    // edited or deleted. Sorting the table would break that match, which is also why the header
    // does not react to clicks.
    list_->setSortingEnabled(false);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setSectionsClickable(false);
    list_->horizontalHeader()->setStretchLastSection(true);
    row->addWidget(list_, 1);

    auto* buttons = new QVBoxLayout;
    QPushButton* search = MakeButton(this, 1024, "Поиск...");
    QPushButton* add = MakeButton(this, 1015, "Добавить");
    edit_ = MakeButton(this, 1017, "Изменить");
    delete_ = MakeButton(this, 1016, "Удалить");
    for (QPushButton* button : {search, add, edit_, delete_}) {
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    row->addLayout(buttons);
    layout->addLayout(row, 1);

    // Edit and delete need a selected row, so their state is worked out again whenever the
    // selection changes.
    connect(list_, &QTableWidget::itemSelectionChanged, this,
            &ConnectionSettingsDlg::UpdateEnabling);
    connect(search, &QPushButton::clicked, this, &ConnectionSettingsDlg::OnSearch);
    connect(add, &QPushButton::clicked, this, &ConnectionSettingsDlg::OnAdd);
    connect(edit_, &QPushButton::clicked, this, &ConnectionSettingsDlg::OnEdit);
    // A double-click on an entry opens its editor, as "Изменить" does.
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        // OnEdit works on the selection and not on the row clicked, so the row has to be selected
        // first.
        list_->selectRow(row);
        OnEdit();
    });
    connect(delete_, &QPushButton::clicked, this, &ConnectionSettingsDlg::OnDelete);
    return layout;
}

QLayout* ConnectionSettingsDlg::BuildTimeoutControls() {
    auto* grid = new QGridLayout;
    timeout_ = new QLineEdit(this);
    timeout_->setMaxLength(6);
    SetControlId(timeout_, 1027);
    grid->addWidget(MakeText(QStringLiteral("Таймаут пароля доступа (в минутах)"), this), 0, 0);
    grid->addWidget(timeout_, 0, 1);
    grid->addWidget(MakeText(QStringLiteral("(используется при ручном вводе пароля)"), this), 1, 0,
                    1, 2);
    grid->setColumnStretch(0, 1);
    return grid;
}

void ConnectionSettingsDlg::ShowValues(const ConnectionSettings& values) {
    (values.tcp != 0 ? tcpMode_ : serialMode_)->setChecked(true);
    // A port that is not set is shown as an empty field. It reads back as 0, which CheckList
    // refuses in serial mode.
    comPort_->setText(values.comPort > 0 ? QString::number(values.comPort) : QString());
    SelectValue(rate_, RateValues(), values.rate);
    SelectValue(parity_, ParityValues(), values.parity);
    SelectValue(stopBits_, StopBitValues(), values.stopBits);
    // The setting is in seconds and the field in whole minutes, so a remainder is lost: 150 is
    // shown as 2 and saved on OK as 120. Anything below 60 leaves the field empty, and OK then
    // asks for a value.
    timeout_->setText(values.passwordTimeout >= 60 ? QString::number(values.passwordTimeout / 60)
                                                   : QString());
    connections_ = values.connections;
    // Called directly because textChanged is not sent when the new text equals the old one, as
    // with an unset port in a fresh field.
    UpdateComDevice();
}

bool ConnectionSettingsDlg::IsTcpMode() const {
    return tcpMode_->isChecked();
}

int ConnectionSettingsDlg::ComPort() const {
    return DecimalValue(comPort_->text());
}

// The list.

void ConnectionSettingsDlg::RebuildList() {
    // Removes the header items along with the cells, since the number of columns and their titles
    // depend on the mode. connections_ is not touched, so switching back and forth loses no
    // endpoint.
    list_->clear();
    const bool tcp = IsTcpMode();
    const auto columns =
        tcp ? std::span<const Column>(kTcpColumns) : std::span<const Column>(kSerialColumns);
    list_->setColumnCount(static_cast<int>(columns.size()));
    QStringList titles;
    for (const Column& column : columns) {
        titles << QString::fromUtf8(column.title);
    }
    list_->setHorizontalHeaderLabels(titles);
    // Leaves out the last column, whose width of 0 is only a marker: the header stretches that
    // section over the remaining space.
    for (size_t i = 0; i + 1 < columns.size(); ++i) {
        list_->setColumnWidth(static_cast<int>(i), columns[i].width);
    }
    FillRows();
}

void ConnectionSettingsDlg::FillRows() {
    list_->clearSelection();
    // Dropping to zero rows first discards the old items, and the table is then filled anew from
    // connections_. A selection therefore does not survive a refill, and the operator has to
    // select a row again after an edit.
    list_->setRowCount(0);
    const bool tcp = IsTcpMode();
    list_->setRowCount(static_cast<int>(connections_.size()));
    for (size_t row = 0; row < connections_.size(); ++row) {
        const QStringList texts = RowTexts(connections_[row], tcp);
        for (int column = 0; column < texts.size(); ++column) {
            list_->setItem(static_cast<int>(row), column, new QTableWidgetItem(texts[column]));
        }
    }
    // Not left to the selection signal, which is not sent when nothing was selected before. After
    // a mode change this call also switches the serial controls.
    UpdateEnabling();
}

void ConnectionSettingsDlg::UpdateEnabling() {
    // In TCP mode the serial fields are disabled but keep their contents, and accept still reads
    // and saves them.
    const bool serial = !IsTcpMode();
    for (QWidget* control :
         std::initializer_list<QWidget*>{comPortLabel_, comPort_, comDevice_, rateLabel_, rate_,
                                         parityLabel_, parity_, stopBits_}) {
        control->setEnabled(serial);
    }
    const bool selected = SelectedRow() >= 0;
    edit_->setEnabled(selected);
    delete_->setEnabled(selected);
}

void ConnectionSettingsDlg::UpdateComDevice() {
    comDevice_->setText(ComDeviceText(ComPort(), stationDirectory_));
}

int ConnectionSettingsDlg::SelectedRow() const {
    // Selecting a row yields one item for each of its cells, all with the same row number, so the
    // first is enough.
    const QList<QTableWidgetItem*> items = list_->selectedItems();
    if (items.isEmpty()) {
        return -1;
    }
    const int row = items.front()->row();
    // The table can be longer than connections_ for a moment, for instance after OnDelete has
    // erased an entry and before the rows are rebuilt. A row past the end counts as no selection,
    // so callers can use the result as an index.
    return row < static_cast<int>(connections_.size()) ? row : -1;
}

// An edited entry passes its own row, so keeping its address is not taken for a duplicate. A new
// entry has no row yet and passes -1, which excludes nothing.
bool ConnectionSettingsDlg::HasOtherEntryWithAddress(uint8_t address, int exceptRow) const {
    for (size_t i = 0; i < connections_.size(); ++i) {
        if (static_cast<int>(i) != exceptRow && connections_[i].id == address) {
            return true;
        }
    }
    return false;
}

void ConnectionSettingsDlg::OnModeChanged() {
    RebuildList();
}

// Add, edit, delete.

void ConnectionSettingsDlg::OnAdd() {
    ControllerConnection entry;
    // A new entry starts with the endpoint last accepted when adding or searching, so further
    // controllers at the same endpoint need no retyping.
    entry.ip = lastIp_;
    entry.port = lastPort_;
    ControllerConnectionDlg dialog(entry, IsTcpMode(), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    entry = dialog.Entry();
    if (IsTcpMode()) {
        // Remembered before the duplicate check, so an endpoint typed for an entry that is then
        // refused is still offered at the next attempt.
        lastIp_ = entry.ip;
        lastPort_ = entry.port;
    }
    if (HasOtherEntryWithAddress(entry.id, -1)) {
        ShowDuplicateAddress(this);
        return;
    }
    connections_.push_back(entry);
    FillRows();
}

void ConnectionSettingsDlg::OnEdit() {
    const int row = SelectedRow();
    if (row < 0) {
        return;
    }
    ControllerConnectionDlg dialog(connections_[static_cast<size_t>(row)], IsTcpMode(), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // On a duplicate the whole edit is dropped and the entry in the list keeps its old values; the
    // editor has worked on its own entry, which is copied back only below.
    if (HasOtherEntryWithAddress(dialog.Entry().id, row)) {
        ShowDuplicateAddress(this);
        return;
    }
    connections_[static_cast<size_t>(row)] = dialog.Entry();
    FillRows();
}

void ConnectionSettingsDlg::OnDelete() {
    const int row = SelectedRow();
    if (row < 0) {
        return;
    }
    connections_.erase(connections_.begin() + row);
    FillRows();
}

// Search.

void ConnectionSettingsDlg::OnSearch() {
    const bool tcp = IsTcpMode();
    // Read in both modes but used only for a serial search; in TCP mode it may be out of range
    // without effect.
    const int port = ComPort();
    if (tcp) {
        TcpSearchDlg endpoint(lastIp_, lastPort_, this);
        if (endpoint.exec() != QDialog::Accepted) {
            return;
        }
        lastIp_ = endpoint.Ip();
        lastPort_ = endpoint.Port();
    } else if (port < 1 || port > kMaxComPort) {
        ShowError(this, QString::fromUtf8(kBadComPortText));
        return;
    }
    // Comes after the input checks, so a cancelled endpoint dialog or a bad port leaves polling
    // running. From here on polling stays stopped, even if the search then fails to start.
    if (!StopPollingForSearch()) {
        return;
    }
    // Created first so that no progress or end notification of the search is missed.
    SearchDlg progress(engine_, this);
    // A serial search uses the line parameters as they stand in the controls, whether or not they
    // have been saved, so the operator can try other rates without leaving the dialog.
    const bool started =
        tcp ? engine_.Poll().StartBusSearchTcp(lastIp_, lastPort_)
            : engine_.Poll().StartBusSearchSerial(port, SelectedValue(rate_, RateValues()),
                                                  SelectedValue(parity_, ParityValues()),
                                                  SelectedValue(stopBits_, StopBitValues()));
    if (!started) {
        if (!tcp) {
            ShowError(this, QString::fromUtf8(kPortOpenFailedText).arg(port));
        }
        return;
    }
    // Results are merged only when the progress dialog ended with OK. Otherwise the condition
    // below stops at its first part and the list stays as it was.
    const bool complete = progress.exec() == QDialog::Accepted;
    if (complete && MergeFoundControllers(tcp)) {
        FillRows();
        ShowMessageBox(this, kSearchCaption,
                       QStringLiteral("Обнаружены новые контроллеры. При необходимости задайте "
                                      "название и пароль доступа к ним."),
                       MessageIcon::Information);
    } else {
        ShowMessageBox(this, kSearchCaption, QStringLiteral("Новых контроллеров не обнаружено."),
                       MessageIcon::Warning);
    }
    UpdateEnabling();
}

bool ConnectionSettingsDlg::StopPollingForSearch() {
    if (!engine_.Poll().IsPolling()) {
        // With polling already stopped, as on a second search in the same dialog, there is nothing
        // to give up and the question is skipped.
        return true;
    }
    const MessageResult answer = ShowMessageBox(
        this, kSearchCaption,
        QStringLiteral("Для выполнения поиска текущий процесс опроса контроллеров будет "
                       "остановлен. Начать поиск?"),
        MessageIcon::Question, MessageButtons::YesNo);
    if (answer != MessageResult::Yes) {
        return false;
    }
    engine_.Stop();
    return true;
}

// Matches found controllers to the list by address and returns whether the list changed. With 3
// and 5 in the list and 5 and 7 found, a serial search adds 7 and leaves 5 alone. A TCP search
// also moves 5 to the endpoint searched if it was stored with another one, which counts as a
// change; its name and password stay.
bool ConnectionSettingsDlg::MergeFoundControllers(bool tcp) {
    std::vector<uint8_t> found;
    engine_.Poll().GetFoundControllers(found);
    bool changed = false;
    for (uint8_t address : found) {
        auto entry = std::find_if(connections_.begin(), connections_.end(),
                                  [address](const auto& c) { return c.id == address; });
        if (entry == connections_.end()) {
            // push_back may invalidate entry, which is not used again in this round. A serial
            // search stores the last endpoint too, although only the TCP list shows it.
            connections_.push_back({address, {}, {}, lastIp_, lastPort_});
            changed = true;
        } else if (tcp && (entry->ip != lastIp_ || entry->port != lastPort_)) {
            entry->ip = lastIp_;
            entry->port = lastPort_;
            changed = true;
        }
    }
    return changed;
}

// OK.

// Each check names the first problem and keeps the dialog open.
bool ConnectionSettingsDlg::CheckList() {
    // The port matters only for a serial line, so an empty one does not block OK in TCP mode.
    if (!IsTcpMode() && (ComPort() < 1 || ComPort() > kMaxComPort)) {
        ShowError(this, QString::fromUtf8(kBadComPortText));
        return false;
    }
    if (connections_.empty()) {
        ShowError(this, QStringLiteral("Не задан список соединений с контроллерами!"));
        return false;
    }
    // Endpoints are checked for TCP only. An entry added in serial mode may have none, and after a
    // switch to TCP this is where it is noticed.
    if (!IsTcpMode()) {
        return true;
    }
    // Gives the first entry for which the condition holds, or end() when there is none, so the
    // messages below can name one controller.
    auto lacking = [this](auto missing) {
        return std::find_if(connections_.begin(), connections_.end(), missing);
    };
    if (auto entry = lacking([](const auto& c) { return c.ip == 0; });
        entry != connections_.end()) {
        ShowError(
            this,
            QStringLiteral("Для контроллера %1 не задан IP адрес соединения!").arg(entry->id));
        return false;
    }
    if (auto entry = lacking([](const auto& c) { return c.port == 0; });
        entry != connections_.end()) {
        ShowError(this,
                  QStringLiteral("Для контроллера %1 не задан IP порт соединения!").arg(entry->id));
        return false;
    }
    return true;
}

bool ConnectionSettingsDlg::ReadPasswordTimeout(int& seconds) {
    // Computed wide so that no number of minutes can wrap into a usable number of seconds.
    const long long value = 60LL * DecimalValue(timeout_->text());
    // 5 minutes become 300 seconds. An empty field or one without leading digits parses as 0 and
    // is refused together with negative values, and seconds is then left unwritten.
    if (value <= 0 || value > INT_MAX) {
        ShowError(this, QStringLiteral("Не задан таймаут пароля доступа!"));
        return false;
    }
    seconds = static_cast<int>(value);
    return true;
}

void ConnectionSettingsDlg::accept() {
    int passwordTimeout = 0;
    // The list is checked before the timeout and evaluation stops at the first failure, so the
    // operator sees one message at a time.
    if (!CheckList() || !ReadPasswordTimeout(passwordTimeout)) {
        return;
    }
    // Filled from scratch and not from the stored section, so a field added to ConnectionSettings
    // must be assigned here too, or each save would reset it to its default.
    ConnectionSettings values;
    values.tcp = IsTcpMode() ? 1 : 0;
    values.comPort = ComPort();  // kept in TCP mode as well
    values.rate = SelectedValue(rate_, RateValues());
    values.parity = SelectedValue(parity_, ParityValues());
    values.stopBits = SelectedValue(stopBits_, StopBitValues());
    values.passwordTimeout = passwordTimeout;
    values.connections = connections_;
    // Writes only when something differs.
    if (SavedOrReported(settings_.SaveConnectionSettings(values), settings_, this)) {
        // Skipped when the save did not succeed, so the dialog stays open and the edits are not
        // lost.
        QDialog::accept();
    }
}

}  // namespace tavrin
