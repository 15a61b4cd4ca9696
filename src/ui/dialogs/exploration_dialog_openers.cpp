/*
 * Adapts the dialogs' constructors to the one opener signature that the network view calls. Each
 * opener creates its dialog on the stack, runs it modally and returns its result; the request
 * carries the address and mode in and, for a new network, the keep choice out.
 */
#include "ui/dialogs/exploration_dialog_openers.h"

#include <algorithm>
#include <cstring>

#include "ui/dialogs/create_network_dlg.h"
#include "ui/dialogs/diag_network_dlg.h"
#include "ui/dialogs/explore_network_dlg.h"
#include "ui/dialogs/update_network_dlg.h"
#include "ui/dialogs/network_dialogs.h"

namespace tavrin {
namespace {

int OpenCreateNetwork(QWidget* parent, NetworkDialogRequest& request) {
    CreateNetworkDlg dialog(request.address, parent);
    const int result = dialog.exec();
    // Read while the dialog still exists, and stored whatever the result was, so the caller must
    // look at the result first.
    request.keepLinks = dialog.KeepSettings();
    return result;
}

int OpenExploreNetwork(QWidget* parent, NetworkDialogRequest& request) {
    if (request.mode == kExploreAdd) {
        ExploreNetworkDlg dialog(request.address, parent);
        return dialog.exec();
    }
    SensorTable saved;
    // Slots without a saved record stay 0xFF: with 10 saved records, slots 0 to 9 are copied and
    // the rest keep the fill. The smaller of the two sizes bounds the copy on both sides.
    std::memset(saved.data(), 0xFF, sizeof saved);
    std::copy_n(request.savedRecords.begin(), std::min(request.savedRecords.size(), saved.size()),
                saved.begin());
    // A mode other than kExploreAdd and kExploreNewKeepingLinks is treated as a plain new network.
    const ExplorationMode mode = request.mode == kExploreNewKeepingLinks
                                     ? ExplorationMode::kNewNetworkKeepSettings
                                     : ExplorationMode::kNewNetwork;
    ExploreNetworkDlg dialog(request.address, mode, saved, parent);
    return dialog.exec();
}

template <class Dialog>
int OpenPlain(QWidget* parent, NetworkDialogRequest& request) {
    Dialog dialog(request.address, parent);
    return dialog.exec();
}

}  // namespace

void InstallExplorationDialogs() {
    NetworkDialogOpenerFor(NetworkDialog::CreateNetwork) = OpenCreateNetwork;
    NetworkDialogOpenerFor(NetworkDialog::UpdateNetwork) = OpenPlain<UpdateNetworkDlg>;
    NetworkDialogOpenerFor(NetworkDialog::ExploreNetwork) = OpenExploreNetwork;
    NetworkDialogOpenerFor(NetworkDialog::Diagnostics) = OpenPlain<DiagNetworkDlg>;
}

}  // namespace tavrin
