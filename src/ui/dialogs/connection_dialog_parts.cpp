/*
 * Turns connection values into controls and text, and what the operator enters back into checked
 * values. A combo holds only the item texts; its value is found by position in a table, so one
 * combo must be created, set and read with the same table. Numbers are parsed leniently by
 * DecimalValue, and the range checks are left to its callers.
 */
#include "ui/dialogs/connection_dialog_parts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <climits>
#include <system_error>

#include "modbus/modbus_com_connector.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/ipv4_edit.h"
#include "ui/platform/control_id.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {
namespace {

constexpr ComboValue kRates[] = {
    {"9600", 9600}, {"19200", 19200}, {"38400", 38400}, {"115200", 115200}};
constexpr ComboValue kParities[] = {{"нет", 0}, {"even", 2}, {"odd", 1}};
constexpr ComboValue kStopBits[] = {{"1 стоп бит", 0}, {"2 стоп бита", 2}};

// Where a link leads, as far as it can be followed; a dangling link shows its target.
std::filesystem::path LinkTarget(const std::filesystem::path& link) {
    std::error_code error;
    std::filesystem::path target = std::filesystem::canonical(link, error);
    if (!error) {
        return target;
    }
    // canonical needs an existing target, so a dangling link ends up here. Only one step is read,
    // exactly as the link stores it, which may be a relative path. If even that fails, the link
    // itself is returned.
    target = std::filesystem::read_symlink(link, error);
    return error ? link : target;
}

}  // namespace

int DecimalValue(const QString& text) {
    int i = 0;
    while (i < text.size() && text[i].isSpace()) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        // Capping at INT_MAX + 1 after each digit keeps the next multiplication within long long
        // however long the text is. The extra 1 lets a minus sign reach INT_MIN exactly; without a
        // sign the final clamp brings it back to INT_MAX. For example, " -12ab" gives -12.
        value = std::min<long long>(value * 10 + (text[i].unicode() - u'0'), 1LL + INT_MAX);
    }
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

ComboValues RateValues() {
    return kRates;
}
ComboValues ParityValues() {
    return kParities;
}
ComboValues StopBitValues() {
    return kStopBits;
}

QComboBox* MakeValueCombo(QWidget* parent, int id, ComboValues values) {
    auto* combo = new QComboBox(parent);
    for (const ComboValue& item : values) {
        combo->addItem(QString::fromUtf8(item.text));
    }
    SetControlId(combo, id);
    return combo;
}

void SelectValue(QComboBox* combo, ComboValues values, int value) {
    // Stays 0 when nothing matches: a rate of 57600 is not in kRates, so 9600 gets selected, and a
    // later SelectedValue returns 9600.
    int index = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i].value == value) {
            index = static_cast<int>(i);
        }
    }
    combo->setCurrentIndex(index);
}

int SelectedValue(const QComboBox* combo, ComboValues values) {
    const int index = combo->currentIndex();
    // Qt reports -1 when nothing is selected. The upper bound covers a combo with more items than
    // the table passed in. The table must not be empty, since front() is taken from it.
    if (index < 0 || index >= static_cast<int>(values.size())) {
        return values.front().value;
    }
    return values[static_cast<size_t>(index)].value;
}

QString FormatEndpoint(uint32_t ip, uint16_t port) {
    // The first octet sits in the top byte: 0x01020304 starts with 1 and ends with 4. The masks
    // keep one byte after each shift.
    return QString::asprintf("%u.%u.%u.%u:%u", (ip >> 24) & 0xFFu, (ip >> 16) & 0xFFu,
                             (ip >> 8) & 0xFFu, ip & 0xFFu, unsigned{port});
}

QString ComDeviceText(int port, const std::filesystem::path& stationDirectory) {
    if (port < 1 || port > kMaxComPort) {
        return QString();
    }
    std::filesystem::path device = ModbusComConnector(stationDirectory).DevicePath(port);
    std::error_code error;
    // The form with an error code does not throw. A failed check counts as no link, and the device
    // path is then shown as it stands.
    if (std::filesystem::is_symlink(device, error)) {
        device = LinkTarget(device);
    }
    return QStringLiteral("COM%1 → %2").arg(port).arg(QString::fromStdString(device.string()));
}

void EndpointFields::SetEnabled(bool enabled) const {
    // The casts give the list a single element type, which a range-based for needs here because
    // the fields point to different widget classes.
    for (QWidget* control : {static_cast<QWidget*>(ipLabel), static_cast<QWidget*>(ip),
                             static_cast<QWidget*>(portLabel), static_cast<QWidget*>(port)}) {
        control->setEnabled(enabled);
    }
}

void EndpointFields::Show(uint32_t address, uint16_t portNumber) const {
    ip->SetAddress(address);
    port->setText(QString::number(portNumber));
}

EndpointFields AddEndpointFields(QWidget* parent, QGridLayout* grid, int row,
                                 const QString& ipLabel, int ipLabelId, int portLabelId) {
    EndpointFields fields;
    fields.ipLabel = MakeLine(ipLabel, parent);
    fields.ip = new Ipv4Edit(parent);
    fields.portLabel = MakeLine(QStringLiteral("порт"), parent);
    fields.port = new QLineEdit(parent);
    fields.port->setMaxLength(5);
    // Five digits can be typed, and the width is measured for six so that the longest port does
    // not fill the edit to its border.
    fields.port->setMinimumWidth(
        fields.port->fontMetrics().horizontalAdvance(QStringLiteral("655350")));
    SetControlId(fields.ipLabel, ipLabelId);
    SetControlId(fields.ip, 1071);
    SetControlId(fields.portLabel, portLabelId);
    SetControlId(fields.port, 1013);
    grid->addWidget(fields.ipLabel, row, 0);
    grid->addWidget(fields.ip, row, 1);
    grid->addWidget(fields.portLabel, row, 2);
    grid->addWidget(fields.port, row, 3);
    return fields;
}

bool ReadEndpoint(QWidget* parent, const EndpointFields& fields, uint32_t& ip, uint16_t& port) {
    // An address of 0 counts as not entered.
    const uint32_t address = fields.ip->Address();
    if (address == 0) {
        ShowError(parent, QString::fromUtf8(kNoIpAddressText));
        return false;
    }
    // An empty field parses as 0 and is refused here. Parsing stops at the first other character,
    // so "502x" is taken as 502. The range is checked on the int, before the cast to 16 bits could
    // wrap 65536 to 0.
    const int number = DecimalValue(fields.port->text().trimmed());
    if (number < 1 || number > 65535) {
        ShowError(parent, QString::fromUtf8(kBadPortText));
        return false;
    }
    // The outputs are written only after both checks, so a refused endpoint leaves the caller's
    // values as they were.
    ip = address;
    port = static_cast<uint16_t>(number);
    return true;
}

}  // namespace tavrin
