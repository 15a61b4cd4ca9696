#pragma once

#include <QListWidget>
#include <vector>

#include "ui/trends/trend_chart_data.h"

namespace tavrin {

// The sensors of the controller with a check box each; at most kMaxChosen can be checked
// (the others are greyed while that many are).
class TrendSensorPicker : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kMaxChosen = 8;

    explicit TrendSensorPicker(QWidget* parent = nullptr);

    void SetSensors(const std::vector<TrendSensor>& sensors);
    // Checks these sensors (the first kMaxChosen of them that the controller has) and only
    // them; false when some could not be checked.
    bool SetChosen(const std::vector<unsigned>& numbers);
    // Adds a sensor to those checked; false when it is not there or kMaxChosen are.
    bool Choose(unsigned number);
    // The checked sensors' numbers, in the list's order.
    std::vector<unsigned> Chosen() const;
    QListWidgetItem* ItemOf(unsigned number) const;

signals:
    void ChosenChanged();

private:
    void Limit();

    bool filling_ = false;
};

}  // namespace tavrin
