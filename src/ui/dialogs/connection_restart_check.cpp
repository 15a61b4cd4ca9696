/*
 * Runs the connection settings dialog, then decides from the stored settings and the polling state
 * whether the application goes on, restarts or ends. The conditions are tested in a fixed order
 * and the first that holds decides, so the operator gets at most one message.
 */
#include "ui/dialogs/connection_restart_check.h"

#include "ui/dialogs/connection_settings_dlg.h"
#include "ui/monitor_context.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {

ConnectionsOutcome CheckRestartAfterConnections(const Settings& settings, const Engine& engine,
                                                QWidget* parent) {
    const QString caption = QStringLiteral("Внимание!");
    // Has to come first: restarting with incomplete settings would only lead back to the same
    // state, so this wins even when restartRequired is set as well.
    if (settings.IsConnectionIncomplete()) {
        ShowMessageBox(parent, caption,
                       QStringLiteral("Для запуска приложения необходимо выполнить настройку "
                                      "соединений с контроллерами! Запуск приложения отменен."),
                       MessageIcon::Error);
        return ConnectionsOutcome::EndApplication;
    }
    if (settings.restartRequired) {
        ShowMessageBox(parent, caption,
                       QStringLiteral("Изменены настройки соединений с контроллерами. Для "
                                      "применения новых настроек требуется перезапуск "
                                      "приложения. Приложение будет закрыто."),
                       MessageIcon::Information);
        return ConnectionsOutcome::RestartApplication;
    }
    // Catches a search followed by Cancel: the dialog has stopped the engine for the search and
    // does not start it again, although no connection was changed.
    if (!engine.Poll().IsPolling()) {
        ShowMessageBox(parent, caption,
                       QStringLiteral("Для возобновления опроса требуется перезапуск приложения. "
                                      "Приложение будет закрыто."),
                       MessageIcon::Information);
        return ConnectionsOutcome::RestartApplication;
    }
    return ConnectionsOutcome::KeepRunning;
}

ConnectionsOutcome RunConnectionSettings(QWidget* parent) {
    {
        // The inner block destroys the dialog before the check, so no message box opens while it
        // still exists.
        ConnectionSettingsDlg dialog(AppSettings(), AppEngine(), parent);
        dialog.exec();
    }
    return CheckRestartAfterConnections(AppSettings(), AppEngine(), parent);
}

}  // namespace tavrin
