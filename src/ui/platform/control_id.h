#pragma once

#include <QList>
#include <QWidget>

namespace tavrin {

// The dialogs' numeric control ids, kept as a property so the windows' code and the tests
// name controls the same way.
void SetControlId(QWidget* control, int id);
// 0 when the widget has none.
int ControlId(const QWidget* control);

// The descendant of root with the id and type, or nullptr.
template <class T>
T* FindControl(const QWidget* root, int id) {
    for (T* child : root->findChildren<T*>()) {
        if (ControlId(child) == id) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace tavrin
