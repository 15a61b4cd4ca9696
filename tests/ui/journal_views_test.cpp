// The three journal views against the Engine polling a simulated plant, and the merge of
// new records into a list shown in either order.
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "engine/notification_ids.h"
#include "recording/csv_format.h"
#include "support/plant_station.h"
#include "support/recording_prompts.h"
#include "ui/draw/view_button.h"
#include "ui/journals/journal_rows.h"
#include "ui/journals/journal_view_combos.h"
#include "ui/journals/journal_view_content_window.h"
#include "ui/journals/me_journal_view_content_window.h"
#include "ui/journals/me_journal_view_list_window.h"
#include "ui/journals/th_journal_view_content_window.h"

namespace tavrin {
namespace {

// Controller 5 (64 sensors) keeps sensor 02 over threshold 1; controller 6 (8 sensors) has no
// threshold records.
const char* const kPlant = R"(
controller address=5 model=64 firmware=0x10003 password=1234 history=0
timing journal-period=60
sensor slot=0 cas=630-08-0 name=CO-1 base=5 noise=0
sensor slot=1 cas=630-08-0 name=Hot base=50 noise=0
relay number=3 name=Fan
controller address=6 model=8 firmware=0x10004 password=1234 history=0
timing journal-period=60
sensor slot=0 cas=630-08-0 name=A base=5 noise=0
)";

// The plant starts at 2025-12-06 05:46:40; its power went off ten minutes before.
const QString kStart = QStringLiteral("2025-12-06 05:46:40");
const QString kPowerOff = QStringLiteral("2025-12-06 05:36:40");

// Reads a column through data() as a view does, top row first, so the lists compared below check
// the order of the rows as well as their texts.
QStringList Column(const ReportListModel& model, int column) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) {
        texts << model.data(model.index(row, column), Qt::DisplayRole).toString();
    }
    return texts;
}

// Looks at column 1. Where the model gives no brush, the default QBrush yields black, so a missing
// colour has to be checked with isValid() instead.
QColor Colour(const ReportListModel& model, int row, int role) {
    return model.data(model.index(row, 1), role).value<QBrush>().color();
}

// A journal list over numbers the test hands in; each row shows its number.
class NumberList : public JournalListWindow {
public:
    NumberList() : JournalListWindow(nullptr, 1, kJournalItemNumberMask) {
        SetColumns({{QStringLiteral("n"), 50}}, 0);
    }
    // What the next Fetch hands out. A test replaces it between refreshes to play records that
    // arrive or leave the ring.
    std::vector<uint32_t> numbers;
    int fetches = 0;

protected:
    bool Fetch(const ControllerSnapshot&, std::vector<uint32_t>& out) override {
        ++fetches;
        out = numbers;
        return true;
    }
    // Gives a row for every number. The optional result is how a list can leave a record without a
    // row.
    std::optional<ReportRow> MakeRow(size_t, uint32_t number) const override {
        return ReportRow{{QString::number(number)}, number};
    }
    std::string ExportHeader() const override { return "n"; }
    // Indexes the test's current numbers and not the rows on show, so i must stay below
    // numbers.size(), and an export can differ from what the list still displays.
    std::optional<std::string> ExportLine(size_t i) const override {
        return std::to_string(numbers[i]);
    }
};

// Both ends are included: Range(5, 7) gives 5, 6 and 7. A first above last gives an empty vector.
std::vector<uint32_t> Range(uint32_t first, uint32_t last) {
    std::vector<uint32_t> numbers;
    for (uint32_t n = first; n <= last; ++n) {
        numbers.push_back(n);
    }
    return numbers;
}

QStringList Texts(std::initializer_list<int> numbers) {
    QStringList texts;
    for (int n : numbers) {
        texts << QString::number(n);
    }
    return texts;
}

}  // namespace

// Each test gets its own simulated plant from init, opens a journal window on it with Open and
// compares the list's model, or the exported file, with what the plant logged. Records travel from
// the plant's controller to the Engine, then as a notification to the window, which marks them as
// new, and OnTimer brings them into the list. Tests call OnTimer themselves to decide when that
// last step happens.
class JournalViewsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PlantStation> station;
    // Parent, and so owner, of the content window on show. Declared after station, so it is also
    // destroyed before it.
    std::unique_ptr<QWidget> host;

    // Opens a journal window for one controller in a new host. Replacing host deletes the previous
    // window with its list and model, so pointers from an earlier Open must not be used
    // afterwards; the returned one lasts until the next Open or cleanup.
    template <class Content>
    Content* Open(uint8_t address) {
        host = std::make_unique<QWidget>();
        host->resize(1200, 700);
        auto* content = new Content(host.get(), address);
        content->setGeometry(0, 0, 1200, 700);
        host->show();
        return content;
    }
    static const ReportListModel& Model(JournalContentWindow* content) {
        return content->List()->Model();
    }
    // Counts what the Engine has read so far, which can lag behind what the controller has logged.
    size_t EventCount(uint8_t address) {
        std::vector<ControllerJournalRecord> records;
        std::vector<uint32_t> numbers;
        station->engine.GetEventJournal(address, records, numbers);
        return records.size();
    }
    // New event records on the plant, read by the Engine and announced to the view.
    void AddEvent(uint16_t kind, uint16_t device, uint32_t param1) {
        const size_t before = EventCount(5);
        station->Controller(5).State().LogEvent(kind, device, param1, 0);
        // Waits for exactly one more record in the Engine's copy, which proves that this event was
        // read.
        QVERIFY(station->RunUntil([&] { return EventCount(5) == before + 1; }));
        // The record being in the Engine does not mean the window has heard of it; the extra run
        // leaves time for the notification to arrive.
        station->RunFor(1000);
    }

private slots:
    // Logs four events before the station starts, so they are already in the journal when the
    // Engine first reads it. With the three the controller has of its own (power off, power on,
    // measurements started) that makes the seven awaited below.
    void init() {
        station = std::make_unique<test::PlantStation>(kPlant);
        SimControllerState& five = station->Controller(5).State();
        five.LogEvent(kJournalSensorAnswer, 1, 0, 0);
        five.LogEvent(kJournalSensorAnswer, 1, 1, 0);
        five.LogEvent(kJournalRelayFault, 3, 0, 0);
        five.LogEvent(0x8000, 0, 0, 0);  // a kind this station does not know
        // A record of a foreign kind in the threshold journal, there for the test that such
        // records give no row.
        five.thresholds.Append({five.ControllerTime(), kJournalPowerOn, 0, 0, 0});
        station->Start();
        // Waits for both controllers and for the end of journal reading, so that a window opened
        // by a test finds the complete journal at once and later counts are not disturbed by the
        // first read.
        QVERIFY(station->RunUntil([&] {
            return station->engine.Snapshot(5).IsControllerReady() &&
                   station->engine.Snapshot(6).IsControllerReady() &&
                   station->engine.GetJournalReadingProgress() < 0 && EventCount(5) == 7;
        }));
    }
    // The window goes first, because it shows data of the station's Engine and must not outlive
    // it.
    void cleanup() {
        host.reset();
        station.reset();
    }

    void eventRowsNewestFirstWithTheirClasses() {
        auto* content = Open<JournalViewContentWindow>(5);
        const ReportListModel& model = Model(content);
        // Six rows from seven records: the unknown kind 0x8000 gives none. For a sensor answer,
        // parameter 0 reads as "does not answer" and 1 as "answer received"; for the relay, 0
        // reads as faulty.
        QCOMPARE(Column(model, 1),
                 QStringList({"Реле 003 'Fan' неисправно", "Получен ответ от датчика 01 'CO-1'",
                              "Датчик 01 'CO-1' не отвечает", "Измерения запущены",
                              "Питание контроллера включено", "Питание контроллера отключено"}));
        QCOMPARE(Column(model, 0).first(), kStart);
        QCOMPARE(Column(model, 0).last(), kPowerOff);
        // The top two bits of itemData hold the row's class: alarm, recovery or, with both clear,
        // a plain row. The colours checked next go with that class.
        QCOMPARE(model.Row(0).itemData & 0xC0000000u, kJournalItemAlarm);
        QCOMPARE(model.Row(1).itemData & 0xC0000000u, kJournalItemRecovery);
        QCOMPARE(model.Row(3).itemData & 0xC0000000u, 0u);
        QCOMPARE(Colour(model, 0, Qt::BackgroundRole), QColor(255, 230, 230));
        QCOMPARE(Colour(model, 0, Qt::ForegroundRole), QColor(164, 0, 0));
        QCOMPARE(Colour(model, 1, Qt::BackgroundRole), QColor(230, 255, 230));
        QCOMPARE(Colour(model, 1, Qt::ForegroundRole), QColor(0, 128, 0));
        // A plain row gives no brush at all, so the view paints it with its own colours.
        QVERIFY(!model.data(model.index(3, 1), Qt::BackgroundRole).isValid());
        // Record numbers in the low 24 bits, descending.
        QVERIFY((model.Row(0).itemData & kJournalItemNumberMask) >
                (model.Row(1).itemData & kJournalItemNumberMask));
        QVERIFY(content->SaveButton()->isEnabled());
    }

    // The filter is the index in the combo. The groups used here are 1 faults, 2 power, 5 network
    // and 6 measurements. The recovery of a sensor belongs to the faults, and the network group is
    // empty because the plant logs no such event.
    void theFiltersPickTheirGroups_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("неисправности")
            << 1
            << QStringList{"Реле 003 'Fan' неисправно", "Получен ответ от датчика 01 'CO-1'",
                           "Датчик 01 'CO-1' не отвечает"};
        QTest::newRow("питание") << 2
                                 << QStringList{"Питание контроллера включено",
                                                "Питание контроллера отключено"};
        QTest::newRow("измерения") << 6 << QStringList{"Измерения запущены"};
        QTest::newRow("сеть") << 5 << QStringList{};
    }
    void theFiltersPickTheirGroups() {
        QFETCH(int, filter);
        QFETCH(QStringList, texts);
        auto* content = Open<JournalViewContentWindow>(5);
        QCOMPARE(content->FilterCombo()->count(), 7);
        content->FilterCombo()->setCurrentIndex(filter);
        QCOMPARE(Column(Model(content), 1), texts);
        if (filter == 2) {  // the power-off row shows when the power went off
            QCOMPARE(Column(Model(content), 0), QStringList({kStart, kPowerOff}));
        }
    }

    void switchingTheOrderRebuilds() {
        auto* content = Open<JournalViewContentWindow>(5);
        // Index 1 is oldest first and index 0 newest first. The same six rows must come out with
        // their ends swapped.
        content->OrderCombo()->setCurrentIndex(1);
        const QStringList texts = Column(Model(content), 1);
        QCOMPARE(texts.first(), QStringLiteral("Питание контроллера отключено"));
        QCOMPARE(texts.last(), QStringLiteral("Реле 003 'Fan' неисправно"));
        QCOMPARE(texts.size(), 6);
    }

    void newRecordsJoinOnTheTimerAtTheEndTheOrderPuts() {
        auto* content = Open<JournalViewContentWindow>(5);
        // The spies tell an insertion into the shown list from a full rebuild, which would arrive
        // as a model reset.
        QSignalSpy inserted(&content->List()->Model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&content->List()->Model(), &QAbstractItemModel::modelReset);
        AddEvent(kJournalRelayFault, 3, 1);
        // The notification only marks the window as having news; the row count checked next is
        // still the old one.
        QVERIFY(content->HasNewRecords());
        QCOMPARE(Model(content).rowCount(), 6);  // not before the timer
        content->OnTimer();
        QVERIFY(!content->HasNewRecords());
        QCOMPARE(Column(Model(content), 1).first(), QStringLiteral("Реле 003 'Fan' исправно"));
        QCOMPARE(inserted.count(), 1);
        // Argument 1 of rowsInserted is the first new row: newest first puts the record at row 0.
        QCOMPARE(inserted[0][1].toInt(), 0);
        // A reset would cost the view its selection, so one new record must not cause it.
        QCOMPARE(reset.count(), 0);

        // Changing the order rebuilds the list, so the spies are not consulted from here on.
        content->OrderCombo()->setCurrentIndex(1);
        AddEvent(kJournalMeasurement, 0, 0);
        content->OnTimer();
        QCOMPARE(Column(Model(content), 1).last(), QStringLiteral("Измерения остановлены"));
        // Six rows at the start and two events added, one under each order.
        QCOMPARE(Model(content).rowCount(), 8);
    }

    void anUnchangedJournalCostsNoListWork() {
        auto* content = Open<JournalViewContentWindow>(5);
        QSignalSpy inserted(&content->List()->Model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&content->List()->Model(), &QAbstractItemModel::modelReset);
        // Announces news for controller 5 although nothing was logged. The last argument is the
        // controller's address.
        PostWindowMessage(content->Handle(), NOTIFY_EVENT_JOURNAL, 0, 5);
        test::PlantStation::Deliver();
        QVERIFY(content->HasNewRecords());
        // The flag is set, so the window does look at the journal, but it must find nothing to
        // insert and no cause to rebuild.
        content->OnTimer();
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(reset.count(), 0);
    }

    void aLinkChangeResetsTheCombosAndRebuilds() {
        auto* content = Open<JournalViewContentWindow>(5);
        content->FilterCombo()->setCurrentIndex(2);
        content->OrderCombo()->setCurrentIndex(1);
        PostWindowMessage(content->Handle(), NOTIFY_CONTROLLER_STATE, 1, 6);  // another one
        test::PlantStation::Deliver();
        // Still the two power rows: a message about controller 6 leaves a window on controller 5
        // with its filter and order.
        QCOMPARE(Model(content).rowCount(), 2);
        PostWindowMessage(content->Handle(), NOTIFY_CONTROLLER_STATE, 1, 5);
        test::PlantStation::Deliver();
        // The message for its own controller puts both combos back to index 0, so all six rows
        // return, newest first.
        QCOMPARE(content->FilterCombo()->currentIndex(), 0);
        QCOMPARE(content->OrderCombo()->currentIndex(), 0);
        QCOMPARE(Model(content).rowCount(), 6);
        QCOMPARE(Column(Model(content), 1).first(), QStringLiteral("Реле 003 'Fan' неисправно"));
        // Another controller: its journal.
        content->SwitchController(6);
        // No events were logged on controller 6 by init, so its newest record is the start of the
        // measurements.
        QCOMPARE(Column(Model(content), 1).first(), QStringLiteral("Измерения запущены"));
    }

    void theLayoutFollowsTheFormulas() {
        auto* content = Open<JournalViewContentWindow>(5);
        // 1200 wide: the content column follows the window (12 pixels each side).
        QCOMPARE(content->List()->geometry(), QRect(12, 48, 1176, 610));
        // The combos sit in one row, 145 pixels from one left edge to the next, with the filter
        // rightmost.
        QCOMPARE(content->FilterCombo()->geometry().topLeft(), QPoint(1053, 22));
        QCOMPARE(content->OrderCombo()->geometry().topLeft(), QPoint(1053 - 145, 22));
        // Opening another window deletes the one before, so content must not be touched after
        // this.
        auto* th = Open<ThJournalViewContentWindow>(5);
        QCOMPARE(th->FilterCombo(), nullptr);
        // Without a filter the order combo takes the rightmost place, the one the filter has in
        // the event journal.
        QCOMPARE(th->OrderCombo()->geometry().topLeft(), QPoint(1053, 22));
        // The measurement journal may grow to 4000 px.
        auto* me = Open<MeJournalViewContentWindow>(5);
        me->resize(3000, 700);
        // 3000 - 2 * 12 = 2976, so the list still follows the window at this width.
        QCOMPARE(me->List()->geometry(), QRect(12, 48, 2976, 610));
        me->OnTimer();
        // Controller 5 has 64 sensors and shows 14 pairs; the time column is compared after
        // OnTimer has run on the resized list.
        QCOMPARE(me->List()->columnWidth(0), MeJournalWidths(me->List()->ClientWidth(), 14).time);
    }

    void theEventExportFollowsTheFilterAndOrder() {
        test::ScopedRecordingPrompts prompts;
        const auto path = station->dir / "j.csv";
        // One answer for each of the two saves. Both name the same file, so the second export has
        // to replace the first and not add to it.
        prompts.prompts.saveFileAnswers = {QString::fromStdString(path.string()),
                                           QString::fromStdString(path.string())};
        auto* content = Open<JournalViewContentWindow>(5);
        content->FilterCombo()->setCurrentIndex(1);
        QTest::mouseClick(content->SaveButton(), Qt::LeftButton);
        // The suggested name carries the address padded to three digits.
        QCOMPARE(prompts.prompts.saveFileQuestions.at(0).start, QStringLiteral("journal-005.csv"));
        QCOMPARE(test::ReadFile(path),
                 CsvBytes({"Время;Событие", "2025-12-06 05:46:40;Реле 003 'Fan' неисправно",
                           "2025-12-06 05:46:40;Получен ответ от датчика 01 'CO-1'",
                           "2025-12-06 05:46:40;Датчик 01 'CO-1' не отвечает"}));
        // Power rows, oldest first: the file must start with the power-off record, just as the
        // list does.
        content->FilterCombo()->setCurrentIndex(2);
        content->OrderCombo()->setCurrentIndex(1);
        QTest::mouseClick(content->SaveButton(), Qt::LeftButton);
        QCOMPARE(test::ReadFile(path),
                 CsvBytes({"Время;Событие", "2025-12-06 05:36:40;Питание контроллера отключено",
                           "2025-12-06 05:46:40;Питание контроллера включено"}));
    }

    void thresholdRowsComeOnlyFromThresholdRecords() {
        test::ScopedRecordingPrompts prompts;
        const auto path = station->dir / "t.csv";
        prompts.prompts.saveFileAnswers = {QString::fromStdString(path.string()),
                                           QString::fromStdString(path.string())};
        auto* content = Open<ThJournalViewContentWindow>(5);
        const ReportListModel& model = Model(content);
        // The power-on record put in the threshold journal gives no row.
        QCOMPARE(Column(model, 1),
                 QStringList({"На датчике 02 'Hot' превышен порог 1, значение 50.00 "}));
        QCOMPARE(Colour(model, 0, Qt::BackgroundRole), QColor(255, 230, 230));
        // Going over a threshold counts as an alarm, with the same bit and background as in the
        // event journal.
        QCOMPARE(model.Row(0).itemData & kJournalItemAlarm, kJournalItemAlarm);
        QTest::mouseClick(content->SaveButton(), Qt::LeftButton);
        QCOMPARE(prompts.prompts.saveFileQuestions.at(0).start, QStringLiteral("tjournal-005.csv"));
        QCOMPARE(test::ReadFile(path),
                 CsvBytes({"Время;Событие",
                           "2025-12-06 05:46:40;На датчике 02 'Hot' превышен порог 1, значение "
                           "50.00 "}));
        // No threshold records: the header alone.
        content->SwitchController(6);
        // The model reference taken before the switch is still good: the list refills its model
        // and does not replace it.
        QCOMPARE(model.rowCount(), 0);
        // Saving must work with an empty list too; this uses up the second prepared answer.
        QTest::mouseClick(content->SaveButton(), Qt::LeftButton);
        QCOMPARE(test::ReadFile(path), CsvBytes({"Время;Событие"}));
    }

    void measurementRowsPairsAndExport() {
        QVERIFY(station->RunUntil([&] {
            std::vector<ControllerMeJournalRecord> records;
            std::vector<uint32_t> numbers;
            station->engine.GetMeasurementJournal(5, records, numbers);
            // Controller 6 is asked only once 5 has records. The comma expression refills the same
            // vectors with its journal before testing them again.
            return !records.empty() &&
                   (station->engine.GetMeasurementJournal(6, records, numbers), !records.empty());
        }));
        test::ScopedRecordingPrompts prompts;
        const auto path = station->dir / "me.csv";
        prompts.prompts.saveFileAnswers = {QString::fromStdString(path.string()),
                                           QString::fromStdString(path.string())};
        auto* content = Open<MeJournalViewContentWindow>(5);
        const ReportListModel& model = Model(content);
        // One time column and 14 pairs of sensor and reading: 1 + 2 * 14 = 29.
        QCOMPARE(model.columnCount(), 29);
        QVERIFY(model.rowCount() >= 1);
        const ReportRow& row = model.Row(0);
        // Cells 1 to 6 are the first three pairs. The plant gives controller 5 two sensors, so the
        // third pair is blank, as is the very last cell.
        QCOMPARE(row.cells.mid(1, 6),
                 QStringList({"01 'CO-1'", "5.000 ", "02 'Hot'", "50.00 ", QString(), QString()}));
        QCOMPARE(row.cells.at(28), QString());
        // One journal period of 60 seconds after the plant's start at 05:46:40.
        QCOMPARE(Column(model, 0).first(), QStringLiteral("2025-12-06 05:47:40"));

        content->SwitchController(6);
        // The 8-sensor controller has eight pairs, 1 + 2 * 8 = 17, so a switch changes the columns
        // as well as the rows.
        QCOMPARE(model.columnCount(), 17);
        QTest::mouseClick(content->SaveButton(), Qt::LeftButton);
        QCOMPARE(prompts.prompts.saveFileQuestions.at(0).start,
                 QStringLiteral("mejournal-006.csv"));
        // Newest first, a minute apart, eight pairs of which only sensor 01 has readings.
        std::vector<ControllerMeJournalRecord> records;
        std::vector<uint32_t> numbers;
        station->engine.GetMeasurementJournal(6, records, numbers);
        std::vector<std::string> lines{
            "Время;Датчик;Показания;Датчик;Показания;Датчик;Показания;Датчик;Показания;"
            "Датчик;Показания;Датчик;Показания;Датчик;Показания;Датчик;Показания"};
        // Counts down because the file is newest first; testing k before the decrement keeps the
        // unsigned index from wrapping at 0. The oldest record, k = 0, is stamped 60 seconds after
        // the start, 05:47:40.
        for (size_t k = records.size(); k-- > 0;) {
            // The file has a decimal comma where the list shows a point, and the seven pairs
            // without readings keep their separators, so each line has as many fields as the
            // header.
            lines.push_back(FormatTime(1765000000 + 60 * int64_t(k + 1), kCsvTimePattern) +
                            ";01 'A';5,000 ;;;;;;;;;;;;;;");
        }
        QCOMPARE(test::ReadFile(path), CsvBytes(lines));
    }

    // At the station's size fourteen pairs would get 31 pixels each: the columns grow to show
    // their headers and values whole and the list scrolls sideways; with room to spare the
    // computed widths stand and fill the list.
    void measurementColumnsShowTheirValuesWhole_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("1200") << 1200 << true;
        QTest::newRow("4000") << 4000 << false;
    }
    void measurementColumnsShowTheirValuesWhole() {
        QFETCH(int, width);
        QFETCH(bool, scrolls);
        QVERIFY(station->RunUntil([&] {
            std::vector<ControllerMeJournalRecord> records;
            std::vector<uint32_t> numbers;
            station->engine.GetMeasurementJournal(5, records, numbers);
            return !records.empty();
        }));
        auto* me = Open<MeJournalViewContentWindow>(5);
        me->resize(width, 700);
        me->OnTimer();
        // Lets pending resize and layout events run, so that the scroll bar's range belongs to the
        // new width.
        QCoreApplication::processEvents();
        ReportListView* list = me->List();
        const ReportListModel& model = list->Model();
        QCOMPARE(model.columnCount(), 29);
        QVERIFY(model.rowCount() >= 1);

        const int client = list->ClientWidth();
        // The pairs share what the time column leaves.
        const MeJournalColumnWidths least = MeJournalWidths(client, 14, list->columnWidth(0));
        const QFontMetrics metrics = list->fontMetrics();
        int total = 0;
        for (int column = 0; column < model.columnCount(); ++column) {
            const int shown = list->columnWidth(column);
            total += shown;
            if (column > 0) {
                // After the time column, odd columns are labels and even ones values. The computed
                // width is a lower limit: a column may grow beyond it to fit its text but not
                // shrink below it.
                QVERIFY(shown >= (column % 2 == 1 ? least.label : least.value));
            }
            QVERIFY2(
                list->horizontalHeader()->sectionSizeHint(column) <= shown,
                qPrintable(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()));
            for (const QString& text : Column(model, column)) {
                // Strictly less, so that a text leaves at least one pixel of its column free.
                QVERIFY2(metrics.horizontalAdvance(text) < shown, qPrintable(text));
            }
            // Hovering over a cell in sight finds nothing cut.
            const QRect cell = list->visualRect(model.index(0, column));
            // When the list scrolls sideways some columns lie outside the viewport, and a position
            // there cannot be hovered over.
            if (list->viewport()->rect().contains(cell.center())) {
                QCOMPARE(list->HiddenTextAt(cell.center()), QString());
            }
        }
        QVERIFY(list->columnWidth(1) > 31 && list->columnWidth(2) > 31);
        if (scrolls) {
            QVERIFY(total > client);
            QVERIFY(list->horizontalScrollBar()->maximum() > 0);
        } else {
            // With room to spare nothing is widened, so the columns add up to the client width
            // exactly, with no gap and no scrolling.
            QCOMPARE(total, client);
            QCOMPARE(list->columnWidth(1), least.label);
            QCOMPARE(list->columnWidth(2), least.value);
            QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
        }
    }

    void measurementColumnWidths_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("pairs");
        QTest::addColumn<int>("time");
        QTest::addColumn<int>("label");
        QTest::addColumn<int>("value");
        // In all three rows time + pairs * (label + value) equals the width. Here (1000 - 120) /
        // 28 rounds down to 31, and the 12 pixels left over go to the time column: 120 + 12 = 132.
        QTest::newRow("1000 / 14") << 1000 << 14 << 132 << 31 << 31;
        // An even share would be (3000 - 120) / 16 = 180, but the label stops at 80 and the value
        // takes the rest of its pair: 2880 / 8 - 80 = 280.
        QTest::newRow("3000 / 8") << 3000 << 8 << 120 << 80 << 280;
        // The boundary: (1400 - 120) / 16 = 80, where label and value are still equal.
        QTest::newRow("a = 80 exactly") << 1400 << 8 << 120 << 80 << 80;
    }
    void measurementColumnWidths() {
        QFETCH(int, width);
        QFETCH(int, pairs);
        QFETCH(int, time);
        QFETCH(int, label);
        QFETCH(int, value);
        const MeJournalColumnWidths widths = MeJournalWidths(width, pairs);
        QCOMPARE(widths.time, time);
        QCOMPARE(widths.label, label);
        QCOMPARE(widths.value, value);
    }

    // Records newer and older than those shown, in both orders.
    void theMergeAddsOnlyWhatIsMissing_data() {
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("newest first")
            << int(JournalListWindow::kNewestFirst) << Texts({9, 8, 7, 6, 5, 4, 3});
        QTest::newRow("oldest first")
            << int(JournalListWindow::kOldestFirst) << Texts({3, 4, 5, 6, 7, 8, 9});
    }
    void theMergeAddsOnlyWhatIsMissing() {
        QFETCH(int, order);
        QFETCH(QStringList, rows);
        NumberList list;
        list.SetOrder(order);
        list.numbers = Range(5, 7);
        // Fills the list before the spies exist, so this first build is not counted.
        list.RebuildRows();
        QSignalSpy inserted(&list.Model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&list.Model(), &QAbstractItemModel::modelReset);
        list.numbers = Range(3, 9);  // older ones still read, newer ones arrived
        list.Refresh();
        QCOMPARE(Column(list.Model(), 0), rows);
        // Two insertions, one for each block: 3 and 4 at one end, 8 and 9 at the other. The rows 5
        // to 7 are not touched.
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(reset.count(), 0);
        // Same count and ends: nothing.
        list.Refresh();
        QCOMPARE(inserted.count(), 2);
        // The ring moved on: 3 and 4 left it, 10 and 11 came; shown rows stay.
        list.numbers = Range(5, 11);
        list.Refresh();
        // The list now runs from 3 to 11: 3 and 4 remain on show although Fetch no longer returns
        // them.
        QCOMPARE(list.Model().rowCount(), 9);
        QCOMPARE(reset.count(), 0);
        // The header and the seven numbers 5 to 11. The export goes by what was fetched, so 3 and
        // 4 are missing from it while still on show.
        QCOMPARE(list.ExportLines().size(), size_t(8));
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::JournalViewsTest)
#include "journal_views_test.moc"
