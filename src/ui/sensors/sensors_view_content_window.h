#pragma once

#include "ui/report/report_view_content.h"

namespace tavrin {

struct ControllerSnapshot;
class SensorsViewFilterCombo;
class SensorsViewListWindow;
class TIndicatorWnd;

// The readings view of one controller: title with the measuring lamp, the banner while the
// shown values are not current, the filter, the list and the export.
class SensorsViewContentWindow : public ReportViewContent {
    Q_OBJECT
public:
    SensorsViewContentWindow(QWidget* parent, uint8_t address);
    ~SensorsViewContentWindow() override;

    void SwitchController(uint8_t address) override;
    void OnTimer() override;

    SensorsViewListWindow* List() const { return list_; }
    SensorsViewFilterCombo* FilterCombo() const { return filter_; }
    TIndicatorWnd* Indicator() const { return indicator_; }
    bool BannerShown() const { return banner_; }
    // The banner's text and colour while it is shown.
    QString BannerText() const;
    QColor BannerColour() const;
    QRect BannerRect() const;

protected:
    void Layout() override;
    void OnNotification(uint32_t id, uintptr_t wParam) override;
    void Export() override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Recomputes the banner and lamp flags; lays out again when either changed.
    void UpdateFlags(const ControllerSnapshot& controller);
    void Reload();
    void OnFilterChanged(int index);
    void EnableSave(const ControllerSnapshot& controller);

    SensorsViewListWindow* list_ = nullptr;
    SensorsViewFilterCombo* filter_ = nullptr;
    TIndicatorWnd* indicator_ = nullptr;
    TCommonTextDraw bannerPainter_{1, 1, 200};
    bool banner_ = false;
    bool lamp_ = false;
    bool ready_ = false;
};

}  // namespace tavrin
