/*
 * Shows the common options in a form and writes them back on OK. The constructor builds the
 * controls before it fills them from the stored section. On OK, accept takes a fresh copy of that
 * section, overwrites the fields the form shows and closes the dialog only if the save is reported
 * as good. The three close buttons stand for two stored flags, and a pair of static functions
 * converts between them.
 */
#include "ui/dialogs/common_settings_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "ui/dialogs/dialog_parts.h"
#include "ui/platform/control_id.h"

namespace tavrin {
namespace {

struct Choice {
    int id;
    const char* text;
};

constexpr Choice kStartup[] = {
    {1058, "Открывать главное окно приложения"},
    {1059, "Открывать полноэкранную панель датчиков"},
};

constexpr Choice kCloseBehaviour[] = {
    {1010, "спрашивать выбор"},
    {1011, "закрывать приложение (с подтверждением)"},
    {1012, "сворачивать в область уведомлений"},
};

// The id of a button within the group is its position in the table, counted from 0, and has
// nothing to do with its control id. ShowValues and accept depend on these positions, so
// reordering a table changes what a choice means.
template <size_t N>
QButtonGroup* AddRadioGroup(QWidget* dialog, QVBoxLayout* layout, const Choice (&choices)[N]) {
    auto* group = new QButtonGroup(dialog);
    for (size_t i = 0; i < N; ++i) {
        auto* button = new QRadioButton(QString::fromUtf8(choices[i].text), dialog);
        SetControlId(button, choices[i].id);
        group->addButton(button, static_cast<int>(i));
        layout->addWidget(button);
    }
    return group;
}

QCheckBox* AddCheckBox(QWidget* dialog, QVBoxLayout* layout, int id, const char* text) {
    auto* box = new QCheckBox(QString::fromUtf8(text), dialog);
    SetControlId(box, id);
    layout->addWidget(box);
    return box;
}

// Returns the layout inside the new box rather than the box, so that the helpers above can add
// controls to it. Those are created as children of the dialog and become children of the box when
// its layout takes them.
QVBoxLayout* AddGroup(QVBoxLayout* layout, const char* title, QWidget* dialog) {
    auto* group = new QGroupBox(QString::fromUtf8(title), dialog);
    layout->addWidget(group);
    return new QVBoxLayout(group);
}

}  // namespace

CommonSettingsDlg::CommonSettingsDlg(Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setWindowTitle(QStringLiteral("Общие настройки"));
    BuildControls();
    ShowValues(settings_.Common());
}

void CommonSettingsDlg::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    startup_ =
        AddRadioGroup(this, AddGroup(layout, "Действия при запуске приложения", this), kStartup);
    QVBoxLayout* alarms = AddGroup(layout, "Действия при тревожных событиях", this);
    openOnAlarm_ = AddCheckBox(this, alarms, 1018, "Разворачивать окно приложения (если свернуто)");
    soundOnAlarm_ = AddCheckBox(this, alarms, 1019, "Выдавать звуковое оповещение");
    closeBehaviour_ = AddRadioGroup(
        this, AddGroup(layout, "Действие при закрытии главного окна приложения", this),
        kCloseBehaviour);
    auto* journal = new QGroupBox(QStringLiteral("Журнал станции"), this);
    auto* journalLayout = new QFormLayout(journal);
    historyDays_ = new QSpinBox(journal);
    historyDays_->setRange(0, 36500);
    // Qt shows this text in place of the minimum, so 0 appears as the word and not as a number of
    // days.
    historyDays_->setSpecialValueText(QStringLiteral("всегда"));
    historyDays_->setToolTip(QStringLiteral("0 — хранить записи всегда"));
    journalLayout->addRow(QStringLiteral("Хранить записи, дней:"), historyDays_);
    trendDeadBand_ = new QDoubleSpinBox(journal);
    trendDeadBand_->setDecimals(1);
    trendDeadBand_->setSingleStep(0.1);
    // The setting counts tenths of a percent while the field shows percent, so both the limit and
    // the value are divided by 10: a stored 5 is shown as 0.5.
    trendDeadBand_->setRange(0, kMaxTrendDeadBand / 10.0);
    trendDeadBand_->setToolTip(QStringLiteral(
        "Показание датчика записывается для трендов, когда оно изменилось больше чем на эту "
        "долю диапазона измерения, и не реже раза в минуту. Для датчика без заданного "
        "диапазона — по шагу его единиц измерения."));
    journalLayout->addRow(QStringLiteral("Зона нечувствительности трендов, % диапазона:"),
                          trendDeadBand_);
    layout->addWidget(journal);
    layout->addWidget(MakeOkCancelButtons(this));
}

void CommonSettingsDlg::ShowValues(const CommonSettings& values) {
    startup_->button(values.panelOnStartup ? 1 : 0)->setChecked(true);
    openOnAlarm_->setChecked(values.openOnAlarm != 0);
    soundOnAlarm_->setChecked(values.soundOnAlarm != 0);
    closeBehaviour_->button(CloseBehaviourOf(values))->setChecked(true);
    // Both spin boxes clamp to their ranges, so a stored value beyond a limit is shown, and saved
    // on OK, as that limit: 40000 days would become 36500.
    historyDays_->setValue(values.historyDays);
    trendDeadBand_->setValue(values.trendDeadBand / 10.0);
}

int CommonSettingsDlg::CloseBehaviourOf(const CommonSettings& values) {
    // Asking takes precedence over exitOnClose. With askOnClose 1 the result is 0 whatever
    // exitOnClose holds; with askOnClose 0, an exitOnClose of 1 gives button 1 and 0 gives button
    // 2.
    if (values.askOnClose == 1) {
        return 0;
    }
    return values.exitOnClose == 1 ? 1 : 2;
}

void CommonSettingsDlg::ApplyCloseBehaviour(int button, CommonSettings& values) {
    // Undoes the mapping of CloseBehaviourOf: button 2 stores 0 in both flags, which maps back to
    // 2, and button 1 stores askOnClose 0 and exitOnClose 1, which maps back to 1.
    values.askOnClose = button == 0 ? 1 : 0;
    if (button != 0) {
        values.exitOnClose = button == 1 ? 1 : 0;
    }
}

void CommonSettingsDlg::accept() {
    // Starting from the stored section and not from an empty one supplies the exitOnClose that the
    // asking choice leaves alone, and keeps any field the form does not show.
    CommonSettings values = settings_.Common();
    values.panelOnStartup = startup_->checkedId() == 1 ? 1 : 0;
    values.openOnAlarm = openOnAlarm_->isChecked() ? 1 : 0;
    values.soundOnAlarm = soundOnAlarm_->isChecked() ? 1 : 0;
    ApplyCloseBehaviour(closeBehaviour_->checkedId(), values);
    values.historyDays = historyDays_->value();
    // Rounds to the nearest tenth instead of cutting the fraction off, because a decimal fraction
    // such as 0.1 has no exact binary form and the product may be slightly off a whole number. 0.5
    // percent is stored as 5.
    values.trendDeadBand = static_cast<int>(std::lround(trendDeadBand_->value() * 10));
    // Writes only when something differs.
    if (SavedOrReported(settings_.SaveCommonSettings(values), settings_, this)) {
        QDialog::accept();
    }
}

}  // namespace tavrin
