#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

#include "ui/platform/posted_message_window.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tavrin {

class Engine;

// "Поиск...": the progress of a controller search on the Engine's search thread. It follows
// the search notifications from its creation, so create it before starting the search. Ends
// with OK when the whole address range was probed, with Cancel when the search was broken
// off ("Прервать") or ended early.
class SearchDlg : public PostedMessageWindow<QDialog> {
    Q_OBJECT

public:
    static constexpr int IDD = 147;
    static constexpr int kAskingId = 1601;  // "Опрашивается адрес N из 247"
    static constexpr int kFoundId = 1602;   // the controllers found so far

    // The two lines under the bar.
    static QString AskingText(int address);
    static QString FoundText(const std::vector<uint8_t>& found);

    explicit SearchDlg(Engine& engine, QWidget* parent = nullptr);
    ~SearchDlg() override;

    // Escape and the window's close button break the search off like "Прервать".
    void reject() override;

protected:
    void OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnAbort();
    void ShowProgress(int percent);

    Engine& engine_;
    QProgressBar* progress_ = nullptr;
    QLabel* asking_ = nullptr;
    QLabel* found_ = nullptr;
    QPushButton* abort_ = nullptr;
};

}  // namespace tavrin
