/*
 * Builds a combo box of fixed items and picks a font in which they fit. The constructor adds the
 * items before FitFont, because the measurement runs over them.
 */
#include "ui/report/view_combo.h"

#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

#include "ui/draw/ui_fonts.h"
#include "ui/platform/control_id.h"

namespace tavrin {

ViewCombo::ViewCombo(QWidget* parent, int controlId, const QStringList& items) : QComboBox(parent) {
    SetControlId(this, controlId);
    setFocusPolicy(Qt::NoFocus);
    addItems(items);
    setCurrentIndex(0);
    FitFont();
}

int ViewCombo::NeededWidth() const {
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    for (int i = 0; i < count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    }
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style adds its frame and arrow to the widest text.
    return style()
        ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(widest, metrics.height()), this)
        .width();
}

void ViewCombo::FitFont() {
    // Tries 12 down to 9 pixels, setting each font before measuring because NeededWidth reads the
    // current one. If none fits, 9 stays.
    for (int pixels = kFontPixels; pixels >= kMinFontPixels; --pixels) {
        setFont(PixelFont(MenuFaceName(), pixels));
        if (NeededWidth() <= kWidth) {
            return;
        }
    }
}

void ViewCombo::Reset(int index) {
    const QSignalBlocker quiet(this);
    setCurrentIndex(index);
}

}  // namespace tavrin
