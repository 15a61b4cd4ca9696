#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/clock.h"
#include "ui/trends/trend_chart_data.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;

namespace tavrin {

class TrendChart;
class TrendChartView;
class TrendLoader;
class TrendSensorPicker;
struct TrendAnswer;

// What the trend window works with: the history file, the controller and its sensors.
struct TrendWindowSetup {
    std::filesystem::path file;
    uint8_t address = 0;
    QString controllerTitle;
    std::vector<TrendSensor> sensors;  // the controller's installed sensors
    Clock& clock = SystemClock::Instance();
};

// "Тренды": up to eight sensors of one controller over a range (1 h to 30 days, or from-to),
// live or fixed, zoomed and panned with the mouse; the picture and the data can be saved.
// Series are read off the window's thread at the chart's width; a read the range has moved
// past is dropped.
class TrendWindow : public QWidget {
    Q_OBJECT
public:
    // How often the live chart reads its range again.
    static constexpr int kLiveMs = 5000;
    // A zoom or pan reads again once the mouse rests this long.
    static constexpr int kRereadMs = 60;

    explicit TrendWindow(TrendWindowSetup setup, QWidget* parent = nullptr);
    ~TrendWindow() override;

    uint8_t Address() const { return address_; }
    // The sensors of the controller, as the station now knows them.
    void SetSensors(std::vector<TrendSensor> sensors);
    // Puts these sensors on the chart (and only them).
    void ShowSensors(const std::vector<unsigned>& numbers);
    // Adds a sensor to the chart; false (and a word in the status line) when it is full.
    bool AddSensor(unsigned number);
    // The range buttons: the span up to now.
    void ShowSpan(TrendSpan span);
    // A fixed range (live mode off).
    void ShowRange(int64_t fromMs, int64_t toMs);
    void SetLive(bool live);
    bool IsLive() const;
    // Reads the visible range again now.
    void Reread();
    // Live mode's refresh: the range's right edge to now, read again.
    void FollowNow();
    const QTimer& LiveTimer() const { return liveTimer_; }

    // The rows "Сохранить данные" writes.
    std::vector<std::string> CsvRows() const;
    // Writes the chart as a PNG file; false when it could not.
    bool SavePicture(const QString& path);

    TrendChart* Chart() const { return chart_; }
    TrendChartView* ChartView() const { return view_; }
    TrendSensorPicker* Picker() const { return picker_; }
    TrendLoader* Loader() const { return loader_; }
    QAbstractButton* SpanButton(TrendSpan span) const;
    QPushButton* PeriodButton() const { return period_; }
    QDateTimeEdit* FromEdit() const { return fromEdit_; }
    QDateTimeEdit* ToEdit() const { return toEdit_; }
    QCheckBox* LiveBox() const { return live_; }
    QPushButton* SavePictureButton() const { return savePicture_; }
    QPushButton* SaveDataButton() const { return saveData_; }
    QLabel* StatusLabel() const { return status_; }

signals:
    // A read was drawn.
    void Drawn();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void OnChosenChanged();
    void OnLoaded(const TrendAnswer& answer);
    void OnOperatorRange(int64_t fromMs, int64_t toMs);
    void OnPeriodEdited();
    void ShowTimeRange(int64_t fromMs, int64_t toMs);
    void UncheckSpans();
    void SavePictureAs();
    void SaveDataAs();

    const std::filesystem::path file_;
    const uint8_t address_;
    Clock& clock_;
    std::vector<TrendSensor> sensors_;
    TrendLoader* loader_ = nullptr;
    TrendChart* chart_ = nullptr;
    TrendChartView* view_ = nullptr;
    TrendSensorPicker* picker_ = nullptr;
    QButtonGroup* spans_ = nullptr;
    QPushButton* period_ = nullptr;
    QDateTimeEdit* fromEdit_ = nullptr;
    QDateTimeEdit* toEdit_ = nullptr;
    QCheckBox* live_ = nullptr;
    QPushButton* savePicture_ = nullptr;
    QPushButton* saveData_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer liveTimer_;
    QTimer rereadTimer_;
    int64_t liveSpanMs_ = 0;
};

}  // namespace tavrin
