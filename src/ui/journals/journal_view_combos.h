#pragma once

#include "ui/report/view_combo.h"

namespace tavrin {

// The event groups of the event journal view.
class JournalViewFilterCombo : public ViewCombo {
public:
    static constexpr int kControlId = 200;
    explicit JournalViewFilterCombo(QWidget* parent)
        : ViewCombo(
              parent, kControlId,
              {QStringLiteral("все"), QStringLiteral("неисправности"), QStringLiteral("питание"),
               QStringLiteral("изм. настроек"), QStringLiteral("новые устройства"),
               QStringLiteral("сеть"), QStringLiteral("измерения")}) {}
};

// The order of every journal view: newest first (the default) or oldest first.
class JournalViewDirCombo : public ViewCombo {
public:
    static constexpr int kControlId = 201;
    explicit JournalViewDirCombo(QWidget* parent)
        : ViewCombo(parent, kControlId,
                    {QStringLiteral("от новых к старым"), QStringLiteral("от старых к новым")}) {}
};

}  // namespace tavrin
