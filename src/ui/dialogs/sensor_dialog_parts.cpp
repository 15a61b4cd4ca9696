/*
 * Builds the alarm controls that sensor dialogs share and moves values between them and a
 * SensorAlarmInput. The constructor creates the controls; AddThresholdRows, MakeRelayGroup and
 * MakeSoundGroup then place them, the first two also adding reset buttons. Show and Read work on
 * the same controls wherever they were placed. Typed text is not checked here, and
 * ConfirmSensorQuestions puts the doubts about a built record to the operator.
 */
#include "ui/dialogs/sensor_dialog_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "model/text_forms.h"
#include "ui/monitor_context.h"
#include "ui/platform/control_id.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {
namespace {

QPushButton* MakeResetButton(QWidget* parent, int id) {
    auto* button = new QPushButton(QStringLiteral("сброс"), parent);
    // Without this, Enter in one of the dialog's fields could press a reset button and wipe a
    // value.
    button->setAutoDefault(false);
    SetControlId(button, id);
    return button;
}

// Returns the control with its own type, so creating it, giving it an id and storing it fit in one
// expression.
template <class T>
T* WithId(T* control, int id) {
    SetControlId(control, id);
    return control;
}

// Each entry carries its relay reference as item data, and Read takes that back instead of the
// position. The list is cleared first because Show can run again for another record.
void FillRelayCombo(QComboBox* combo, const RelayChoices& choices) {
    combo->clear();
    for (const RelayChoice& item : choices.items) {
        combo->addItem(QString::fromStdString(item.text), item.reference);
    }
    combo->setCurrentIndex(choices.selected);
}

QString QuestionText(SensorQuestion question) {
    switch (question) {
        case SensorQuestion::kThreshold1AboveLimit:
            return QStringLiteral(
                "Указанная величина порога 1 превышает предел измерения датчика! Все равно "
                "установить?");
        case SensorQuestion::kThreshold2AboveLimit:
            return QStringLiteral(
                "Указанная величина порога 2 превышает предел измерения датчика! Все равно "
                "установить?");
        case SensorQuestion::kThreshold1Missing:
            return QStringLiteral(
                "Не установлено значение порога 1 при установленном реле превышения порога! Все "
                "равно сохранить?");
        case SensorQuestion::kThreshold2Missing:
            return QStringLiteral(
                "Не установлено значение порога 2 при установленном реле превышения порога! Все "
                "равно сохранить?");
    }
    // Reached only by a value that matches none of the cases above.
    return {};
}

}  // namespace

SensorAlarmFields::SensorAlarmFields(QWidget* dialog, uint8_t address)
    : QObject(dialog), dialog_(dialog), address_(address) {
    direction_ = WithId(new QPushButton(dialog), 1037);
    direction_->setAutoDefault(false);
    threshold1_ = WithId(new QLineEdit(dialog), 1038);
    threshold2_ = WithId(new QLineEdit(dialog), 1040);
    // The order is threshold 1, threshold 2, sensor fault. MakeRelayGroup, Show and Read index
    // relays_ in the same order, so a change here has to be made there too.
    const int relayIds[] = {1044, 1045, 1046};
    for (size_t i = 0; i < relays_.size(); ++i) {
        relays_[i] = WithId(new QComboBox(dialog), relayIds[i]);
        // The lists are still empty here; this lets them widen when Show fills them.
        relays_[i]->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    sound1_ = WithId(new QCheckBox(QStringLiteral("при превышении порога 1"), dialog), 1050);
    sound2_ = WithId(new QCheckBox(QStringLiteral("при превышении порога 2"), dialog), 1051);
    // The reset buttons are not made yet; the methods that create them append them, so SetEnabled
    // reaches them only after those methods have run.
    inputs_ = {direction_, threshold1_, threshold2_, relays_[0],
               relays_[1], relays_[2],  sound1_,     sound2_};
    // The direction itself is kept in threshold1Lower_; the button's caption merely displays it
    // and is not read back.
    connect(direction_, &QPushButton::clicked, this, [this] {
        threshold1Lower_ = !threshold1Lower_;
        ShowDirection();
    });
    ShowDirection();
}

// Call this once for a dialog, since each call creates new labels and reset buttons and appends
// the buttons to inputs_.
void SensorAlarmFields::AddThresholdRows(QGridLayout* grid, int row, bool withUnits) {
    QLineEdit* edits[] = {threshold1_, threshold2_};
    const QString labels[] = {QStringLiteral("Величина порога 1"),
                              QStringLiteral("Величина порога 2")};
    const int unitIds[] = {1039, 1041};
    const int resetIds[] = {1042, 1043};
    for (int i = 0; i < 2; ++i) {
        grid->addWidget(new QLabel(labels[i], dialog_), row + i, 0);
        // Threshold 1 gets the button that switches its direction, while threshold 2 has a fixed
        // ">" sign.
        if (i == 0) {
            grid->addWidget(direction_, row, 1);
        } else {
            grid->addWidget(new QLabel(QStringLiteral(">"), dialog_), row + i, 1, Qt::AlignCenter);
        }
        grid->addWidget(edits[i], row + i, 2);
        // With units the label takes column 3 and the reset button column 4; without them the
        // button moves up to column 3 and units_ stays null.
        int column = 3;
        if (withUnits) {
            units_[i] = WithId(new QLabel(dialog_), unitIds[i]);
            grid->addWidget(units_[i], row + i, column++);
        }
        QPushButton* reset = MakeResetButton(dialog_, resetIds[i]);
        inputs_.push_back(reset);
        grid->addWidget(reset, row + i, column);
        connect(reset, &QPushButton::clicked, edits[i], &QLineEdit::clear);
    }
    // A fixed width keeps the grid from shifting when the caption switches between "<" and ">".
    direction_->setFixedWidth(direction_->fontMetrics().horizontalAdvance(QStringLiteral("<")) * 4);
}

QGroupBox* SensorAlarmFields::MakeRelayGroup() {
    auto* group = new QGroupBox(QStringLiteral("Реле"), dialog_);
    auto* grid = new QGridLayout(group);
    const QString labels[] = {QStringLiteral("Реле превышения порога 1"),
                              QStringLiteral("Реле превышения порога 2"),
                              QStringLiteral("Реле тревоги датчика")};
    const int resetIds[] = {1047, 1048, 1049};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(labels[i], group), i, 0);
        grid->addWidget(relays_[static_cast<size_t>(i)], i, 1);
        QPushButton* reset = MakeResetButton(group, resetIds[i]);
        inputs_.push_back(reset);
        grid->addWidget(reset, i, 2);
        QComboBox* combo = relays_[static_cast<size_t>(i)];
        // Reset selects the first entry, so the choices must keep the entry meant for a reset at
        // index 0.
        connect(reset, &QPushButton::clicked, combo, [combo] { combo->setCurrentIndex(0); });
    }
    grid->setColumnStretch(1, 1);
    return group;
}

QGroupBox* SensorAlarmFields::MakeSoundGroup() {
    auto* group = new QGroupBox(QStringLiteral("Звуковое оповещение (на контроллере)"), dialog_);
    auto* column = new QVBoxLayout(group);
    column->addWidget(sound1_);
    column->addWidget(sound2_);
    return group;
}

void SensorAlarmFields::SetUnits(const QString& units) {
    for (QLabel* label : units_) {
        // The labels exist only if the threshold rows were added with units.
        if (label != nullptr) {
            label->setText(units);
        }
    }
}

void SensorAlarmFields::Show(const SensorAlarmInput& input) {
    // One snapshot serves the three lists, so they offer the same set of relays even if the
    // controller's data changes meanwhile.
    const ControllerSnapshot controller = AppEngine().Snapshot(address_);
    const int builtIn = controller.GetBuiltInRelayCount();
    auto installed = [&](int index) { return controller.IsRelayInstalled(index); };
    const uint32_t references[] = {input.threshold1Relay, input.threshold2Relay, input.faultRelay};
    for (size_t i = 0; i < relays_.size(); ++i) {
        FillRelayCombo(relays_[i], MakeRelayChoices(references[i], builtIn, installed));
    }
    threshold1_->setText(QString::fromStdString(input.threshold1));
    threshold2_->setText(QString::fromStdString(input.threshold2));
    threshold1Lower_ = input.threshold1Lower;
    // Assigning the flag does not touch the button, so its caption has to be refreshed here.
    ShowDirection();
    sound1_->setChecked(input.sound1);
    sound2_->setChecked(input.sound2);
}

// The thresholds are returned as typed, without trimming or parsing; whoever uses the result has
// to check them.
SensorAlarmInput SensorAlarmFields::Read() const {
    SensorAlarmInput input;
    input.threshold1 = threshold1_->text().toStdString();
    input.threshold2 = threshold2_->text().toStdString();
    input.threshold1Lower = threshold1Lower_;
    uint32_t* references[] = {&input.threshold1Relay, &input.threshold2Relay, &input.faultRelay};
    // A list without a selection gives kNoRelay; its empty item data would otherwise be read as
    // reference 0.
    for (size_t i = 0; i < relays_.size(); ++i) {
        const QComboBox* combo = relays_[i];
        *references[i] = combo->currentIndex() < 0 ? kNoRelay : combo->currentData().toUInt();
    }
    input.sound1 = sound1_->isChecked();
    input.sound2 = sound2_->isChecked();
    return input;
}

void SensorAlarmFields::SetEnabled(bool enabled) {
    for (QWidget* input : inputs_) {
        input->setEnabled(enabled);
    }
}

void SensorAlarmFields::ShowDirection() {
    direction_->setText(threshold1Lower_ ? QStringLiteral("<") : QStringLiteral(">"));
}

// An empty list of questions counts as confirmed. After a refusal the remaining questions are not
// asked.
bool ConfirmSensorQuestions(QWidget* parent, const std::vector<SensorQuestion>& questions) {
    for (SensorQuestion question : questions) {
        if (ShowMessageBox(parent, QStringLiteral("Внимание!"), QuestionText(question),
                           MessageIcon::Warning, MessageButtons::YesNo) != MessageResult::Yes) {
            return false;
        }
    }
    return true;
}

QString SensorNumberString(int slot) {
    return QString::fromStdString(SensorNumberText(static_cast<unsigned>(slot)));
}

}  // namespace tavrin
