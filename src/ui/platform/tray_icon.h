#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace tavrin {

// The station's icon in the notification area. Where the desktop has none, Show fails and
// the caller minimises its frame instead, so the operator can always get the station back.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxTooltip = 127;

    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    static bool IsAvailable();

    // The menu opened by the right button; not owned.
    void SetContextMenu(QMenu* menu);
    // False (and nothing shown) when there is no notification area.
    bool Show(const QIcon& icon, const QString& tooltip);
    // Harmless when not shown.
    void Hide();
    bool IsShown() const;

signals:
    // Left click (or activation from the keyboard).
    void LeftClicked();

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
    QMenu* menu_ = nullptr;
};

}  // namespace tavrin
