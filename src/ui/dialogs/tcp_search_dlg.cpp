/*
 * Asks for an address and port, using ip_ and port_ both for the values first shown and as the
 * place ReadEndpoint puts the typed ones.
 */
#include "ui/dialogs/tcp_search_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_parts.h"

namespace tavrin {

TcpSearchDlg::TcpSearchDlg(uint32_t ip, uint16_t port, QWidget* parent)
    : QDialog(parent), ip_(ip), port_(port) {
    setWindowTitle(QStringLiteral("Поиск"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeText(QStringLiteral("Введите IP адрес и порт поиска:"), this));
    auto* grid = new QGridLayout;
    endpoint_ = AddEndpointFields(this, grid, 0, QStringLiteral("IP"), 0, 0);
    layout->addLayout(grid);
    layout->addWidget(MakeOkCancelButtons(this));
    endpoint_.Show(ip_, port_);
}

void TcpSearchDlg::accept() {
    // The base accept closes the dialog, so it runs only after ReadEndpoint reports success.
    if (ReadEndpoint(this, endpoint_, ip_, port_)) {
        QDialog::accept();
    }
}

}  // namespace tavrin
