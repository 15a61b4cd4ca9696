/*
 * Builds a flat button, visible at once, and turns its clicks into Command signals through the
 * virtual OnClicked.
 */
#include "ui/draw/view_button.h"

#include "ui/draw/ui_fonts.h"
#include "ui/platform/control_id.h"

namespace tavrin {

ViewButton::ViewButton(QWidget* parent, const QRect& rect, const QString& text, int controlId)
    : QPushButton(text, parent), controlId_(controlId) {
    SetControlId(this, controlId);
    setFlat(true);
    setFont(PixelFont(MenuFaceName(), kFontPixels));
    setAutoDefault(false);
    setGeometry(rect);
    // The lambda calls the virtual at click time, so a subclass's override runs.
    connect(this, &QPushButton::clicked, this, [this] { OnClicked(); });
    show();
}

void ViewButton::OnClicked() {
    emit Command(controlId_);
}

}  // namespace tavrin
