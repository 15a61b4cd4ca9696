#pragma once

#include <QAbstractButton>
#include <QtGlobal>

#include "ui/platform/control_id.h"

namespace tavrin::test {

// The dialog's control with the id; the test ends when there is none.
template <class T = QAbstractButton>
T* Control(const QWidget* dialog, int id) {
    T* control = FindControl<T>(dialog, id);
    if (!control) {
        qFatal("no control %d", id);
    }
    return control;
}

}  // namespace tavrin::test
