#include "ui/sensors/sensors_panel_install.h"

#include "ui/monitor_context.h"
#include "ui/sensors/sensors_panel_settings_dlg.h"
#include "ui/sensors/sensors_panel_window.h"
#include "ui/sensors_panel_host.h"

namespace tavrin {

void InstallSensorsPanel() {
    SensorsPanelFactory() = [](uintptr_t owner) -> QWidget* {
        // The panel works on the settings as they are when it opens.
        return new SensorsPanelWindow(owner, AppSettings().Panel());
    };
    SensorsPanelSettings() = [](QWidget* parent) {
        SensorsPanelSettingsDlg dialog(AppSettings(), parent);
        return dialog.exec() == QDialog::Accepted;
    };
}

}  // namespace tavrin
