#pragma once

#include <QBasicTimer>
#include <QRect>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ui/draw/common_text_draw.h"
#include "ui/draw/edge_rect.h"
#include "ui/report/controller_content_window.h"
#include "ui/platform/posted_message_window.h"

namespace tavrin {

class ViewButton;

// What the table views share around their list: the centred content column, the title, the
// "Сохранить" button, the Engine's notifications of their own controller and their
// periodic timer.
class ReportViewContent : public PostedMessageWindow<ControllerContentWindow> {
    Q_OBJECT
public:
    static constexpr int kSaveCommand = 1005;

    ~ReportViewContent() override;

    uint8_t Address() const { return address_; }
    ViewButton* SaveButton() const { return saveButton_; }

    // The periodic timer's work; public so that tests need not wait for it.
    virtual void OnTimer() = 0;

protected:
    ReportViewContent(QWidget* parent, uint8_t address, QString title,
                      std::initializer_list<uint32_t> notifications, int timerMs);

    // Call once the view's own children exist: makes the button and lays out.
    void FinishCreation();

    // The content column for the current width: X and CW. It is kDefaultContentWidth wide
    // about the frame's default size and follows the window when it is made wider.
    int ColumnLeft() const;
    int ColumnWidth() const;
    // How much wider the content column is than at the default size: the tables' extra.
    int ExtraWidth() const;
    QRect TitleRect() const;
    QRect SaveButtonRect() const;

    void SetAddress(uint8_t address) { address_ = address; }
    // The title, black, left-aligned, in `rect`.
    void PaintTitle(QPainter& painter, const QRect& rect);

    // Places the view's own children (the button is placed already).
    virtual void Layout() = 0;
    // A notification about this view's controller.
    virtual void OnNotification(uint32_t id, uintptr_t wParam) = 0;
    virtual void Export() = 0;

    void OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void Relayout();

    uint8_t address_;
    QString title_;
    TCommonTextDraw titlePainter_{1, 1, 200};
    ViewButton* saveButton_ = nullptr;
    QBasicTimer timer_;
    int timerMs_;
};

}  // namespace tavrin
