// The report list the station's tables share: rebuild, merge, update in place, colours,
// the deferred fit of the last column and the CSV export.
#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include "support/recording_prompts.h"
#include "support/temp_dir.h"
#include "support/when_modal.h"
#include "ui/report/report_export.h"
#include "ui/report/report_list_view.h"

namespace tavrin {
namespace {

// Cell texts are taken as UTF-8, so Cyrillic literals come through whole. Item data defaults to 0,
// which lets tests that don't look at it leave it out.
ReportRow MakeRow(std::initializer_list<const char*> cells, uint32_t itemData = 0) {
    ReportRow row;
    for (const char* cell : cells) {
        row.cells << QString::fromUtf8(cell);
    }
    row.itemData = itemData;
    return row;
}

// The widths before the last column add up to 40 + 100 = 140, the figure the tests hand to
// SetColumns() beside this list. The last 50 is left out of that sum, because that column takes
// whatever room remains.
std::vector<ReportColumn> ThreeColumns() {
    return {{QStringLiteral("ID"), 40},
            {QStringLiteral("Название"), 100},
            {QStringLiteral("Состояние"), 50}};
}

// Reads through data() with the display role, as a view would, rather than from the stored rows.
// The result keeps row order, so one comparison checks both content and position.
QStringList FirstCells(const ReportListModel& model) {
    QStringList cells;
    for (int row = 0; row < model.rowCount(); ++row) {
        cells << model.data(model.index(row, 0), Qt::DisplayRole).toString();
    }
    return cells;
}

}  // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name. The class has no fields: every test builds its own list, folder and
// prompts, so their order doesn't matter.
class ReportListTest : public QObject {
    Q_OBJECT

private slots:
    void anUpdateInPlaceReportsOnlyTheChangedCells() {
        ReportListView list(nullptr);
        list.SetColumns(ThreeColumns(), 140);
        list.Rebuild({MakeRow({"01", "CO", "норма"}, 1), MakeRow({"02", "H2S", "норма"}, 2)});
        // The spies are attached after Rebuild(), so what the first fill emits is not counted.
        // They are not cleared between the updates below, so the counts add up: 0, then 1, then 2.
        QSignalSpy changed(&list.Model(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&list.Model(), &QAbstractItemModel::modelReset);

        // Same texts: nothing reported.
        QVERIFY(!list.Model().Update(0, MakeRow({"01", "CO", "норма"}, 1)));
        QCOMPARE(changed.count(), 0);
        // One text: exactly that cell.
        QVERIFY(list.Model().Update(1, MakeRow({"02", "H2S", "порог 1"}, 2)));
        QCOMPARE(changed.count(), 1);
        // The two signal arguments are the top left and bottom right of the changed area. Both
        // being (1, 2) means one cell, the third text of the second row.
        QCOMPARE(changed[0][0].toModelIndex(), list.Model().index(1, 2));
        QCOMPARE(changed[0][1].toModelIndex(), list.Model().index(1, 2));
        // A new item data may recolour every cell: the whole row, once.
        QVERIFY(list.Model().Update(0, MakeRow({"01", "CO", "норма"}, 0x801)));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed[1][0].toModelIndex(), list.Model().index(0, 0));
        QCOMPARE(changed[1][1].toModelIndex(), list.Model().index(0, 2));
        // A model reset would make the view drop its current state, which updating in place is
        // there to avoid. None may come from any of the three updates.
        QCOMPARE(reset.count(), 0);
        QCOMPARE(list.Model().Row(1).cells.at(2), QStringLiteral("порог 1"));
        // The item data belongs to the row, so it can be asked for at any column; here column 1
        // gives the new 0x801.
        QCOMPARE(
            list.Model().data(list.Model().index(0, 1), ReportListModel::kItemDataRole).toUInt(),
            0x801u);
    }

    // The position is the row before which the new ones go, and the row count as position appends.
    // From b, c the first call gives a, b, c, and the second, at 3, gives a to e.
    void rowsAreInsertedWhereTheyBelong() {
        ReportListView list(nullptr);
        list.SetColumns(ThreeColumns(), 140);
        list.Rebuild({MakeRow({"b"}), MakeRow({"c"})});
        list.Insert(0, {MakeRow({"a"})});
        list.Insert(list.Model().RowCount(), {MakeRow({"d"}), MakeRow({"e"})});
        // An empty insertion is allowed and must leave the rows alone. Qt expects an announced
        // insertion to span at least one row, so this case can't be passed on as an ordinary
        // range.
        list.Insert(0, {});
        QCOMPARE(FirstCells(list.Model()), QStringList({"a", "b", "c", "d", "e"}));
        // A short row gives empty cells, not a fault.
        QCOMPARE(list.Model().data(list.Model().index(0, 2), Qt::DisplayRole).toString(),
                 QString());
    }

    void theColourRuleColoursEachCell() {
        ReportListView list(nullptr);
        list.SetColumns(ThreeColumns(), 140);
        // The rule sees the whole row and the column, and may leave either colour unset. Row data
        // 1 gives a red background in every column; column 2 gets grey text whatever the data is.
        list.SetColourRule([](const ReportRow& row, int column) {
            ReportCellColours colours;
            if (row.itemData & 1) {
                colours.background = QColor(255, 0, 0);
            }
            if (column == 2) {
                colours.text = QColor(128, 128, 128);
            }
            return colours;
        });
        list.Rebuild({MakeRow({"01", "a", "b"}, 1), MakeRow({"02", "c", "d"}, 0)});
        const ReportListModel& model = list.Model();
        // An invalid variant would convert to a default brush, whose colour is black. This helper
        // therefore suits cells that have a colour, and the missing ones are checked with
        // isValid() instead.
        auto brush = [&](int row, int column, int role) {
            return model.data(model.index(row, column), role).value<QBrush>().color();
        };
        QCOMPARE(brush(0, 0, Qt::BackgroundRole), QColor(255, 0, 0));
        // With no colour from the rule, data() has to return an invalid variant so that the view
        // falls back to its palette. Row 1 has item data 0, hence no background.
        QVERIFY(!model.data(model.index(1, 0), Qt::BackgroundRole).isValid());
        QVERIFY(!model.data(model.index(0, 0), Qt::ForegroundRole).isValid());
        QCOMPARE(brush(1, 2, Qt::ForegroundRole), QColor(128, 128, 128));
        // Rows are shown, never selected or edited.
        QCOMPARE(model.flags(model.index(0, 0)), Qt::ItemFlags(Qt::ItemIsEnabled));
    }

    void theLastColumnIsFittedOnTheTimerAfterAResize() {
        QWidget window;
        ReportListView list(&window);
        list.SetColumns(ThreeColumns(), 140);
        list.setGeometry(0, 0, 400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Uses up whatever fit showing the window left pending. Without it the later true could
        // come from the first layout rather than from the resize under test.
        list.FitIfResized();
        // The expected width is worked out from ClientWidth(), not from the 400 set above, since a
        // frame or scroll bar may take part of that.
        QCOMPARE(list.columnWidth(2), list.ClientWidth() - 140);
        const int before = list.columnWidth(2);
        list.resize(600, 200);
        QCOMPARE(list.columnWidth(2), before);  // not fitted until the timer asks
        // True means a resize was pending and has been fitted. The second call below returns false
        // because the first one consumed it.
        QVERIFY(list.FitIfResized());
        QCOMPARE(list.columnWidth(2), list.ClientWidth() - 140);
        QVERIFY(!list.FitIfResized());
    }

    void extraWidthGoesToTheGrowingColumnsAndTheLast_data() {
        QTest::addColumn<int>("client");
        QTest::addColumn<int>("extra");
        QTest::addColumn<QList<int>>("widths");
        // ID 40, name 120 (grows), units 80, state: least 60, the rest.
        QTest::newRow("default size") << 400 << 0 << QList<int>{40, 120, 80, 160};
        // 280 - 240 leaves 40, below the least width of 60. The last column stays at 60 and the
        // columns together take 300, more than the client has.
        QTest::newRow("narrow: the last keeps its least")
            << 280 << 0 << QList<int>{40, 120, 80, 60};
        // The extra 300 is halved: 150 goes to the growing column, 120 + 150 = 270, and the last
        // gets 700 - 40 - 270 - 80 = 310.
        QTest::newRow("wider: shared") << 700 << 300 << QList<int>{40, 270, 80, 310};
        // Half of 1 rounds down to 0, so the name stays at 120 and the last column takes 401 - 240
        // = 161. No pixel is lost to the rounding.
        QTest::newRow("odd extra: the rest to the last")
            << 401 << 1 << QList<int>{40, 120, 80, 161};
        QTest::newRow("extra below zero is none") << 400 << -50 << QList<int>{40, 120, 80, 160};
    }
    void extraWidthGoesToTheGrowingColumnsAndTheLast() {
        QFETCH(int, client);
        QFETCH(int, extra);
        QFETCH(QList<int>, widths);
        const std::vector<ReportColumn> columns{
            {"ID", 40}, {"Название", 120, true}, {"Ед.", 80}, {"Состояние", 60}};
        // 240 is 40 + 120 + 80, the base widths of all columns but the last.
        const std::vector<int> fitted = FitReportColumns(columns, client, 240, extra);
        QCOMPARE(QList<int>(fitted.begin(), fitted.end()), widths);
        // No columns is valid input and gives no widths; code that reaches for the last column has
        // to check for this first. It is repeated for every data row's client and extra.
        QVERIFY(FitReportColumns({}, client, 0, extra).empty());
    }

    void aColumnTheOperatorWidenedKeepsItsWidthThroughRefreshes() {
        QWidget window;
        ReportListView list(&window);
        list.SetColumns({{"ID", 40}, {"Название", 120, true}, {"Состояние", 0}}, 160);
        list.setGeometry(0, 0, 600, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Half of the 100 goes to the growing column at the next fit: 120 + 50 = 170. The other
        // half stays with the last column.
        list.SetExtraWidth(100);
        list.FitIfResized();
        QCOMPARE(list.columnWidth(1), 170);
        list.setColumnWidth(1, 250);  // dragged by the operator
        // Even a refresh with no rows must not bring back the computed 170.
        list.Rebuild({});
        QCOMPARE(list.columnWidth(1), 250);
        // The last column is still ClientWidth() - 160 - 50, as if the name were 170 wide. It
        // doesn't shrink to make up for the dragging, so the columns now exceed the client by 250
        // - 170 = 80.
        QCOMPARE(list.columnWidth(2), list.ClientWidth() - 100 - 160 + 50);
    }

    void aCutCellShowsItsWholeTextOnHover() {
        QWidget window;
        ReportListView list(&window);
        list.SetColumns({{QStringLiteral("Время"), 40}, {QStringLiteral("Событие"), 300}}, 41);
        list.setGeometry(0, 0, 400, 200);
        list.Rebuild({MakeRow({"2026-12-15 21:47:50", "Питание контроллера включено"})});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The widths must be settled before the points below are taken, because visualRect()
        // depends on them.
        list.FitColumns();
        const QPoint time = list.visualRect(list.Model().index(0, 0)).center();
        const QPoint event = list.visualRect(list.Model().index(0, 1)).center();
        QCOMPARE(list.HiddenTextAt(time), QStringLiteral("2026-12-15 21:47:50"));
        QCOMPARE(list.HiddenTextAt(event), QString());          // shown whole
        QCOMPARE(list.HiddenTextAt(QPoint(10, 150)), QString());  // below the rows
        // At 250 the time fits, so there is nothing left to reveal. The point taken earlier still
        // falls in column 0, since the column grew to the right.
        list.setColumnWidth(0, 250);
        QCOMPARE(list.HiddenTextAt(time), QString());
    }

    void theExportWritesWindows1251RowsWithCrLf() {
        // While this object lives, the file and message questions are answered from its queues and
        // recorded. The test that needs the real file dialog leaves it out.
        test::ScopedRecordingPrompts prompts;
        test::TempDir dir;
        const QString path = QString::fromStdString((dir / "out").string());
        prompts.prompts.saveFileAnswers.push_back(path);
        int made = 0;
        const ExportResult result = ExportCsv(nullptr, ExportFileName("journal", 5), [&] {
            ++made;
            return std::vector<std::string>{"Время;Событие", "2026-01-02 03:04:05;Включение"};
        });
        QCOMPARE(int(result), int(ExportResult::Written));
        // Making the rows may be slow, so the callback has to run once per export, not once to
        // measure and again to write.
        QCOMPARE(made, 1);
        QCOMPARE(prompts.prompts.saveFileQuestions.at(0).start, QStringLiteral("journal-005.csv"));
        QVERIFY(prompts.prompts.saveFileQuestions.at(0).filter.contains("*.csv"));
        // The default extension is added to a name without one.
        const std::string bytes = test::ReadFile(dir / "out.csv");
        // The rows go in as UTF-8 and come out one byte per Cyrillic letter: the five letters of
        // the first word become C2 F0 E5 EC FF. The last row ends in CR LF as well.
        QCOMPARE(bytes,
                 std::string("\xC2\xF0\xE5\xEC\xFF;\xD1\xEE\xE1\xFB\xF2\xE8\xE5\r\n"
                             "2026-01-02 03:04:05;\xC2\xEA\xEB\xFE\xF7\xE5\xED\xE8\xE5\r\n"));
        QVERIFY(prompts.prompts.messages.empty());
    }

    // The file dialog adds ".csv" itself, so the file it checks before asking is the one that
    // gets written: it asks before replacing x.csv, and only "Yes" replaces it.
    void theFileDialogAsksBeforeReplacingTheSuffixedFile_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("content");
        QTest::newRow("no") << int(QMessageBox::No) << QStringLiteral("kept");
        QTest::newRow("yes") << int(QMessageBox::Yes) << QStringLiteral("a;b\r\n");
    }
    void theFileDialogAsksBeforeReplacingTheSuffixedFile() {
        QFETCH(int, answer);
        QFETCH(QString, content);
        test::TempDir dir;
        test::WriteFile(dir / "x.csv", "kept");
        QString suffix;
        QString question;
        bool accepted = false;
        // The action returns true when it is done and false to be called again. After "No" the
        // file dialog is still open, so it must be met a second time and rejected, or ExportCsv()
        // would not return.
        test::WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            if (accepted) {
                dialog->reject();  // still open after "No"
                return true;
            }
            suffix = dialog->defaultSuffix();
            dialog->selectFile(QString::fromStdString((dir / "x").string()));
            // Has to be set up before accept(): that call stays in the question's own event loop
            // until a button is clicked.
            test::WhenModal<QMessageBox>([&](QMessageBox* box) {
                question = box->text();
                box->button(QMessageBox::StandardButton(answer))->click();
                return true;
            });
            // Set ahead of accept(), which can process events, so that any further call of this
            // action takes the closing branch.
            accepted = true;
            // What the dialog's "Save" does (QFileDialog keeps its accept() protected).
            static_cast<QDialog*>(dialog)->accept();
            return false;
        });
        const ExportResult result = ExportCsv(nullptr, QStringLiteral("journal-005.csv"),
                                              [] { return std::vector<std::string>{"a;b"}; });
        QCOMPARE(suffix, QStringLiteral("csv"));
        QVERIFY2(question.contains(QStringLiteral("x.csv")), qPrintable(question));
        QCOMPARE(int(result),
                 int(answer == QMessageBox::Yes ? ExportResult::Written : ExportResult::Cancelled));
        QCOMPARE(QString::fromStdString(test::ReadFile(dir / "x.csv")), content);
    }

    // A desktop dialog that gives back a name without the suffix asked about another file:
    // the export asks itself before it replaces the suffixed one.
    void aNameWithoutSuffixIsNotReplacedUnasked() {
        test::ScopedRecordingPrompts prompts;
        test::TempDir dir;
        test::WriteFile(dir / "x.csv", "kept");
        const QString path = QString::fromStdString((dir / "x").string());
        // One path for each of the two exports below; the message answers are likewise used in
        // order, "No" for the first and "Yes" for the second.
        prompts.prompts.saveFileAnswers = {path, path};
        prompts.prompts.messageAnswers = {MessageResult::No, MessageResult::Yes};
        auto rows = [] { return std::vector<std::string>{"a;b"}; };

        QCOMPARE(int(ExportCsv(nullptr, QStringLiteral("x.csv"), rows)),
                 int(ExportResult::Cancelled));
        QCOMPARE(prompts.prompts.saveFileQuestions.at(0).defaultSuffix, QStringLiteral("csv"));
        QCOMPARE(prompts.prompts.messages.size(), size_t(1));
        QCOMPARE(prompts.prompts.messages[0].caption, QStringLiteral("Внимание!"));
        QVERIFY(prompts.prompts.messages[0].text.contains(QStringLiteral("x.csv")));
        QCOMPARE(int(prompts.prompts.messages[0].buttons), int(MessageButtons::YesNo));
        // The refusal must come before the file is opened for writing, since opening would already
        // have emptied it.
        QCOMPARE(test::ReadFile(dir / "x.csv"), std::string("kept"));

        QCOMPARE(int(ExportCsv(nullptr, QStringLiteral("x.csv"), rows)),
                 int(ExportResult::Written));
        QCOMPARE(test::ReadFile(dir / "x.csv"), std::string("a;b\r\n"));
    }

    void aCancelledOrImpossibleExportWritesNothing() {
        // No save answer is queued, and that counts as the operator cancelling the file dialog.
        test::ScopedRecordingPrompts prompts;
        int made = 0;
        auto rows = [&] {
            ++made;
            return std::vector<std::string>{"a;b"};
        };
        // Cancelled: no rows made, no message.
        QCOMPARE(int(ExportCsv(nullptr, QStringLiteral("x.csv"), rows)),
                 int(ExportResult::Cancelled));
        // The rows are made after a path is chosen, so a cancelled export costs nothing even for a
        // large journal.
        QCOMPARE(made, 0);
        QVERIFY(prompts.prompts.messages.empty());
        // A directory that does not exist: the error box.
        prompts.prompts.saveFileAnswers.push_back(QStringLiteral("/nonexistent-dir/x.csv"));
        QCOMPARE(int(ExportCsv(nullptr, QStringLiteral("x.csv"), rows)), int(ExportResult::Failed));
        // Still one message in total: the cancelled export before this one added none.
        QCOMPARE(prompts.prompts.messages.size(), size_t(1));
        QCOMPARE(prompts.prompts.messages[0].caption, QStringLiteral("Ошибка!"));
        QCOMPARE(prompts.prompts.messages[0].text,
                 QStringLiteral("Не удалось создать файл по указанному пути!"));
        QCOMPARE(int(prompts.prompts.messages[0].icon), int(MessageIcon::Error));
    }

    // Making the rows can take long (a large journal): stopped midway, it gives none.
    void rowsAbandonedWhileMadeWriteNothing() {
        test::ScopedRecordingPrompts prompts;
        test::TempDir dir;
        test::WriteFile(dir / "x.csv", "kept");
        prompts.prompts.saveFileAnswers.push_back(QString::fromStdString((dir / "x.csv").string()));
        QCOMPARE(int(ExportCsv(nullptr, QStringLiteral("x.csv"),
                               [] { return std::vector<std::string>{}; })),
                 int(ExportResult::Cancelled));
        // The old content survives only if the rows are made before the file is opened. An empty
        // result therefore has to be told apart from a file with no rows.
        QCOMPARE(test::ReadFile(dir / "x.csv"), std::string("kept"));
        // No replace question either, although x.csv exists: the chosen name already had its
        // suffix, so the file dialog has dealt with that.
        QVERIFY(prompts.prompts.messages.empty());
    }
};

}  // namespace tavrin

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tavrin::ReportListTest)
#include "report_list_test.moc"
