// The close choice, the exit confirmation, the about box and the station's message boxes.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "support/recording_prompts.h"
#include "ui/dialogs/about_dlg.h"
#include "ui/dialogs/close_choose_dlg.h"
#include "ui/dialogs/exit_confirm_dlg.h"
#include "ui/platform/control_id.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {
namespace {

// Finds a control by its numeric ID so the tests depend on IDs, not on layout or object names. A
// null result ends the whole test program through qFatal, so callers can use the returned pointer
// without checking it. The default type covers anything that is clicked or has a button text;
// other widgets are named explicitly.
template <class T = QAbstractButton>
T* Control(QWidget* dialog, int id) {
    T* control = FindControl<T>(dialog, id);
    if (!control) {
        qFatal("no control %d", id);
    }
    return control;
}

}  // namespace

// QTest runs each private slot as a test; a slot with a _data twin runs once for each row that the
// twin adds. The dialogs are opened with show() instead of exec(), so control stays in the test,
// which can press a button and read result() straight afterwards.
class CloseDialogsTest : public QObject {
    Q_OBJECT

private slots:
    // Crosses both buttons with both check box states, since neither may influence the other: 1001
    // must give choice 1 and 1002 choice 0 whether or not the box is ticked.
    void eitherChoiceEndsWithOkAndReadsTheCheckBox_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("dontAsk");
        QTest::addColumn<int>("choice");
        QTest::newRow("exit") << 1001 << false << 1;
        QTest::newRow("exit, never ask") << 1001 << true << 1;
        QTest::newRow("tray") << 1002 << false << 0;
        QTest::newRow("tray, never ask") << 1002 << true << 0;
    }
    // Both buttons accept the dialog, so result() cannot tell them apart; Choice() has to carry
    // the difference.
    void eitherChoiceEndsWithOkAndReadsTheCheckBox() {
        QFETCH(int, button);
        QFETCH(bool, dontAsk);
        QFETCH(int, choice);
        CloseChooseDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Tavrin Monitor"));
        dialog.show();
        // The box is set before the click because the click ends the dialog.
        Control<QCheckBox>(&dialog, 1003)->setChecked(dontAsk);
        QTest::mouseClick(Control(&dialog, button), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Choice(), choice);
        // DontAskAgain() yields a number, so the row's bool is turned into 1 or 0 to compare.
        QCOMPARE(dialog.DontAskAgain(), dontAsk ? 1 : 0);
    }

    // Return and Enter must not pick an action, wherever the focus is. In a QDialog these keys
    // normally press a default button, which here could close or hide the station by accident.
    void enterDoesNothingAndEscapeCancels() {
        CloseChooseDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A dialog that has not ended also has the result Rejected, so the signal count is what
        // shows that it is still open after the key presses.
        QSignalSpy finished(&dialog, &QDialog::finished);
        // The cast gives all elements one type, which the braced list needs.
        for (QWidget* focus : {static_cast<QWidget*>(&dialog), Control<QWidget>(&dialog, 1001),
                               Control<QWidget>(&dialog, 1002)}) {
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_Return);
            QTest::keyClick(focus, Qt::Key_Enter);
        }
        QCOMPARE(finished.count(), 0);
        QVERIFY(dialog.isVisible());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // Closing the window counts as a cancel, just like Escape, and not as a choice of either
    // action.
    void closingTheWindowCancels() {
        CloseChooseDlg dialog;
        dialog.show();
        dialog.close();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // The two sentences are looked up by text among all labels; contains() matches a whole string,
    // so a label with extra words would not do.
    void theCloseChoiceShowsItsTexts() {
        CloseChooseDlg dialog;
        QStringList texts;
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            texts << label->text();
        }
        QVERIFY(texts.contains(
            QStringLiteral("Выберите действие при закрытии главного окна приложения")));
        QVERIFY(texts.contains(
            QStringLiteral("(выбранное действие можно изменить позже в настройках приложения")));
        QCOMPARE(Control(&dialog, 1001)->text(), QStringLiteral("Закрыть приложение"));
        QCOMPARE(Control(&dialog, 1002)->text(), QStringLiteral("Свернуть в область уведомлений"));
        QCOMPARE(Control(&dialog, 1003)->text(), QStringLiteral("Больше не задавать этот вопрос"));
        QCOMPARE(Control<QLabel>(&dialog, 1000)->pixmap().size(), QSize(32, 32));
    }

    void exitConfirmationEndsWithTheButtonPressed_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << 1 << int(QDialog::Accepted);
        QTest::newRow("Отмена") << 2 << int(QDialog::Rejected);
    }
    // The texts of a closed dialog can still be read: closing only hides it, and its controls live
    // until the local object goes out of scope.
    void exitConfirmationEndsWithTheButtonPressed() {
        QFETCH(int, button);
        QFETCH(int, result);
        ExitConfirmDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Tavrin Monitor"));
        QVERIFY(!dialog.findChildren<QLabel*>().isEmpty());
        dialog.show();
        QTest::mouseClick(Control(&dialog, button), Qt::LeftButton);
        QCOMPARE(dialog.result(), result);
        QCOMPARE(Control(&dialog, 2)->text(), QStringLiteral("Отмена"));
    }

    // The minor number is padded to two digits: 1 and 5 give 1.05, while 2 and 12 give 2.12. The
    // label is compared with the same function fed with the build's own macros, so a new version
    // needs no change here.
    void aboutShowsTheVersionOfThisBuild() {
        QCOMPARE(AboutDlg::VersionText(1, 5), QStringLiteral("Версия 1.05"));
        QCOMPARE(AboutDlg::VersionText(2, 12), QStringLiteral("Версия 2.12"));
        AboutDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("О программе"));
        QCOMPARE(Control<QLabel>(&dialog, 1004)->text(),
                 AboutDlg::VersionText(TAVRIN_VERSION_MAJOR, TAVRIN_VERSION_MINOR));
    }

    void aboutLinksOpenThroughTheStationsHandler_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("url");
        QTest::newRow("web") << 1007 << QString::fromLatin1(AboutDlg::kWebAddress);
        QTest::newRow("mail") << 1008 << QString::fromLatin1(AboutDlg::kMailAddress);
    }
    // The label must not open links itself: with openExternalLinks set, QLabel goes to the desktop
    // directly and linkActivated is not emitted, so the recording prompts would see nothing.
    void aboutLinksOpenThroughTheStationsHandler() {
        QFETCH(int, id);
        QFETCH(QString, url);
        test::ScopedRecordingPrompts hook;
        AboutDlg dialog;
        QLabel* link = Control<QLabel>(&dialog, id);
        QVERIFY(!link->openExternalLinks());
        QVERIFY(link->text().contains(url));
        // The signal is emitted directly, which spares the test from finding the link's place in
        // the rendered text.
        emit link->linkActivated(url);
        QCOMPARE(hook.prompts.openedLinks, std::vector<QUrl>{QUrl(url)});
    }

    void theUsualMessageBoxesCarryTheirCaptionAndIcon() {
        test::ScopedRecordingPrompts hook;
        ShowError(nullptr, QStringLiteral("e"));
        ShowWarning(nullptr, QStringLiteral("w"));
        ShowSuccess(nullptr, QStringLiteral("s"));
        const auto& m = hook.prompts.messages;
        // A failed QCOMPARE leaves the slot, so the indexing below runs only when three messages
        // exist.
        QCOMPARE(m.size(), size_t(3));
        QCOMPARE(m[0].caption, QStringLiteral("Ошибка!"));
        QCOMPARE(m[0].icon, MessageIcon::Error);
        QCOMPARE(m[1].caption, QStringLiteral("Внимание!"));
        QCOMPARE(m[1].icon, MessageIcon::Warning);
        QCOMPARE(m[2].caption, QStringLiteral("Выполнено"));
        QCOMPARE(m[2].icon, MessageIcon::Information);
    }

    // Nests two hooks. The inner one answers and records until its block ends, then the outer one
    // must be current again.
    void aScopedHookAnswersAndPutsThePreviousOneBack() {
        test::RecordingPrompts outer;
        ScopedUserPrompts outerScope(outer);
        {
            test::ScopedRecordingPrompts inner;
            inner.prompts.messageAnswers = {MessageResult::No};
            QCOMPARE(ShowMessageBox(nullptr, QStringLiteral("c"), QStringLiteral("t"),
                                    MessageIcon::Question, MessageButtons::YesNo),
                     MessageResult::No);
            QCOMPARE(inner.prompts.messages.size(), size_t(1));
        }
        // Compared by address, to prove it is the same object; the cast gives both sides the
        // interface's pointer type.
        QCOMPARE(&UserPrompts(), static_cast<IUserPrompts*>(&outer));
        ShowMessageBox(nullptr, QStringLiteral("c"), QStringLiteral("t"), MessageIcon::None);
        // One message, not two: the box shown inside the block went to the inner recorder alone.
        QCOMPARE(outer.messages.size(), size_t(1));
    }
};

}  // namespace tavrin

// QTEST_MAIN supplies main() with a QApplication, which widgets need. The .moc include follows
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tavrin::CloseDialogsTest)
#include "close_dialogs_test.moc"
