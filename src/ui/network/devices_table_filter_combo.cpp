#include "ui/network/devices_table_filter_combo.h"

#include <algorithm>

#include "ui/draw/ui_fonts.h"
#include "ui/platform/control_id.h"

namespace tavrin {

DevicesTableFilterCombo::DevicesTableFilterCombo(QWidget* parent, const QRect& rect)
    : QComboBox(parent) {
    SetControlId(this, kControlId);
    setFont(PixelFont(MenuFaceName(), 12));
    addItem(QStringLiteral("все"));
    addItem(QStringLiteral("добавленные"));
    setCurrentIndex(kAll);
    // The rectangle includes the drop-down list; the closed box keeps its own height.
    setGeometry(rect.left(), rect.top(), rect.width(), std::min(sizeHint().height(), 24));
    show();
}

void DevicesTableFilterCombo::OnInsertedDevices(bool set, bool hasAdded) {
    if (!set) {
        if (AddedOnly()) {
            setCurrentIndex(kAll);
        }
    } else if (!AddedOnly() && hasAdded) {
        setCurrentIndex(kAdded);
    }
}

}  // namespace tavrin
