/*
 * Builds a QMenu tree from nested entries and finds its actions again by the command number stored
 * as their data.
 */
#include "ui/platform/menu_entries.h"

#include <QAction>
#include <QMenu>

namespace tavrin {

void FillMenu(QMenu& menu, const MenuEntries& entries) {
    menu.clear();
    // Submenus are children of the menu, not owned by its actions.
    qDeleteAll(menu.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly));
    for (const MenuEntry& entry : entries) {
        // Children are checked first: an entry that has them becomes a submenu even with an empty
        // text, and its command is not stored.
        if (!entry.children.empty()) {
            FillMenu(*menu.addMenu(entry.text), entry.children);
        } else if (entry.text.isEmpty()) {
            menu.addSeparator();
        } else {
            menu.addAction(entry.text)->setData(entry.command);
        }
    }
}

QAction* FindMenuCommand(const QMenu& menu, int command) {
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu()) {
            if (QAction* found = FindMenuCommand(*sub, command)) {
                // A separator carries no data and would read as command 0, so it is ruled out
                // before the comparison.
                return found;
            }
        } else if (!action->isSeparator() && MenuCommandOf(action) == command) {
            return action;
        }
    }
    return nullptr;
}

int MenuCommandOf(const QAction* action) {
    return action ? action->data().toInt() : 0;
}

}  // namespace tavrin
