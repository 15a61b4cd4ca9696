#pragma once

#include <QMenu>
#include <memory>

#include "ui/draw/view_button.h"
#include "ui/platform/menu_entries.h"

namespace tavrin {

// A view button that opens a menu under itself; the chosen item is reported as
// Command(menu command). The menu can be replaced or its items changed before it opens.
class ViewDropDownButton : public ViewButton {
    Q_OBJECT

public:
    ViewDropDownButton(QWidget* parent, const QRect& rect, const QString& text, int controlId,
                       const MenuEntries& menu);

    void SetMenu(const MenuEntries& menu);
    QMenu& Menu() { return *menu_; }

    // Opens the menu at the button's bottom-left corner (what a click does).
    void OpenMenu();

protected:
    void OnClicked() override;

private:
    std::unique_ptr<QMenu> menu_;
};

}  // namespace tavrin
