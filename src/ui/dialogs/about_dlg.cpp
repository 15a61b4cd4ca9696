/*
 * Builds the about window: a grid with the logo, the program's name and version, and the contacts
 * in three columns, with the buttons below. Both links are made by MakeLink, which sends a click
 * or key press to OpenLink. The texts shown here are separate from the addresses opened, which are
 * the dialog's public constants, so a changed contact needs both edited.
 */
#include "ui/dialogs/about_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_parts.h"
#include "ui/draw/station_art.h"
#include "ui/platform/control_id.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {
namespace {

// The maker's contacts (neutral placeholders for this station's own build).
constexpr const char* kMakerName = "Служба поддержки станции";
constexpr const char* kMakerPhone = "Тел.: +7 (000) 000-00-00";
constexpr const char* kWebText = "tavrin.example.org";
constexpr const char* kMailText = "support@tavrin.example.org";

QLabel* MakeLink(QWidget* parent, int id, const char* text, const char* address) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    // Both values go into one arg call, so a percent sequence inside the address, such as "%2", is
    // not taken for a placeholder.
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                       .arg(QString::fromUtf8(address), QString::fromUtf8(text)));
    // Links go through the station's open-link function, never straight to the desktop.
    label->setOpenExternalLinks(false);
    // Keyboard access is asked for as well, so the links can be reached and opened without a
    // mouse.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label is also the connection's context object, so the connection ends when the label is
    // destroyed.
    QObject::connect(label, &QLabel::linkActivated, label,
                     [](const QString& link) { OpenLink(QUrl(link)); });
    SetControlId(label, id);
    return label;
}

QString ProgramVersionText() {
#if defined(TAVRIN_VERSION_MAJOR) && defined(TAVRIN_VERSION_MINOR)
    return AboutDlg::VersionText(TAVRIN_VERSION_MAJOR, TAVRIN_VERSION_MINOR);
#else
    // A build without the version macros shows the bare word with no number.
    return QStringLiteral("Версия");
#endif
}

}  // namespace

QString AboutDlg::VersionText(int major, int minor) {
    // The minor number is padded with zeros to two digits: 3 and 7 give "3.07", 3 and 12 give
    // "3.12". A longer minor number is not cut.
    return QStringLiteral("Версия %1.%2").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
}

AboutDlg::AboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("О программе"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);

    auto* logo = new QLabel(this);
    logo->setPixmap(StationLogo(QSize(64, 64)));
    // The logo spans three rows, so the texts beside it keep their own row heights.
    grid->addWidget(logo, 0, 0, 3, 1, Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(MakeText(QStringLiteral("Программа мониторинга"), this), 0, 1);
    QLabel* version = MakeText(ProgramVersionText(), this);
    SetControlId(version, 1004);
    grid->addWidget(version, 1, 1);

    grid->addWidget(MakeText(QString::fromUtf8(kMakerName), this), 0, 2);
    grid->addWidget(MakeText(QString::fromUtf8(kMakerPhone), this), 1, 2);
    grid->addWidget(MakeLink(this, 1007, kWebText, kWebAddress), 2, 2);
    grid->addWidget(MakeLink(this, 1008, kMailText, kMailAddress), 3, 2);
    // The middle column takes the spare width, which keeps the contacts at the right when the
    // window grows.
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(16);

    layout->addWidget(MakeOkCancelButtons(this, false));
}

}  // namespace tavrin
