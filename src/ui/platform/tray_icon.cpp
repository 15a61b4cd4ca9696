/*
 * Creates the tray icon on demand in Show and destroys it in Hide. The menu pointer is kept apart
 * from the icon, so it can be set before the first Show and survives a Hide.
 */
#include "ui/platform/tray_icon.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace tavrin {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {}

TrayIcon::~TrayIcon() {
    Hide();
}

bool TrayIcon::IsAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::SetContextMenu(QMenu* menu) {
    // Show hands this plain pointer over again each time, so the menu must stay alive or be
    // replaced here first.
    menu_ = menu;
    if (icon_) {
        icon_->setContextMenu(menu_);
    }
}

bool TrayIcon::Show(const QIcon& icon, const QString& tooltip) {
    if (!IsAvailable()) {
        return false;
    }
    // A repeated Show reuses the icon and does not connect activated twice, which would emit
    // LeftClicked twice per click.
    if (!icon_) {
        icon_ = std::make_unique<QSystemTrayIcon>();
        connect(icon_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // Other reasons, such as a double click or the context menu request, are
                    // dropped.
                    if (reason == QSystemTrayIcon::Trigger) {
                        emit LeftClicked();
                    }
                });
    }
    icon_->setIcon(icon);
    icon_->setToolTip(tooltip.left(kMaxTooltip));
    icon_->setContextMenu(menu_);
    icon_->show();
    return true;
}

void TrayIcon::Hide() {
    if (icon_) {
        icon_->hide();
        icon_.reset();
    }
}

bool TrayIcon::IsShown() const {
    return icon_ && icon_->isVisible();
}

}  // namespace tavrin
