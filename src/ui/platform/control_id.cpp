/*
 * Stores a widget's numeric id in a dynamic property and mirrors it in the object name: 7 gives
 * "id7".
 */
#include "ui/platform/control_id.h"

#include <QVariant>

namespace tavrin {
namespace {

constexpr const char* kProperty = "tavrinControlId";

}  // namespace

void SetControlId(QWidget* control, int id) {
    control->setProperty(kProperty, id);
    control->setObjectName(QStringLiteral("id%1").arg(id));
}

int ControlId(const QWidget* control) {
    return control->property(kProperty).toInt();
}

}  // namespace tavrin
