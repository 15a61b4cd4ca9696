/*
 * Edits an IPv4 address in four small line edits and converts between them and one 32-bit number.
 * The edits share one validator and pass their events through this widget's filter. Both the
 * filter and the textEdited handler look up the octet with IndexOf and move between octets through
 * FocusOctet.
 */
#include "ui/dialogs/ipv4_edit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace tavrin {
namespace {

// 0..255 without leading zeros beyond the number itself.
const QRegularExpression& OctetPattern() {
    static const QRegularExpression pattern(QStringLiteral("25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d"));
    return pattern;
}

}  // namespace

Ipv4Edit::Ipv4Edit(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* validator = new QRegularExpressionValidator(OctetPattern(), this);
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("0000"));
    for (size_t i = 0; i < octets_.size(); ++i) {
        if (i != 0) {
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        }
        auto* octet = new QLineEdit(this);
        octet->setValidator(validator);
        octet->setMaxLength(3);
        octet->setAlignment(Qt::AlignCenter);
        octet->setMinimumWidth(width);
        octet->installEventFilter(this);
        // Three digits complete an octet: go on to the next one as the address control does.
        connect(octet, &QLineEdit::textEdited, this, [this, octet](const QString& text) {
            // The cursor must stand at the end as well: typing 1 in front of 92 gives 192 with the
            // cursor at 1, and the focus stays. textEdited fires for the user's edits and not for
            // setText, so SetAddress never moves the focus.
            if (text.size() == 3 && octet->cursorPosition() == 3) {
                FocusOctet(IndexOf(octet) + 1);
            }
        });
        layout->addWidget(octet);
        octets_[i] = octet;
    }
    setFocusProxy(octets_[0]);
}

uint32_t Ipv4Edit::Address() const {
    uint32_t address = 0;
    for (const QLineEdit* octet : octets_) {
        // An empty octet counts as 0, so a half-typed address still gives a number: 10, 1, empty,
        // 5 becomes 0x0A010005.
        address = (address << 8) | (octet->text().toUInt() & 0xFFu);
    }
    return address;
}

void Ipv4Edit::SetAddress(uint32_t address) {
    for (size_t i = 0; i < octets_.size(); ++i) {
        // For 0xC0A80001 the shifts are 24, 16, 8 and 0, giving 192, 168, 0 and 1. The edits are
        // blanked only when the whole address is 0; a zero octet of another address is shown as 0.
        const uint32_t value = (address >> (8 * (3 - i))) & 0xFFu;
        octets_[i]->setText(address == 0 ? QString() : QString::number(value));
    }
}

int Ipv4Edit::IndexOf(const QObject* edit) const {
    for (size_t i = 0; i < octets_.size(); ++i) {
        if (octets_[i] == edit) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Ipv4Edit::FocusOctet(int index) {
    // Callers pass index + 1 or index - 1 without checking, so 4 after the last octet and -1
    // before the first end here with no effect.
    if (index >= 0 && index < static_cast<int>(octets_.size())) {
        octets_[static_cast<size_t>(index)]->setFocus();
        octets_[static_cast<size_t>(index)]->selectAll();
    }
}

bool Ipv4Edit::eventFilter(QObject* watched, QEvent* event) {
    const int index = IndexOf(watched);
    if (index >= 0 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const QLineEdit* octet = octets_[static_cast<size_t>(index)];
        // "." moves on, Backspace at the start of an octet goes back, as in the system's field.
        if (key->key() == Qt::Key_Period) {
            if (!octet->text().isEmpty()) {
                FocusOctet(index + 1);
            }
            // Consumed for an empty octet too: the period neither reaches the line edit nor skips
            // an octet with nothing in it.
            return true;
        }
        if (key->key() == Qt::Key_Backspace && octet->cursorPosition() == 0 &&
            !octet->hasSelectedText()) {
            FocusOctet(index - 1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tavrin
