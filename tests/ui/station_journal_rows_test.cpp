// The station journal's cells, row marks and export lines: local time, controller, the event's
// name, bytes of any kind from the database, the acknowledgement.
#include "ui/station_journal/station_journal_rows.h"

#include <QTest>
#include <cstdlib>
#include <ctime>

#include "platform/cp1251.h"
#include "ui/station_journal/station_journal_cells.h"

namespace tavrin {
namespace {

// 14.11.2023 22:13:20 UTC, shown in the test's zone (UTC+3).
constexpr int64_t kT0 = 1700000000;

// Gives the entries a common id and time, so expected rows differ just in what a test sets. The
// user stays empty and the entry unacknowledged unless the caller changes that.
HistoryEntry Entry(HistoryEvent event, uint8_t address, std::string title, std::string text) {
    HistoryEntry entry;
    entry.id = 7;
    entry.time = kT0;
    entry.event = event;
    entry.address = address;
    entry.title = std::move(title);
    entry.text = std::move(text);
    return entry;
}

}  // namespace

// Feeds hand-made entries to the functions that build rows, colours, event names and export lines,
// with neither window nor database. The expected times hold only in the zone that initTestCase
// sets.
class StationJournalRowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A zone without daylight saving that every C library knows without a zone database.
        qputenv("TZ", "MSK-3");
        // POSIX offsets count westward, so MSK-3 means UTC+3. tzset makes the C library take up
        // the changed variable; 22:13:20 UTC then shows as 01:13:20 on the next day.
        tzset();
    }

    void rowsShowEachEntryAsTheOperatorReadsIt() {
        HistoryEntry appeared = Entry(HistoryEvent::kAlarmAppeared, 5, "Котельная",
                                      "Контроллер 'Котельная', на датчике 05 превышен порог 1");
        HistoryEntry went = Entry(HistoryEvent::kAlarmWent, 5, "Котельная", "порог 1");
        went.acknowledged = true;
        went.acknowledgedBy = "dispatcher";
        // 75 seconds after the entry's own time: 01:13:20 becomes 01:14:35 in the acknowledgement
        // cell.
        went.acknowledgedTime = kT0 + 75;
        // Acknowledged but with no name: the cell then holds the time alone, without the leading
        // comma.
        HistoryEntry ackedByNobody = went;
        ackedByNobody.acknowledgedBy.clear();
        HistoryEntry operation =
            Entry(HistoryEvent::kOperationStarted, 7, "", "Калибровка нуля датчика 03; газ 0");
        operation.user = "ivanov";
        // Address 0 marks an entry of the station itself, for which the controller cell is empty
        // rather than "0".
        HistoryEntry station = Entry(HistoryEvent::kStationStarted, 0, "", "оператор");
        HistoryEntry acknowledgement =
            Entry(HistoryEvent::kAlarmsAcknowledged, 0, "", "Подтверждено тревог: 2");
        // The lengths are given because a plain literal would end at the zero byte. Bytes that are
        // not UTF-8 each become U+FFFD; carriage return, line feed, zero, U+2028 and U+0085 each
        // become one space, so the text stays on one line.
        HistoryEntry bytes = Entry(HistoryEvent::kOperationEnded, 9, std::string("\xCF\xE0", 2),
                                   std::string("a\r\nb\0c\xFF\xE2\x80\xA8\xC2\x85", 12));
        bytes.user = "\xEE";
        // A value without a name of its own is shown by its number, here "Событие 99", instead of
        // being dropped.
        HistoryEntry unknown = Entry(static_cast<HistoryEvent>(99), 1, "X", "");
        HistoryEntry badTime = station;
        // Too large to be turned into a calendar date: the time cell stays empty and the other
        // cells are filled as usual.
        badTime.time = std::numeric_limits<int64_t>::max();

        struct Case {
            const char* name;
            HistoryEntry entry;
            QStringList cells;
            // Whether the row carries the unacknowledged flag, and with it white text on red.
            bool marked;
        };
        const QString time = QStringLiteral("15.11.2023 01:13:20");
        const Case cases[] = {
            {"alarm appeared",
             appeared,
             {time, "5 'Котельная'", "Тревога",
              "Контроллер 'Котельная', на датчике 05 превышен порог 1", "", "не подтверждено"},
             true},
            {"alarm went, acknowledged",
             went,
             {time, "5 'Котельная'", "Тревога снята", "порог 1", "",
              "dispatcher, 15.11.2023 01:14:35"},
             false},
            {"acknowledged without a name",
             ackedByNobody,
             {time, "5 'Котельная'", "Тревога снята", "порог 1", "", "15.11.2023 01:14:35"},
             false},
            {"operation, no title",
             operation,
             {time, "7", "Операция", "Калибровка нуля датчика 03; газ 0", "ivanov", ""},
             false},
            {"the station's own",
             station,
             {time, "", "Станция запущена", "оператор", "", ""},
             false},
            {"an acknowledgement is not an alarm",
             acknowledgement,
             {time, "", "Подтверждение", "Подтверждено тревог: 2", "", ""},
             false},
            {"any bytes",
             bytes,
             {time, "9 '\uFFFD\uFFFD'", "Итог операции", "a  b c\uFFFD  ", "\uFFFD", ""},
             false},
            {"an event of a later version",
             unknown,
             {time, "1 'X'", "Событие 99", "", "", ""},
             false},
            {"a time out of range",
             badTime,
             {"", "", "Станция запущена", "оператор", "", ""},
             false},
        };
        for (const Case& c : cases) {
            const ReportRow row = MakeStationJournalRow(c.entry);
            QCOMPARE(row.cells, c.cells);
            QCOMPARE(bool(row.itemData & kStationJournalUnacknowledged), c.marked);
            // Colours are taken from the finished row, not from the entry, so the flag in itemData
            // has to be set by then. Unmarked rows must have no background of their own; the text
            // colour is read for marked rows alone, where it has a value.
            const ReportCellColours colours = StationJournalRowColours(row, kJournalTextColumn);
            QCOMPARE(colours.background.has_value(), c.marked);
            if (c.marked) {
                QCOMPARE(*colours.background, QColor(255, 0, 0));
                QCOMPARE(*colours.text, QColor(255, 255, 255));
            }
        }
    }

    // A new event needs its line here; without one, nothing in this table would notice it falling
    // back to the numbered form.
    void everyEventHasItsName() {
        const std::pair<HistoryEvent, const char*> names[] = {
            {HistoryEvent::kAlarmAppeared, "Тревога"},
            {HistoryEvent::kAlarmWent, "Тревога снята"},
            {HistoryEvent::kBeepSilenced, "Звук отключен"},
            {HistoryEvent::kAlarmsAcknowledged, "Подтверждение"},
            {HistoryEvent::kOperationStarted, "Операция"},
            {HistoryEvent::kOperationEnded, "Итог операции"},
            {HistoryEvent::kMeasurementStopped, "Измерения остановлены"},
            {HistoryEvent::kMeasurementStarted, "Измерения запущены"},
            {HistoryEvent::kStationStarted, "Станция запущена"},
            {HistoryEvent::kStationEnded, "Станция остановлена"},
            {HistoryEvent::kSettingsChanged, "Изменены настройки"},
            {HistoryEvent::kJournalReplaced, "Журнал начат заново"},
            {HistoryEvent::kEntriesLost, "Записи потеряны"},
            {HistoryEvent::kRecordingInterrupted, "Запись прервана"},
        };
        for (const auto& [event, name] : names) {
            QCOMPARE(QString::fromStdString(HistoryEventName(event)), QString::fromUtf8(name));
        }
    }

    // A semicolon separates the columns, so one inside a field becomes a comma: "Насосная;2" is
    // written "Насосная,2". Carriage return and line feed become two spaces. Five separators make
    // six columns, and the empty acknowledgement leaves the line ending in a semicolon.
    void exportLinesKeepTheirColumnsWhateverTheText() {
        HistoryEntry operation =
            Entry(HistoryEvent::kOperationStarted, 7, "Насосная;2", "Калибровка; газ\r\n0\xFF");
        operation.user = "ivanov";
        const std::string line = StationJournalExportLine(operation);
        QCOMPARE(QString::fromStdString(line),
                 QStringLiteral("15.11.2023 01:13:20;7 'Насосная,2';Операция;Калибровка, газ  "
                                "0\uFFFD;ivanov;"));
        QCOMPARE(QString::fromStdString(StationJournalExportHeader()),
                 QStringLiteral("Время;Контроллер;Событие;Описание;Пользователь;Подтверждение"));
        // The file's bytes: Windows-1251, where the replacement character has no form.
        QCOMPARE(QByteArray::fromStdString(Utf8ToCp1251(line)).right(10), QByteArray("0?;ivanov;"));
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::StationJournalRowsTest)
#include "station_journal_rows_test.moc"
