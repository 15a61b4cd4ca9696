#pragma once

#include "ui/report/view_combo.h"

namespace tavrin {

// The filter of the network device tables: "все" or "добавленные" (the devices the last
// exploration added). The operator's choice comes as `activated`; the table sets it back or
// forth itself on link changes and explorations, without reporting a choice.
class DevicesTableFilterCombo : public ViewCombo {
    Q_OBJECT

public:
    static constexpr int kControlId = 250;
    enum Item : int { kAll = 0, kAdded = 1 };

    DevicesTableFilterCombo(QWidget* parent, const QRect& rect);

    bool AddedOnly() const { return currentIndex() == kAdded; }
    void ShowAll() { Reset(kAll); }
    // An exploration cleared (false) or set (true) the added lists; hasAdded: devices of the
    // table's kind were added.
    void OnInsertedDevices(bool set, bool hasAdded);
};

}  // namespace tavrin
