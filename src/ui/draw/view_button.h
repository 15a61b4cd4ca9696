#pragma once

#include <QPushButton>
#include <QRect>
#include <QString>

namespace tavrin {

// The flat push button of the views: the desktop's menu face at 12 pixels. A click is
// reported as Command(control id) to whoever listens (normally the parent view).
class ViewButton : public QPushButton {
    Q_OBJECT

public:
    static constexpr int kFontPixels = 12;

    ViewButton(QWidget* parent, const QRect& rect, const QString& text, int controlId);

    int ControlId() const { return controlId_; }

signals:
    void Command(int id);

protected:
    virtual void OnClicked();

private:
    int controlId_;
};

}  // namespace tavrin
