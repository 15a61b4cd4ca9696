/*
 * Asks for confirmation before a device search, worded for relays on a compact model and for
 * devices otherwise. It sends nothing itself; the answer is the dialog's result.
 */
#include "ui/dialogs/update_network_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "ui/dialogs/dialog_parts.h"

namespace tavrin {

UpdateNetworkDlg::UpdateNetworkDlg(uint8_t address, QWidget* parent)
    : ControllerDlg(address, {}, parent) {
    const bool compact = engine().Snapshot(address).IsCompactModel();
    setWindowTitle(compact ? QStringLiteral("Добавить реле")
                           : QStringLiteral("Добавить устройства"));
    auto* layout = new QVBoxLayout(this);
    // Ties the window to the layout's size hint, so the operator cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* row = new QHBoxLayout;
    row->addWidget(MakeQuestionIcon(this), 0, Qt::AlignTop);
    QLabel* text =
        MakeText(compact ? QStringLiteral("Начать поиск новых реле для добавления в сеть?")
                         : QStringLiteral("Начать поиск новых устройств для добавления в сеть?"),
                 this);
    // Without wrapping the question stays on one line and the window grows to fit it.
    text->setWordWrap(false);
    row->addWidget(text, 1, Qt::AlignVCenter);
    layout->addLayout(row);
    layout->addWidget(MakeOkCancelButtons(this));
}

}  // namespace tavrin
