#include "ui/report/view_combo.h"

#include <QSignalBlocker>

#include "ui/draw/ui_fonts.h"
#include "ui/platform/control_id.h"

namespace tavrin {

ViewCombo::ViewCombo(QWidget* parent, int controlId, const QStringList& items) : QComboBox(parent) {
    SetControlId(this, controlId);
    setFont(PixelFont(MenuFaceName(), kFontPixels));
    setFocusPolicy(Qt::NoFocus);
    addItems(items);
    setCurrentIndex(0);
}

void ViewCombo::Reset(int index) {
    const QSignalBlocker quiet(this);
    setCurrentIndex(index);
}

}  // namespace tavrin
