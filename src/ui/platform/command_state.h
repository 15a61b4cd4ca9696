#pragma once

#include <QAction>
#include <QString>
#include <QWidget>

namespace tavrin {

// Enables a control, or greys it with the reason as its tip: an operator who finds a command
// greyed learns what would make it available. An enabled control keeps no tip of it.
template <class Control>
void EnableOrSayWhy(Control* control, bool enabled, const QString& whyNot) {
    control->setEnabled(enabled);
    control->setToolTip(enabled ? QString() : whyNot);
}

// The reasons the station gives.
inline QString NoLinkReason() {
    return QStringLiteral("Нет соединения с контроллером");
}

}  // namespace tavrin
