#include "ui/network/devices_table_filter_combo.h"

namespace tavrin {

DevicesTableFilterCombo::DevicesTableFilterCombo(QWidget* parent, const QRect& rect)
    : ViewCombo(parent, kControlId, {QStringLiteral("все"), QStringLiteral("добавленные")}) {
    // The rectangle includes the drop-down list; the closed box has the views' combo height.
    setGeometry(rect.left(), rect.top(), rect.width(), kHeight);
    show();
}

void DevicesTableFilterCombo::OnInsertedDevices(bool set, bool hasAdded) {
    if (!set) {
        if (AddedOnly()) {
            Reset(kAll);
        }
    } else if (!AddedOnly() && hasAdded) {
        Reset(kAdded);
    }
}

}  // namespace tavrin
