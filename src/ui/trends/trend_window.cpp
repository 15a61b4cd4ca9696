/*
 * Builds one controller's trend window and keeps its chart, sensor list, range controls and live
 * timer in step. A change of sensors or range ends in Reread, which queues a query for what the
 * chart now shows; the answer returns through OnLoaded, which gives the series to the chart and
 * emits Drawn. Zooming, panning and resizing reach Reread through a short single-shot timer, so a
 * burst of them costs one read. Live mode and a fixed period exclude each other: SetLive unchecks
 * the period button, and checking that button turns live mode off.
 */
#include "ui/trends/trend_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/platform/user_prompts.h"
#include "ui/report/report_export.h"
#include "ui/trends/trend_chart.h"
#include "ui/trends/trend_chart_view.h"
#include "ui/trends/trend_loader.h"
#include "ui/trends/trend_sensor_picker.h"

namespace tavrin {
namespace {

struct SpanItem {
    TrendSpan span;
    const char* text;
};
constexpr SpanItem kSpanButtons[] = {
    {TrendSpan::kHour, "1 ч"},    {TrendSpan::kEightHours, "8 ч"}, {TrendSpan::kDay, "24 ч"},
    {TrendSpan::kWeek, "7 дней"}, {TrendSpan::kMonth, "30 дней"},
};
// Must differ from the TrendSpan values, which are the ids of the other buttons in the same group.
constexpr int kPeriodId = 100;
constexpr int kPickerWidth = 230;
const char* const kEditFormat = "dd.MM.yyyy HH:mm";

QDateTimeEdit* MakeEdit(QWidget* parent) {
    auto* edit = new QDateTimeEdit(parent);
    edit->setDisplayFormat(QString::fromUtf8(kEditFormat));
    edit->setCalendarPopup(true);
    return edit;
}

}  // namespace

TrendWindow::TrendWindow(TrendWindowSetup setup, QWidget* parent)
    : QWidget(parent, Qt::Window),
      file_(std::move(setup.file)),
      address_(setup.address),
      clock_(setup.clock) {
    // Closing only hides the window. TrendWindows owns it through a unique_ptr, which would dangle
    // if Qt deleted the window on close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Тренды — %1").arg(setup.controllerTitle));
    loader_ = new TrendLoader(file_, this);
    connect(loader_, &TrendLoader::Loaded, this, &TrendWindow::OnLoaded);
    chart_ = new TrendChart();
    view_ = new TrendChartView(chart_, this);
    connect(view_, &TrendChartView::RangeChanged, this, &TrendWindow::OnOperatorRange);
    picker_ = new TrendSensorPicker(this);
    picker_->setFixedWidth(kPickerWidth);
    connect(picker_, &TrendSensorPicker::ChosenChanged, this, &TrendWindow::OnChosenChanged);
    BuildControls();

    liveTimer_.setInterval(kLiveMs);
    connect(&liveTimer_, &QTimer::timeout, this, &TrendWindow::FollowNow);
    rereadTimer_.setSingleShot(true);
    rereadTimer_.setInterval(kRereadMs);
    connect(&rereadTimer_, &QTimer::timeout, this, &TrendWindow::Reread);

    resize(1100, 700);
    // Needs the controls built: nothing is checked yet, so Reread writes to status_ straight away.
    SetSensors(std::move(setup.sensors));
    // The span goes before live mode, because FollowNow keeps the width the chart already has.
    ShowSpan(TrendSpan::kHour);
    SetLive(true);
}

TrendWindow::~TrendWindow() = default;

void TrendWindow::BuildControls() {
    auto* rangeRow = new QHBoxLayout();
    spans_ = new QButtonGroup(this);
    for (const SpanItem& item : kSpanButtons) {
        auto* button = new QPushButton(QString::fromUtf8(item.text), this);
        button->setCheckable(true);
        // The span itself is the button's id, which is how SpanButton finds it again.
        spans_->addButton(button, static_cast<int>(item.span));
        rangeRow->addWidget(button);
        // clicked is not emitted by setChecked, so ShowSpan can check the button without being
        // called again.
        connect(button, &QPushButton::clicked, this, [this, span = item.span] { ShowSpan(span); });
    }
    period_ = new QPushButton(QStringLiteral("Период…"), this);
    period_->setCheckable(true);
    spans_->addButton(period_, kPeriodId);
    rangeRow->addWidget(period_);
    fromEdit_ = MakeEdit(this);
    toEdit_ = MakeEdit(this);
    rangeRow->addWidget(new QLabel(QStringLiteral("с"), this));
    rangeRow->addWidget(fromEdit_);
    rangeRow->addWidget(new QLabel(QStringLiteral("по"), this));
    rangeRow->addWidget(toEdit_);
    // toggled, unlike clicked, also reports changes made by setChecked or by the exclusive group,
    // so the edits follow the button however it changes.
    connect(period_, &QPushButton::toggled, this, [this](bool on) {
        fromEdit_->setEnabled(on);
        toEdit_->setEnabled(on);
        if (on) {
            SetLive(false);
        }
    });
    fromEdit_->setEnabled(false);
    toEdit_->setEnabled(false);
    connect(fromEdit_, &QDateTimeEdit::editingFinished, this, &TrendWindow::OnPeriodEdited);
    connect(toEdit_, &QDateTimeEdit::editingFinished, this, &TrendWindow::OnPeriodEdited);
    rangeRow->addStretch(1);
    live_ = new QCheckBox(QStringLiteral("В реальном времени"), this);
    connect(live_, &QCheckBox::toggled, this, &TrendWindow::SetLive);
    rangeRow->addWidget(live_);
    savePicture_ = new QPushButton(QStringLiteral("Сохранить изображение"), this);
    saveData_ = new QPushButton(QStringLiteral("Сохранить данные"), this);
    connect(savePicture_, &QPushButton::clicked, this, &TrendWindow::SavePictureAs);
    connect(saveData_, &QPushButton::clicked, this, &TrendWindow::SaveDataAs);

    auto* middle = new QHBoxLayout();
    auto* side = new QVBoxLayout();
    side->addWidget(
        new QLabel(QStringLiteral("Датчики (до %1):").arg(TrendSensorPicker::kMaxChosen), this));
    side->addWidget(picker_, 1);
    // Beside the list rather than in the top row, so the window fits a 1280 px screen.
    side->addWidget(savePicture_);
    side->addWidget(saveData_);
    middle->addLayout(side);
    middle->addWidget(view_, 1);

    status_ = new QLabel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rangeRow);
    layout->addLayout(middle, 1);
    layout->addWidget(status_);
}

void TrendWindow::SetSensors(std::vector<TrendSensor> sensors) {
    sensors_ = std::move(sensors);
    picker_->SetSensors(sensors_);
    // The picker does not announce a refilled list, so the chart is brought up to date by hand; it
    // takes the new labels and thresholds and loses sensors that are gone.
    OnChosenChanged();
}

void TrendWindow::ShowSensors(const std::vector<unsigned>& numbers) {
    picker_->SetChosen(numbers);
}

bool TrendWindow::AddSensor(unsigned number) {
    if (picker_->Choose(number)) {
        return true;
    }
    // Choose fails for two reasons, and looking for the row tells them apart: no row means no such
    // sensor, otherwise the chart is full.
    status_->setText(picker_->ItemOf(number) == nullptr
                         ? QStringLiteral("Датчик %1 не установлен в контроллере").arg(number)
                         : QStringLiteral("На графике уже %1 датчиков: снимите отметку с "
                                          "одного из них")
                               .arg(TrendSensorPicker::kMaxChosen));
    return false;
}

// Colours go by position among the checked sensors, not by sensor number. With 2 and 5 checked in
// a list sorted by number they get colours 0 and 1; checking 3 as well gives it colour 1 and moves
// 5 to colour 2.
void TrendWindow::OnChosenChanged() {
    std::vector<TrendSensor> shown;
    for (unsigned number : picker_->Chosen()) {
        auto found = std::find_if(sensors_.begin(), sensors_.end(),
                                  [number](const TrendSensor& s) { return s.number == number; });
        if (found != sensors_.end()) {
            shown.push_back(*found);
            shown.back().colour = TrendColour(shown.size() - 1);
        }
    }
    chart_->SetSensors(std::move(shown));
    Reread();
}

QAbstractButton* TrendWindow::SpanButton(TrendSpan span) const {
    return spans_->button(static_cast<int>(span));
}

// Live mode is left as it was: if it is on, the next FollowNow carries the new span along.
// Checking the span's button also unchecks the period button, as the group is exclusive, and that
// greys the edits.
void TrendWindow::ShowSpan(TrendSpan span) {
    SpanButton(span)->setChecked(true);
    const int64_t now = clock_.NowMs();
    ShowTimeRange(now - SpanMs(span), now);
    Reread();
}

void TrendWindow::ShowRange(int64_t fromMs, int64_t toMs) {
    SetLive(false);
    period_->setChecked(true);
    ShowTimeRange(fromMs, toMs);
    Reread();
}

// Sets the range without reading it; each caller starts or schedules the read. The edits are
// filled from the chart rather than from the arguments, so they show the range the chart really
// holds.
void TrendWindow::ShowTimeRange(int64_t fromMs, int64_t toMs) {
    chart_->SetTimeRange(fromMs, toMs);
    const QSignalBlocker blockFrom(fromEdit_);
    const QSignalBlocker blockTo(toEdit_);
    fromEdit_->setDateTime(QDateTime::fromMSecsSinceEpoch(chart_->FromMs()));
    toEdit_->setDateTime(QDateTime::fromMSecsSinceEpoch(chart_->ToMs()));
}

void TrendWindow::UncheckSpans() {
    // An exclusive group keeps one button checked; a range of the operator's own has none.
    spans_->setExclusive(false);
    // The group includes the period button, so this greys the two date edits as well.
    for (QAbstractButton* button : spans_->buttons()) {
        button->setChecked(false);
    }
    spans_->setExclusive(true);
}

void TrendWindow::OnPeriodEdited() {
    const int64_t from = fromEdit_->dateTime().toMSecsSinceEpoch();
    const int64_t to = toEdit_->dateTime().toMSecsSinceEpoch();
    // An empty or reversed period is refused and the chart keeps its range; equal times count as
    // empty.
    if (to <= from) {
        status_->setText(QStringLiteral("Конец периода должен быть позже его начала"));
        return;
    }
    ShowRange(from, to);
}

void TrendWindow::SetLive(bool live) {
    {
        // The box's toggled signal is connected to this method, so setting it unblocked would call
        // SetLive again from within.
        const QSignalBlocker block(live_);
        live_->setChecked(live);
    }
    if (!live) {
        liveTimer_.stop();
        return;
    }
    // Only a fixed period conflicts with live mode; a checked span button stays, since the span
    // goes on moving with the clock.
    if (period_->isChecked()) {
        UncheckSpans();
    }
    liveTimer_.start();
    // Shows the present at once instead of after the timer's first interval.
    FollowNow();
}

bool TrendWindow::IsLive() const {
    return live_->isChecked();
}

// Keeps the width and moves both edges: a chart showing 10:00 to 11:00 becomes 10:05 to 11:05 when
// this runs at 11:05.
void TrendWindow::FollowNow() {
    const int64_t now = clock_.NowMs();
    ShowTimeRange(now - (chart_->ToMs() - chart_->FromMs()), now);
    Reread();
}

void TrendWindow::OnOperatorRange(int64_t fromMs, int64_t toMs) {
    // The operator looks at a range of their own: it stays where they put it.
    SetLive(false);
    UncheckSpans();
    ShowTimeRange(fromMs, toMs);
    // start() on a running timer begins the wait anew. Moves at 0, 40 and 80 ms give a single read
    // at 140 ms.
    rereadTimer_.start();
}

void TrendWindow::Reread() {
    // This read covers whatever a pending delayed one would have fetched.
    rereadTimer_.stop();
    TrendQuery query;
    for (const TrendSensor& sensor : chart_->Sensors()) {
        query.sensors.push_back({address_, static_cast<uint8_t>(sensor.number)});
    }
    // With no sensors there is nothing to ask the loader, so this path ends without a request and
    // without Drawn.
    if (query.sensors.empty()) {
        chart_->SetSeries({});
        status_->setText(QStringLiteral("Отметьте датчики, показания которых нужно показать"));
        return;
    }
    query.fromMs = chart_->FromMs();
    query.toMs = chart_->ToMs();
    query.columns = view_->PlotColumns();
    // The returned generation is not needed here, because the loader itself drops answers that a
    // newer request has overtaken.
    loader_->Request(std::move(query));
}

// The series come in the order of the query's sensors, which Reread took from the chart, so they
// match the chart's sensors by position. One series built from minutes is enough for the status
// line to say so.
void TrendWindow::OnLoaded(const TrendAnswer& answer) {
    std::vector<std::vector<TrendPoint>> series;
    bool minutes = false;
    for (const TrendSeries& one : answer.series) {
        series.push_back(one.points);
        minutes = minutes || one.fromMinutes;
    }
    // The second argument is the earlier of now and the right edge: now for a range that ends
    // tomorrow, the range's own end for one in the past.
    chart_->SetSeries(std::move(series), std::min(clock_.NowMs(), chart_->ToMs()));
    if (!answer.error.empty()) {
        status_->setText(QStringLiteral("Не удалось прочитать историю: %1")
                             .arg(QString::fromStdString(answer.error)));
    } else {
        status_->setText(minutes ? QStringLiteral("Показаны наименьшие и наибольшие значения "
                                                  "по минутам")
                                 : QStringLiteral("Показаны записанные показания"));
    }
    emit Drawn();
}

void TrendWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rereadTimer_.start();  // the chart's width in columns changed
}

// Exports the series already on the chart and reads nothing anew, so the rows are as detailed as
// the last answer was for the chart's width.
std::vector<std::string> TrendWindow::CsvRows() const {
    return TrendCsvRows(chart_->Sensors(), chart_->Series());
}

bool TrendWindow::SavePicture(const QString& path) {
    // grab() takes the view as it looks at that moment, so the cursor has to go first.
    view_->HideCursor();
    return view_->grab().save(path, "PNG");
}

void TrendWindow::SavePictureAs() {
    // The address is padded to three digits: 7 suggests trend-007.png. An empty path means that no
    // file was chosen and is not reported as an error.
    const QString path =
        GetSaveFileName(this, QStringLiteral("Сохранить изображение"),
                        QStringLiteral("trend-%1.png").arg(address_, 3, 10, QChar('0')),
                        QStringLiteral("PNG (*.png);;All Files (*)"), QStringLiteral("png"));
    if (path.isEmpty()) {
        return;
    }
    if (!SavePicture(path)) {
        ShowError(this, QStringLiteral("Не удалось создать файл по указанному пути!"));
    }
}

void TrendWindow::SaveDataAs() {
    ExportCsv(this, ExportFileName("trend", address_), [this] { return CsvRows(); });
}

}  // namespace tavrin
