#pragma once

#include "ui/report/view_combo.h"

namespace tavrin {

// The readings filter: all, thresholds exceeded, faulty, new or passive.
class SensorsViewFilterCombo : public ViewCombo {
public:
    static constexpr int kControlId = 200;
    explicit SensorsViewFilterCombo(QWidget* parent)
        : ViewCombo(parent, kControlId,
                    {QStringLiteral("все"), QStringLiteral("с превыш. порогов"),
                     QStringLiteral("неисправные"), QStringLiteral("новые/пассивные")}) {}
};

}  // namespace tavrin
