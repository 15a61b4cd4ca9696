/*
 * Gives the view button a popup menu: a click opens it instead of emitting the button's own id,
 * and the chosen item's command goes out through the same Command signal.
 */
#include "ui/draw/view_drop_down_button.h"

#include <QAction>

namespace tavrin {

ViewDropDownButton::ViewDropDownButton(QWidget* parent, const QRect& rect, const QString& text,
                                       int controlId, const MenuEntries& menu)
    : ViewButton(parent, rect, text, controlId), menu_(std::make_unique<QMenu>()) {
    SetMenu(menu);
    connect(menu_.get(), &QMenu::triggered, this, [this](QAction* action) {
        // An action whose command is 0 emits nothing.
        if (int command = MenuCommandOf(action)) {
            emit Command(command);
        }
    });
}

void ViewDropDownButton::SetMenu(const MenuEntries& menu) {
    FillMenu(*menu_, menu);
}

void ViewDropDownButton::OpenMenu() {
    menu_->popup(mapToGlobal(QPoint(0, height())));
}

void ViewDropDownButton::OnClicked() {
    OpenMenu();
}

}  // namespace tavrin
