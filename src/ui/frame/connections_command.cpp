#include "ui/frame/connections_command.h"

#include "ui/monitor_context.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {

bool RunConnectionsCommand(QWidget* parent) {
    // The connection settings dialog joins here; until then the restart rule runs on the
    // settings as they are.
    const Settings& settings = AppSettings();
    if (settings.IsConnectionIncomplete()) {
        ShowMessageBox(parent, "Внимание!",
                       "Для запуска приложения необходимо выполнить настройку соединений с контроллерами! "
                       "Запуск приложения отменен.",
                       MessageIcon::Error);
        return true;
    }
    return false;
}

}  // namespace tavrin
