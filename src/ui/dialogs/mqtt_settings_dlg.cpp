/*
 * Edits the MQTT section of the settings, tries the broker on request and tells the caller whether
 * the station has to restart. ReadValues is the single way from the fields to the settings: both
 * the check and accept go through it and show its refusal with Refused. A check runs CheckBroker
 * on a pool thread with its own copy of the values, and a future watcher brings the result back to
 * OnChecked in the dialog's thread. Run compares the settings before and after the dialog to
 * choose its outcome.
 */
#include "ui/dialogs/mqtt_settings_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "publish/broker_check.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/platform/control_id.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {
namespace {

// Returns the widget with its own type, so a control can be created, numbered and assigned in one
// expression.
template <class W>
W* Made(W* widget, int id) {
    SetControlId(widget, id);
    return widget;
}

QCheckBox* MakeCheckBox(QWidget* parent, int id, const char* text) {
    return Made(new QCheckBox(QString::fromUtf8(text), parent), id);
}

QLineEdit* MakeEdit(QWidget* parent, int id) {
    return Made(new QLineEdit(parent), id);
}

// A whole number in [low, high] typed with nothing else but blanks around it.
std::optional<int> WholeNumber(const QString& text, int low, int high) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Text that is no number, is empty or overflows int clears ok. For a port in 1 to 65535, "
    // 1883 " gives 1883, while "0", "70000" and "18a" give nothing.
    if (!ok || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

std::string Utf8(const QLineEdit* edit) {
    return edit->text().trimmed().toStdString();
}

}  // namespace

MqttSettingsDlg::MqttSettingsDlg(Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setWindowTitle(QStringLiteral("Публикация MQTT"));
    BuildControls();
    ShowValues(settings_.Mqtt());
}

void MqttSettingsDlg::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    enabled_ = MakeCheckBox(this, kEnabled, "Публиковать на брокер MQTT");
    layout->addWidget(enabled_);

    auto* broker = new QGroupBox(QStringLiteral("Брокер"), this);
    auto* brokerForm = new QFormLayout(broker);
    host_ = MakeEdit(broker, kHost);
    host_->setPlaceholderText(QStringLiteral("имя или IP-адрес"));
    port_ = MakeEdit(broker, kPort);
    // Limits only the typing: five digits still allow 99999, so the range is checked in
    // ReadValues.
    port_->setMaxLength(5);
    tls_ = MakeCheckBox(broker, kTls, "Шифрование TLS");
    caFile_ = MakeEdit(broker, kCaFile);
    caFile_->setPlaceholderText(QStringLiteral("центры сертификации системы"));
    auto* browse = Made(new QPushButton(QStringLiteral("…"), broker), kCaFileBrowse);
    // Keeps Enter in a field from opening the file chooser, since push buttons in a QDialog are
    // auto-default.
    browse->setAutoDefault(false);
    browse->setToolTip(QStringLiteral("Выбрать файл сертификата"));
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(caFile_, 1);
    caRow->addWidget(browse);
    user_ = MakeEdit(broker, kUser);
    password_ = MakeEdit(broker, kPassword);
    password_->setEchoMode(QLineEdit::Password);
    brokerForm->addRow(QStringLiteral("Адрес:"), host_);
    brokerForm->addRow(QStringLiteral("Порт:"), port_);
    brokerForm->addRow(QString(), tls_);
    brokerForm->addRow(QStringLiteral("Сертификат центра:"), caRow);
    brokerForm->addRow(QStringLiteral("Пользователь:"), user_);
    brokerForm->addRow(QStringLiteral("Пароль:"), password_);
    layout->addWidget(broker);

    auto* topics = new QGroupBox(QStringLiteral("Публикация"), this);
    auto* topicsForm = new QFormLayout(topics);
    topicPrefix_ = MakeEdit(topics, kTopicPrefix);
    topicPrefix_->setPlaceholderText(QString::fromStdString(DefaultMqttTopicPrefix()));
    keepAlive_ = MakeEdit(topics, kKeepAlive);
    keepAlive_->setMaxLength(4);
    homeAssistant_ = MakeCheckBox(topics, kHomeAssistant, "Объявлять датчики для Home Assistant");
    topicsForm->addRow(QStringLiteral("Префикс топиков:"), topicPrefix_);
    topicsForm->addRow(QStringLiteral("Проверка связи (keep alive), с:"), keepAlive_);
    topicsForm->addRow(QString(), homeAssistant_);
    layout->addWidget(topics);

    auto* checkRow = new QHBoxLayout;
    check_ = Made(new QPushButton(QStringLiteral("Проверить"), this), kCheck);
    check_->setAutoDefault(false);
    checkResult_ = Made(MakeText(QString(), this), kCheckResult);
    checkRow->addWidget(check_, 0, Qt::AlignTop);
    checkRow->addWidget(checkResult_, 1);
    layout->addLayout(checkRow);
    layout->addWidget(MakeOkCancelButtons(this));
    setMinimumWidth(480);

    connect(browse, &QPushButton::clicked, this, &MqttSettingsDlg::OnBrowse);
    connect(check_, &QPushButton::clicked, this, &MqttSettingsDlg::OnCheck);
}

void MqttSettingsDlg::ShowValues(const MqttSettings& values) {
    enabled_->setChecked(values.mqttEnabled != 0);
    host_->setText(QString::fromStdString(values.mqttHost));
    port_->setText(QString::number(values.mqttPort));
    tls_->setChecked(values.mqttTls != 0);
    caFile_->setText(QString::fromStdString(values.mqttCaFile));
    user_->setText(QString::fromStdString(values.mqttUser));
    // A stored password is never shown back; left empty, it is kept.
    password_->clear();
    // The placeholder is the operator's only sign that a password is stored, and it goes by the
    // stored value, not by anything typed.
    password_->setPlaceholderText(
        values.mqttPassword.empty() ? QString() : QString::fromUtf8(kPasswordKeptText));
    topicPrefix_->setText(QString::fromStdString(values.mqttTopicPrefix));
    keepAlive_->setText(QString::number(values.mqttKeepAlive));
    homeAssistant_->setChecked(values.mqttHomeAssistant != 0);
}

MqttSettingsDlg::Reading MqttSettingsDlg::ReadValues() const {
    Reading reading;
    MqttSettings& values = reading.values;
    // Starting from the stored section also means that a field not yet read keeps its stored value
    // when a refusal returns early.
    values = settings_.Mqtt();  // the sealed form of the password comes along
    values.mqttEnabled = enabled_->isChecked() ? 1 : 0;
    values.mqttHost = Utf8(host_);
    values.mqttTls = tls_->isChecked() ? 1 : 0;
    values.mqttCaFile = Utf8(caFile_);
    values.mqttUser = user_->text().toStdString();
    // Taken as typed, without trimming, because blanks can be part of a password. An empty edit
    // keeps the stored one copied above.
    if (!password_->text().isEmpty()) {
        values.mqttPassword = password_->text().toStdString();
    }
    // A broker takes no password without a user name: none is kept for nobody.
    if (values.mqttUser.empty()) {
        values.mqttPassword.clear();
    }
    values.mqttHomeAssistant = homeAssistant_->isChecked() ? 1 : 0;
    // As the settings file is read: a slash at the end would only add an empty level.
    std::string prefix = Utf8(topicPrefix_);
    // Repeated, so "home/station//" becomes "home/station". It runs before the prefix is tested,
    // so slashes at the end are not refused.
    while (!prefix.empty() && prefix.back() == '/') {
        prefix.pop_back();
    }
    values.mqttTopicPrefix = prefix;

    // Returns a copy of the reading as filled so far. The first failing test ends the function, so
    // the operator sees one message at a time, in the order of the tests below.
    const auto refuse = [&reading](QWidget* field, const char* text) {
        reading.error = QString::fromUtf8(text);
        reading.field = field;
        return reading;
    };
    const std::optional<int> port = WholeNumber(port_->text(), 1, 65535);
    if (!port) {
        return refuse(port_, "Порт брокера должен быть числом от 1 до 65535.");
    }
    values.mqttPort = *port;
    const std::optional<int> keepAlive = WholeNumber(keepAlive_->text(), 5, 3600);
    if (!keepAlive) {
        return refuse(keepAlive_, "Интервал проверки связи должен быть числом от 5 до 3600 с.");
    }
    values.mqttKeepAlive = *keepAlive;
    // An empty prefix is accepted without the test; the edit then shows the default prefix as its
    // placeholder.
    if (!prefix.empty() && !IsUsableTopicPrefix(prefix)) {
        return refuse(topicPrefix_,
                      "Префикс топиков не должен содержать символы \"#\" и \"+\", начинаться "
                      "с \"/\" или \"$\" и содержать пустые уровни (\"//\").");
    }
    // Last, so that a check without a host has every other value read.
    if (values.mqttEnabled != 0 && values.mqttHost.empty()) {
        return refuse(host_, "Укажите адрес брокера MQTT: без него публикация невозможна.");
    }
    return reading;
}

bool MqttSettingsDlg::Refused(const Reading& reading) {
    if (reading.error.isEmpty()) {
        return false;
    }
    ShowError(this, reading.error);
    if (reading.field != nullptr) {
        reading.field->setFocus();
    }
    return true;
}

void MqttSettingsDlg::OnBrowse() {
    const QString chosen = GetOpenFileName(
        this, QStringLiteral("Сертификат центра сертификации"), caFile_->text().trimmed(),
        QStringLiteral("Сертификаты (*.crt *.pem *.cer);;Все файлы (*)"));
    if (!chosen.isEmpty()) {
        caFile_->setText(chosen);
    }
}

bool MqttSettingsDlg::IsChecking() const {
    // The watcher is created by the first check, so until then the pointer is null and nothing is
    // running.
    return checking_ != nullptr && checking_->isRunning();
}

void MqttSettingsDlg::SetChecking(bool checking) {
    check_->setEnabled(!checking);
    // Only the start writes a text here, replacing the previous answer; at the end OnChecked
    // writes the new one.
    if (checking) {
        checkResult_->setText(QString::fromUtf8(kCheckingText));
    }
}

void MqttSettingsDlg::OnCheck() {
    if (IsChecking()) {
        return;
    }
    Reading reading = ReadValues();
    // The host is tried as typed: an empty one is the check's own answer.
    if (!reading.error.isEmpty() && reading.field != host_ && Refused(reading)) {
        return;
    }
    // One watcher serves every check, so finished is connected once; connecting at each click
    // would call OnChecked several times for one result.
    if (checking_ == nullptr) {
        checking_ = new QFutureWatcher<BrokerResult>(this);
        connect(checking_, &QFutureWatcher<BrokerResult>::finished, this,
                [this] { OnChecked(checking_->result()); });
    }
    SetChecking(true);
    // The thread gets a copy: nothing of the dialog is touched there.
    checking_->setFuture(QtConcurrent::run(
        [values = std::move(reading.values)] { return CheckBroker(values, kCheckTimeoutMs); }));
}

void MqttSettingsDlg::OnChecked(const BrokerResult& result) {
    SetChecking(false);
    const QString text = QString::fromStdString(BrokerResultText(result));
    checkResult_->setText(text);
    emit CheckFinished(text);
}

void MqttSettingsDlg::accept() {
    const Reading reading = ReadValues();
    // Unlike the check, saving also refuses a missing host when publishing is on. The dialog stays
    // open with the focus on the field to correct.
    if (Refused(reading)) {
        return;
    }
    // Writes only when something differs.
    if (SavedOrReported(settings_.SaveMqttSettings(reading.values), settings_, this)) {
        QDialog::accept();
    }
}

MqttSettingsDlg::Outcome MqttSettingsDlg::Run(Settings& settings, QWidget* parent) {
    // A copy, because the dialog saves into the same settings object and the comparison below
    // needs the old values.
    const MqttSettings before = settings.Mqtt();
    {
        MqttSettingsDlg dialog(settings, parent);
        dialog.exec();
    }
    // Covers Cancel as well as OK with nothing changed.
    if (settings.Mqtt() == before) {
        return Outcome::kUnchanged;
    }
    // Nothing was published and nothing will be: the station goes on as it is.
    if (before.mqttEnabled == 0 && settings.mqttEnabled == 0) {
        return Outcome::kSaved;
    }
    ShowMessageBox(parent, QStringLiteral("Внимание!"), QString::fromUtf8(kRestartText),
                   MessageIcon::Information);
    return Outcome::kRestart;
}

}  // namespace tavrin
