#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>
#include <span>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace tavrin {

class Ipv4Edit;

// Pieces shared by the connection dialogs: the serial line combos, the TCP endpoint fields
// with their checks, number parsing and the texts several of them show.

inline constexpr const char* kNoIpAddressText = "Не задан IP адрес.";
inline constexpr const char* kBadPortText = "Недопустимый номер порта.";
inline constexpr const char* kBadComPortText = "Номер COM-порта не задан или задан неверный!";
// "%1": the port number.
inline constexpr const char* kPortOpenFailedText =
    "Не удалось получить доступ к коммуникационному порту COM%1! Порт отсутствует или занят другим "
    "приложением.";

// Highest COM port number the station opens.
inline constexpr int kMaxComPort = 256;

// The decimal value at the start of a text as the C library reads it: leading blanks and a
// sign allowed, digits up to the first other character, 0 when there are none; values beyond
// the int range are clamped.
int DecimalValue(const QString& text);

// One drop-down item and the settings value it stands for.
struct ComboValue {
    const char* text;
    int value;
};
using ComboValues = std::span<const ComboValue>;

ComboValues RateValues();
ComboValues ParityValues();
ComboValues StopBitValues();

// A drop-down list with the items of the table.
QComboBox* MakeValueCombo(QWidget* parent, int id, ComboValues values);
// Selects the item of the value; a value the table lacks selects the first item.
void SelectValue(QComboBox* combo, ComboValues values, int value);
// The value of the selected item; with no selection, the first item's value.
int SelectedValue(const QComboBox* combo, ComboValues values);

// "%u.%u.%u.%u:%u": the four octets, highest first, then the port.
QString FormatEndpoint(uint32_t ip, uint16_t port);

// What COM port n opens here, for the operator: "COM3 → /dev/ttyUSB0" when the station
// directory holds a link COM3 to /dev/ttyUSB0, "COM3 → /dev/ttyS2" when there is no such
// file; empty for a number outside 1..256. An empty directory means the station's own.
QString ComDeviceText(int port, const std::filesystem::path& stationDirectory);

// The IP address field and the port edit of a TCP endpoint, laid out in one grid row.
struct EndpointFields {
    QLabel* ipLabel = nullptr;
    Ipv4Edit* ip = nullptr;
    QLabel* portLabel = nullptr;
    QLineEdit* port = nullptr;

    void SetEnabled(bool enabled) const;
    // Shows an endpoint (the port as "%u").
    void Show(uint32_t address, uint16_t portNumber) const;
};
// IP field 1071 and port edit 1013 with the labels given.
EndpointFields AddEndpointFields(QWidget* parent, QGridLayout* grid, int row,
                                 const QString& ipLabel, int ipLabelId, int portLabelId);
// Checks the endpoint typed (no IP: "Не задан IP адрес."; port outside 1..65535:
// "Недопустимый номер порта.") with an error box; on success gives the values.
bool ReadEndpoint(QWidget* parent, const EndpointFields& fields, uint32_t& ip, uint16_t& port);

}  // namespace tavrin
