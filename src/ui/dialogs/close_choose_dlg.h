#pragma once

#include <QDialog>

class QCheckBox;
class QKeyEvent;

namespace tavrin {

// Asks what closing the main window should do. Either button ends the dialog with OK and a
// choice (1 exit, 0 hide to the notification area); Escape or closing the window cancels.
class CloseChooseDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 132;
    static constexpr int kChoiceExit = 1;
    static constexpr int kChoiceTray = 0;

    explicit CloseChooseDlg(QWidget* parent = nullptr);

    // Meaningful after the dialog ended with OK.
    int Choice() const { return choice_; }
    // The state of "Больше не задавать этот вопрос" (0/1) when the dialog ended with OK.
    int DontAskAgain() const { return dontAskAgain_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Choose(int choice);

    QCheckBox* dontAsk_ = nullptr;
    int choice_ = kChoiceExit;
    int dontAskAgain_ = 0;
};

}  // namespace tavrin
