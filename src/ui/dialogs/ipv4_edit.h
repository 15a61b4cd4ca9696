#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

class QLineEdit;

namespace tavrin {

// An IPv4 address typed as four octets. The address is a number with the first octet in the
// highest byte; 0 (0.0.0.0, or nothing typed) means no address, and an empty field shows it.
class Ipv4Edit : public QWidget {
    Q_OBJECT

public:
    explicit Ipv4Edit(QWidget* parent = nullptr);

    uint32_t Address() const;
    void SetAddress(uint32_t address);
    bool IsBlank() const { return Address() == 0; }

    // The edit of octet 0..3, for tests and focus handling.
    QLineEdit* Octet(int index) const { return octets_[static_cast<size_t>(index)]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int IndexOf(const QObject* edit) const;
    void FocusOctet(int index);

    std::array<QLineEdit*, 4> octets_{};
};

}  // namespace tavrin
