#pragma once

#include <QDialog>
#include <QString>

#include "config/settings.h"
#include "publish/publisher.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
template <class T>
class QFutureWatcher;

namespace tavrin {

// "Публикация MQTT": the broker the station publishes to and how. "Проверить" tries the
// broker with the values as typed, on a thread of the pool, while the dialog stays live. OK
// writes the MqttSettings section when something changed; the publisher is made when the
// station starts, so a change that touches publishing takes effect after a restart.
class MqttSettingsDlg : public QDialog {
    Q_OBJECT

public:
    enum Control : int {
        kEnabled = 1301,
        kHost,
        kPort,
        kTls,
        kCaFile,
        kCaFileBrowse,
        kUser,
        kPassword,
        kTopicPrefix,
        kKeepAlive,
        kHomeAssistant,
        kCheck,
        kCheckResult,
    };
    static constexpr const char* kCheckingText = "Проверка…";
    static constexpr const char* kPasswordKeptText = "не изменён";
    static constexpr const char* kRestartText =
        "Изменены настройки публикации MQTT. Для применения новых настроек требуется "
        "перезапуск приложения. Приложение будет перезапущено.";
    // How long "Проверить" waits for the broker.
    static constexpr unsigned kCheckTimeoutMs = 5000;

    explicit MqttSettingsDlg(Settings& settings, QWidget* parent = nullptr);

    void accept() override;

    // The settings the fields stand for, or the message that refuses them (and the field to
    // put right).
    struct Reading {
        MqttSettings values;
        QString error;
        QWidget* field = nullptr;
    };
    Reading ReadValues() const;

    bool IsChecking() const;

    enum class Outcome { kUnchanged, kSaved, kRestart };
    // Runs the dialog modally; with kRestart the operator has been told the station restarts
    // (the caller restarts it): publishing was on, or is now.
    static Outcome Run(Settings& settings, QWidget* parent);

signals:
    // "Проверить" has its answer, in the words the dialog shows.
    void CheckFinished(const QString& text);

private:
    void BuildControls();
    void ShowValues(const MqttSettings& values);
    void OnBrowse();
    void OnCheck();
    void OnChecked(const BrokerResult& result);
    void SetChecking(bool checking);
    bool Refused(const Reading& reading);

    Settings& settings_;
    QCheckBox* enabled_ = nullptr;
    QLineEdit* host_ = nullptr;
    QLineEdit* port_ = nullptr;
    QCheckBox* tls_ = nullptr;
    QLineEdit* caFile_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* topicPrefix_ = nullptr;
    QLineEdit* keepAlive_ = nullptr;
    QCheckBox* homeAssistant_ = nullptr;
    QPushButton* check_ = nullptr;
    QLabel* checkResult_ = nullptr;
    // Gone with the dialog; a check still running then finishes in the pool unheard.
    QFutureWatcher<BrokerResult>* checking_ = nullptr;
};

}  // namespace tavrin
