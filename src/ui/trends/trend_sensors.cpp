/*
 * Turns a controller snapshot into the sensor descriptions that the picker and the chart work
 * with, in slot order and without the empty slots. The units come out of the thresholds, so those
 * have to be filled in first.
 */
#include "ui/trends/trend_sensors.h"

#include "model/text_forms.h"

namespace tavrin {

std::vector<TrendSensor> TrendSensorsOf(const ControllerSnapshot& controller) {
    std::vector<TrendSensor> sensors;
    for (int slot = 0; slot < controller.GetSensorCount(); ++slot) {
        if (!controller.IsSensorInstalled(slot)) {
            continue;
        }
        const unsigned number = SensorNumber(static_cast<unsigned>(slot));
        TrendSensor sensor;
        sensor.number = number;
        sensor.label = QString::fromStdString(MakeSensorLabel(controller.data, number));
        sensor.thresholds = TrendThresholdsOf(controller, number);
        sensor.units = QString::fromStdString(sensor.thresholds.units);
        sensors.push_back(std::move(sensor));
    }
    return sensors;
}

}  // namespace tavrin
