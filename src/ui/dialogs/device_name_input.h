#pragma once

#include <QString>
#include <string>

class QWidget;

namespace tavrin {

// Texts typed for the controller's records, checked alike by every dialog that stores them.

// A typed sensor or relay name: semicolons dropped and blanks trimmed (`name`), then checked;
// an error box and false when it cannot be stored.
bool TakeDeviceName(QWidget* parent, const QString& typed, std::string& name);
// An error box and false when a text field would begin with the reserved byte, which reads
// back as "not set". `field` names it in the message.
bool CheckFieldStart(QWidget* parent, const QString& text, const QString& field);

}  // namespace tavrin
