/*
 * Builds a window with a controller list, a sensor number, a relay number and one button for each
 * catalogue entry, grouped by device. A click reads the fields, turns the shown number into an
 * index and runs the entry with its measurement check. A dialog can also be requested by key; a
 * timer then waits for the controller before taking the same path.
 */
#include "ui/dialogs/operation_launcher_window.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "model/text_forms.h"
#include "ui/dialogs/operation_catalogue.h"
#include "ui/monitor_context.h"

namespace tavrin {
namespace {

using Device = OperationDialogEntry::Device;

constexpr int kColumns = 3;
constexpr int kReadyPollMs = 500;

// Relay numbers start at 1 and indexes at 0, so relay 1 gives 0. Sensor numbers do not map by a
// plain subtraction (65 is slot 63), hence the helper. An entry without a device passes 0 and gets
// -1, which its factory ignores.
int IndexOf(Device device, int number) {
    return device == Device::Sensor ? SlotOfSensorNumber(static_cast<unsigned>(number))
                                    : number - 1;
}

}  // namespace

OperationLauncherWindow::OperationLauncherWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      controllers_(new QComboBox(this)),
      sensor_(new QSpinBox(this)),
      relay_(new QSpinBox(this)) {
    setWindowTitle(QStringLiteral("Операции с контроллером (отладка)"));
    sensor_->setRange(1, 65);
    relay_->setRange(1, 247);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Контроллер"), controllers_);
    form->addRow(QStringLiteral("Номер датчика"), sensor_);
    form->addRow(QStringLiteral("Номер реле"), relay_);
    layout->addLayout(form);

    const std::pair<Device, const char*> groups[] = {
        {Device::None, "Контроллер"}, {Device::Sensor, "Датчик"}, {Device::Relay, "Реле"}};
    for (const auto& [device, name] : groups) {
        auto* group = new QGroupBox(QString::fromUtf8(name), this);
        auto* grid = new QGridLayout(group);
        int n = 0;
        for (const OperationDialogEntry& entry : OperationDialogCatalogue()) {
            if (entry.device != device) {
                continue;
            }
            auto* button = new QPushButton(QString::fromUtf8(entry.title), group);
            // The entry is captured by reference, which holds because the catalogue is static. The
            // fields are read at the click, so later edits count.
            connect(button, &QPushButton::clicked, this, [this, &entry] {
                const int number = entry.device == Device::Sensor  ? sensor_->value()
                                   : entry.device == Device::Relay ? relay_->value()
                                                                   : 0;
                Run(entry, static_cast<uint8_t>(controllers_->currentData().toInt()), number);
            });
            // Fills rows from the left: with three columns, the fifth button (n = 4) lands in row
            // 1, column 1.
            grid->addWidget(button, n / kColumns, n % kColumns);
            ++n;
        }
        layout->addWidget(group);
    }
    FillControllers();
}

void OperationLauncherWindow::FillControllers() {
    std::vector<uint8_t> addresses;
    AppEngine().GetControllerAddresses(addresses);
    for (uint8_t address : addresses) {
        const QString name = QString::fromStdString(AppEngine().GetControllerName(address));
        // The address is stored as item data, and the click handler reads it from there, not from
        // the text.
        controllers_->addItem(QStringLiteral("%1  %2").arg(address).arg(name), address);
    }
}

void OperationLauncherWindow::Run(const OperationDialogEntry& entry, uint8_t address, int number) {
    RunOperationDialog(entry, address, IndexOf(entry.device, number), this);
}

bool OperationLauncherWindow::OpenWhenReady(const QString& key, uint8_t address, int number) {
    const OperationDialogEntry* entry = FindOperationDialog(key);
    if (entry == nullptr) {
        return false;
    }
    // Owned by the window, so closing down the window's object also ends a wait that never
    // succeeded. Each call starts its own timer.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, timer, entry, address, number] {
        if (!AppEngine().IsControllerReady(address)) {
            return;
        }
        // Stopped before Run, because the modal dialog spins its own event loop and further ticks
        // would open the dialog again. deleteLater is used since the timer is still emitting its
        // signal.
        timer->stop();
        timer->deleteLater();
        Run(*entry, address, number);
    });
    timer->start(kReadyPollMs);
    // True means the key was found; the dialog may open much later or not at all.
    return true;
}

}  // namespace tavrin
