#pragma once

#include <QString>
#include <vector>

class QAction;
class QMenu;

namespace tavrin {

// One entry of a menu as the station's resources describe it: a command with its text, a
// separator (no text), or a submenu (children).
struct MenuEntry {
    int command = 0;
    QString text;
    std::vector<MenuEntry> children;

    static MenuEntry Item(int command, const QString& text) { return {command, text, {}}; }
    static MenuEntry Separator() { return {}; }
    static MenuEntry Submenu(const QString& text, std::vector<MenuEntry> children) {
        return {0, text, std::move(children)};
    }
};

using MenuEntries = std::vector<MenuEntry>;

// Replaces the menu's content; each command's action carries the command as its data.
void FillMenu(QMenu& menu, const MenuEntries& entries);
// The action of the command anywhere in the menu or its submenus (to change its text or
// state at run time), or nullptr.
QAction* FindMenuCommand(const QMenu& menu, int command);
// The command an action stands for (0 for none).
int MenuCommandOf(const QAction* action);

}  // namespace tavrin
