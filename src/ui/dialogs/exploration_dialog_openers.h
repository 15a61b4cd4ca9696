#pragma once

namespace tavrin {

// Plugs the network exploration and diagnostics dialogs into the network view's openers:
// "Новая сеть" (CreateNetworkDlg, then ExploreNetworkDlg), "Добавить устройства" /
// "Добавить реле" (UpdateNetworkDlg, then ExploreNetworkDlg) and "Диагностика"
// (DiagNetworkDlg).
void InstallExplorationDialogs();

}  // namespace tavrin
