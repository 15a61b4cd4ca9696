#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

namespace tavrin {

// What a view shows for one controller; it switches controller in place.
class ControllerContentWindow : public QWidget {
public:
    using QWidget::QWidget;
    virtual void SwitchController(uint8_t address) = 0;
};

// Makes a view's content for a controller (nullptr while the view has no content yet).
using ContentFactory = std::function<ControllerContentWindow*(QWidget* parent, uint8_t address)>;

}  // namespace tavrin
