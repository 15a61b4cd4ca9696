/*
 * Keeps one opener per dialog in a process-wide table and runs requests through it.
 */
#include "ui/dialogs/network_dialogs.h"

#include <array>

namespace tavrin {
namespace {

// RelaySettings must stay the last enumerator: its value 17 gives 18 slots, and one added after it
// would index past the table.
constexpr size_t kDialogCount = static_cast<size_t>(NetworkDialog::RelaySettings) + 1;

}  // namespace

NetworkDialogOpener& NetworkDialogOpenerFor(NetworkDialog dialog) {
    static std::array<NetworkDialogOpener, kDialogCount> openers;
    return openers[static_cast<size_t>(dialog)];
}

int OpenNetworkDialog(QWidget* parent, NetworkDialogRequest& request) {
    const NetworkDialogOpener& opener = NetworkDialogOpenerFor(request.dialog);
    return opener ? opener(parent, request) : QDialog::Rejected;
}

int OpenNetworkDialog(QWidget* parent, NetworkDialog dialog, uint8_t address, int slot,
                      int deviceKind, int mode) {
    NetworkDialogRequest request;
    request.dialog = dialog;
    request.address = address;
    request.slot = slot;
    request.deviceKind = deviceKind;
    request.mode = mode;
    // The request is local, so anything the dialog writes back, such as keepLinks, is lost.
    return OpenNetworkDialog(parent, request);
}

}  // namespace tavrin
