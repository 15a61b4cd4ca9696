/*
 * Serves five kinds of deletion with one confirmation dialog: the mode given to the constructor
 * picks the question, the check before opening and the flags of the request. CanOpen looks at a
 * snapshot of the controller and refuses with a warning when there is nothing to remove.
 * SendRequest then turns the same mode into the flags of one clear request.
 */
#include "ui/dialogs/clear_lists_dlg.h"

#include <array>

#include "engine/engine.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {
namespace {

struct ModeTexts {
    const char* question;
    const char* nothingToRemove;
};

// Indexed directly by Mode, so the rows must keep the order of the enum values 0 to 4.
constexpr std::array<ModeTexts, 5> kModes = {{
    {"Удалить все списки устройств?", "Все списки пусты!"},
    {"Удалить список датчиков?", "Список датчиков пуст!"},
    {"Удалить список реле?", "Список реле пуст!"},
    {"Удалить пассивные датчики?", "Пассивные датчики отсутствуют!"},
    {"Удалить связи датчиков с реле?", "Связи датчиков с реле отсутствуют!"},
}};

}  // namespace

ClearListsDlg::ClearListsDlg(uint8_t address, Mode mode, QWidget* parent)
    : OperationDlg(address, QStringLiteral("Удаление"), parent), mode_(mode) {
    AddQuestion(QString::fromUtf8(kModes[mode_].question));
}

bool ClearListsDlg::CanOpen() {
    const ControllerSnapshot c = engine().Snapshot(Address());
    bool something = false;
    switch (mode_) {
        case kAll:
            something = c.HasSensors() || c.HasRelays();
            break;
        case kSensors:
            something = c.HasSensors();
            break;
        case kRelays:
            something = c.HasRelays();
            break;
        case kPassiveSensors:
            something = c.HasPassiveSensors();
            break;
        case kLinks:
            something = c.HasSensorRelayLinks();
            break;
    }
    if (!something) {
        ShowWarning(this, QString::fromUtf8(kModes[mode_].nothingToRemove));
    }
    return something;
}

bool ClearListsDlg::SendRequest(const PasswordBytes& password) {
    // kAll raises the sensor and relay flags and leaves the other two down, which matches CanOpen:
    // for kAll it looks at sensors and relays only. Each other mode raises exactly one flag.
    return engine().Poll().RequestClearLists(Address(), mode_ == kAll || mode_ == kSensors,
                                             mode_ == kAll || mode_ == kRelays,
                                             mode_ == kPassiveSensors, mode_ == kLinks, password);
}

QString ClearListsDlg::SuccessText() const {
    return QStringLiteral("Удаление выполнено успешно.");
}

QString ClearListsDlg::FailureText() const {
    return QStringLiteral("Удаление не удалось.");
}

}  // namespace tavrin
