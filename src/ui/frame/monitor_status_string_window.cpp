/*
 * Lays out and updates the status line: an alarm button, a notice and a broker pane from the left,
 * a progress caption and bar at the right. The Show functions store text and visibility, then call
 * ComputeRects, which places the panes and writes their shortened text. Progress takes another
 * path: a posted message leads to UpdateProgress, which creates, sets or deletes the bar and
 * leaves flags from which paintEvent draws the caption.
 */
#include "ui/frame/monitor_status_string_window.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "engine/notification_ids.h"
#include "publish/broker_check.h"
#include "ui/draw/ui_fonts.h"
#include "ui/monitor_context.h"

namespace tavrin {

MonitorStatusStringWindow::MonitorStatusStringWindow(QWidget* parent)
    : PostedMessageWindow<QFrame>(parent), faceName_(GeneralFaceName()) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    unacknowledged_ = new QPushButton(this);
    unacknowledged_->setFlat(true);
    unacknowledged_->setCursor(Qt::PointingHandCursor);
    unacknowledged_->setFocusPolicy(Qt::NoFocus);
    unacknowledged_->setStyleSheet(
        QStringLiteral("QPushButton { color: rgb(200, 0, 0); font-weight: bold; border: none; "
                       "padding: 0 6px; text-align: left; }"));
    unacknowledged_->setToolTip(QStringLiteral("Открыть журнал станции"));
    unacknowledged_->hide();
    connect(unacknowledged_, &QPushButton::clicked, this,
            &MonitorStatusStringWindow::UnacknowledgedClicked);
    // The rectangles must be ready before the first UpdateProgress, which may create the bar and
    // place it at barRect_.
    ComputeRects();
    UpdateProgress(AppEngine().GetConnectingProgress(), AppEngine().GetJournalReadingProgress());
    AppEngine().Notifications().RegisterWindow(Handle(), NOTIFY_CONNECTING);
    AppEngine().Notifications().RegisterWindow(Handle(), NOTIFY_JOURNAL_READING);
}

MonitorStatusStringWindow::~MonitorStatusStringWindow() {
    if (Context() != nullptr) {
        AppEngine().Notifications().UnregisterWindow(Handle());
    }
}

// The message is only a signal: its parameters are ignored and both percentages are read afresh,
// so a late or repeated message still shows current figures.
void MonitorStatusStringWindow::OnPostedMessage(uint32_t id, uintptr_t, intptr_t) {
    if (id == NOTIFY_CONNECTING || id == NOTIFY_JOURNAL_READING) {
        UpdateProgress(AppEngine().GetConnectingProgress(),
                       AppEngine().GetJournalReadingProgress());
    }
}

void MonitorStatusStringWindow::ShowUnacknowledged(int64_t count) {
    // Visibility and text are set before ComputeRects runs, because it sizes the button from its
    // size hint and leaves its room to the panes when it is hidden.
    unacknowledged_->setVisible(count > 0);
    unacknowledged_->setText(QString::fromUtf8(kUnacknowledgedText).arg(count));
    unacknowledged_->adjustSize();
    ComputeRects();
}

QString MonitorStatusStringWindow::BrokerPaneText(const BrokerStatus& status) {
    QString text = QString::fromStdString(BrokerStatusText(status));
    if (status.lostEvents > 0) {
        text += QStringLiteral("; ") + QString::fromStdString(LostEventsText(status.lostEvents));
    }
    return text;
}

bool MonitorStatusStringWindow::IsBrokerAlarm(const BrokerStatus& status) {
    return status.state != BrokerState::kConnected || status.lostEvents > 0;
}

void MonitorStatusStringWindow::ShowBroker(const BrokerStatus& status) {
    if (broker_ == nullptr) {
        broker_ = new QLabel(this);
        broker_->setTextFormat(Qt::PlainText);
        broker_->show();
    }
    // The label gets its text only through ComputeRects, which shortens this whole copy again on
    // each resize, so a wider window brings words back.
    brokerText_ = BrokerPaneText(status);
    broker_->setToolTip(brokerText_);
    broker_->setStyleSheet(IsBrokerAlarm(status)
                               ? QStringLiteral("QLabel { color: rgb(200, 0, 0); padding: 0 6px; }")
                               : QStringLiteral("QLabel { padding: 0 6px; }"));
    ComputeRects();
}

void MonitorStatusStringWindow::ShowNotice(const QString& text) {
    if (notice_ == nullptr) {
        notice_ = new QLabel(this);
        notice_->setTextFormat(Qt::PlainText);
        notice_->setStyleSheet(
            QStringLiteral("QLabel { color: rgb(200, 0, 0); font-weight: bold; padding: 0 6px; }"));
    }
    noticeText_ = text;
    notice_->setToolTip(text);
    notice_->setVisible(!text.isEmpty());
    ComputeRects();
}

// Shows the pane's text whole, or shortened to the pane with the whole in its tip.
static void FitPane(QLabel* pane, const QString& text) {
    // The 12 matches the 6 px of padding on each side in both panes' style sheets.
    const int room = pane->contentsRect().width() - 12;
    pane->setText(pane->fontMetrics().elidedText(text, Qt::ElideRight, room));
}

void MonitorStatusStringWindow::ComputeRects() {
    const int w = width();
    const int h = height();
    int left = 2;
    if (unacknowledged_ != nullptr) {
        unacknowledged_->setGeometry(2, 2, unacknowledged_->sizeHint().width(), h - 4);
        // isHidden() reports an explicit hide, so the button also keeps its place before the
        // window itself is shown.
        if (!unacknowledged_->isHidden()) {
            left += unacknowledged_->width();
        }
    }
    // With w = 800 and h = 24 the bar spans x 692 to 791 and the caption 521 to 690, since QRect's
    // two-point form includes both corners.
    barRect_ = QRect(w - 108, (h - 12) / 2, 100, 12);
    textRect_ = QRect(QPoint(w - 279, (h - 14) / 2), QPoint(w - 109 - 1, (h - 14) / 2 + 14 - 1));
    // The notice and the broker share the room between the unacknowledged alarms and the
    // progress caption: the notice first (the broker keeps a third when both are shown).
    const int right = textRect_.left() - 4;
    if (notice_ != nullptr && !notice_->isHidden()) {
        const int room = std::max(0, right - left);
        const int wanted = notice_->fontMetrics().horizontalAdvance(noticeText_) + 16;
        // At w = 800 without the button the room is 515: beside a broker a long notice stops at
        // 343, leaving 172, and a short one takes its text plus 16. Alone, the notice takes it
        // all.
        const int width = broker_ != nullptr ? std::min(wanted, room * 2 / 3) : room;
        notice_->setGeometry(left, 2, std::min(width, room), h - 4);
        FitPane(notice_, noticeText_);
        left += notice_->width();
    }
    if (broker_ != nullptr) {
        broker_->setGeometry(left, 2, std::max(0, right - left), h - 4);
        FitPane(broker_, brokerText_);
    }
}

void MonitorStatusStringWindow::UpdateProgress(int connecting, int reading) {
    const bool oldVisible = visible_;
    const bool oldConnecting = connecting_;
    // Connecting wins when both run: 40 and 70 show 40, and 0 still counts as running. The bar
    // goes only when both are negative.
    const int value = connecting >= 0 ? connecting : reading;
    if (value < 0) {
        delete bar_;
        bar_ = nullptr;
        visible_ = false;
    } else {
        if (bar_ == nullptr) {
            bar_ = new QProgressBar(this);
            bar_->setRange(0, 100);
            bar_->setTextVisible(false);
            bar_->setGeometry(barRect_);
            bar_->show();
        }
        bar_->setValue(value);
        visible_ = true;
        connecting_ = connecting >= 0;
    }
    // The bar repaints itself, so the caption is redrawn only when it appears, vanishes or changes
    // its words.
    if (visible_ != oldVisible || connecting_ != oldConnecting) {
        update(textRect_);
    }
}

QString MonitorStatusStringWindow::Caption() const {
    // connecting_ keeps its last value after progress ends, so visible_ has to be tested first.
    if (!visible_) {
        return {};
    }
    return QString::fromUtf8(connecting_ ? kConnectingText : kReadingText);
}

void MonitorStatusStringWindow::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    ComputeRects();
    // ComputeRects leaves the bar where it was, so it is moved here. The full repaint below clears
    // the caption's old place as well as drawing the new one.
    if (bar_ != nullptr) {
        bar_->setGeometry(barRect_);
    }
    if (visible_) {
        update();
    }
}

void MonitorStatusStringWindow::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (!visible_) {
        return;
    }
    QPainter p(this);
    const TextStyle style{Qt::black, false, {}, true, faceName_};
    if (!painter_.HasFont()) {
        // One font for both captions, fitted once on the longer, so the caption keeps its
        // size when connecting gives way to journal reading and stays clear of the bar.
        painter_.Draw(p, textRect_, QString::fromUtf8(kReadingText), style, true);
    }
    painter_.Draw(p, textRect_, Caption(), style);
}

}  // namespace tavrin
