// The views' buttons and the menu description they share with the windows.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "ui/draw/view_button.h"
#include "ui/draw/view_drop_down_button.h"
#include "ui/journals/journal_view_combos.h"
#include "ui/network/devices_table_filter_combo.h"
#include "ui/sensors/sensors_view_filter_combo.h"
#include "ui/platform/control_id.h"
#include "ui/platform/menu_entries.h"

namespace tavrin {
namespace {

// The controller panel's "Сеть" menu of the large model.
MenuEntries NetworkMenu() {
    // Six entries at the top level, separators included; the three device commands sit one level
    // down. Cases rely on both the count and the nesting.
    return {MenuEntry::Item(32814, QStringLiteral("Диагностика")),
            MenuEntry::Separator(),
            MenuEntry::Item(32810, QStringLiteral("Новая сеть")),
            MenuEntry::Item(32812, QStringLiteral("Добавить устройства")),
            MenuEntry::Separator(),
            MenuEntry::Submenu(QStringLiteral("Удалить устройства"),
                               {MenuEntry::Item(32802, QStringLiteral("Все")),
                                MenuEntry::Item(32804, QStringLiteral("Датчики")),
                                MenuEntry::Item(32806, QStringLiteral("Реле"))})};
}

}  // namespace

// Each case builds its own widgets on the stack, the parent before the child, so the child is
// destroyed first and the parent never tries to delete it.
class ViewControlsTest : public QObject {
    Q_OBJECT

private slots:
    void aViewButtonReportsItsIdWhenClicked() {
        QWidget view;
        ViewButton button(&view, QRect(10, 10, 100, 24), QStringLiteral("Сохранить"), 1005);
        // The button reports the id it was built with, so a receiver can tell buttons apart by the
        // signal's argument alone.
        QSignalSpy commands(&button, &ViewButton::Command);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(commands.count(), 1);
        QCOMPARE(commands.at(0).at(0).toInt(), 1005);
        QCOMPARE(button.geometry(), QRect(10, 10, 100, 24));
        QVERIFY(button.isFlat());
        QCOMPARE(button.font().pixelSize(), 12);
        // The same id also finds the button among its parent's children.
        QCOMPARE(FindControl<ViewButton>(&view, 1005), &button);
    }

    void theMenuDescriptionBuildsItemsSeparatorsAndSubmenus() {
        QMenu menu;
        FillMenu(menu, NetworkMenu());
        // Three items, two separators and the submenu's own entry make six; the commands inside
        // the submenu are not counted.
        QCOMPARE(menu.actions().size(), 6);
        QVERIFY(menu.actions().at(1)->isSeparator());
        // The search goes down into submenus, and an id that is not there gives null, as checked
        // below.
        QAction* nested = FindMenuCommand(menu, 32806);
        QVERIFY(nested);
        QCOMPARE(nested->text(), QStringLiteral("Реле"));
        QCOMPARE(MenuCommandOf(nested), 32806);
        QVERIFY(!FindMenuCommand(menu, 32829));
        // Refilling replaces everything, submenus included.
        FillMenu(menu, {MenuEntry::Item(32829, QStringLiteral("Добавить датчик"))});
        QCOMPARE(menu.actions().size(), 1);
        QVERIFY(!FindMenuCommand(menu, 32806));
        // Clearing a menu's actions alone could leave the old submenu behind as a child object, so
        // its absence is checked too.
        QVERIFY(menu.findChildren<QMenu*>().isEmpty());
    }

    void aDropDownButtonOpensItsMenuBelowItselfAndReportsTheChosenCommand() {
        QWidget view;
        view.resize(300, 200);
        ViewDropDownButton button(&view, QRect(20, 30, 90, 24), QStringLiteral("Сеть"), 2001,
                                  NetworkMenu());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy commands(&button, &ViewButton::Command);
        QTest::mouseClick(&button, Qt::LeftButton);
        // The menu may appear a little after the click, so the check is repeated until it is
        // visible or time runs out.
        QTRY_VERIFY(button.Menu().isVisible());
        QCOMPARE(commands.count(), 0);  // the click itself is no command
        QCOMPARE(button.Menu().pos(), button.mapToGlobal(QPoint(0, button.height())));

        // The signal carries the id of the chosen item, 32804, and not the button's own 2001.
        FindMenuCommand(button.Menu(), 32804)->trigger();
        QCOMPARE(commands.count(), 1);
        QCOMPARE(commands.at(0).at(0).toInt(), 32804);
        // Closes the popup before the button and its view are destroyed.
        button.Menu().close();
    }

    // The views place their combos at a fixed width; every item must show whole in it.
    void everyViewComboShowsItsLongestItemWhole() {
        QWidget parent;
        // The combos are created with new and owned by the parent, which deletes them at the end
        // of the case.
        const std::vector<ViewCombo*> combos = {
            new JournalViewFilterCombo(&parent), new JournalViewDirCombo(&parent),
            new SensorsViewFilterCombo(&parent),
            new DevicesTableFilterCombo(&parent, QRect(0, 0, ViewCombo::kWidth, 100))};
        for (ViewCombo* combo : combos) {
            // On failure the first item's text is printed to show which combo is too wide.
            QVERIFY2(combo->NeededWidth() <= ViewCombo::kWidth, qPrintable(combo->itemText(0)));
            // A combo may use a smaller font to fit its longest item, but not one below the
            // minimum.
            QVERIFY(combo->font().pixelSize() >= ViewCombo::kMinFontPixels);
        }
        // Short items keep the views' font.
        QCOMPARE(combos[3]->font().pixelSize(), ViewCombo::kFontPixels);
    }

    void setMenuReplacesTheMenu() {
        QWidget view;
        ViewDropDownButton button(&view, QRect(0, 0, 90, 24), QStringLiteral("Сеть"), 2001,
                                  NetworkMenu());
        // The menu is replaced after the button was built, so the new items must be connected as
        // well: the old command is gone, and the new one still arrives through Command.
        button.SetMenu({MenuEntry::Item(32829, QStringLiteral("Добавить датчик"))});
        QSignalSpy commands(&button, &ViewButton::Command);
        QVERIFY(!FindMenuCommand(button.Menu(), 32810));
        FindMenuCommand(button.Menu(), 32829)->trigger();
        QCOMPARE(commands.count(), 1);
        QCOMPARE(commands.at(0).at(0).toInt(), 32829);
    }
};

}  // namespace tavrin

// Provides main with an application object, which the widgets in these cases need.
QTEST_MAIN(tavrin::ViewControlsTest)
#include "view_controls_test.moc"
