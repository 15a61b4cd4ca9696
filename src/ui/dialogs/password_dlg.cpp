/*
 * Asks for a controller's password and hands it to the Engine under that controller's address. The
 * caller learns just whether the operator confirmed; the text itself does not come back through
 * the dialog.
 */
#include "ui/dialogs/password_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/draw/common_masked_image_draw.h"
#include "ui/draw/station_art.h"
#include "ui/platform/control_id.h"

namespace tavrin {
namespace {

// The key, drawn masked over the dialog's background on every paint.
class KeyPicture final : public QWidget {
public:
    explicit KeyPicture(QWidget* parent) : QWidget(parent), image_(KeyImage()), mask_(KeyMask()) {
        // Eight pixels larger than the image in each direction, which leaves room around the key.
        setFixedSize(image_.size() + QSize(8, 8));
        SetControlId(this, 1028);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        TCommonMaskedImageDraw::Draw(painter, rect(), image_, &mask_);
    }

private:
    QImage image_;
    QImage mask_;
};

}  // namespace

// The empty list means that this dialog asks ControllerDlg for no notifications of its own.
PasswordDlg::PasswordDlg(uint8_t address, QWidget* parent) : ControllerDlg(address, {}, parent) {
    setWindowTitle(QStringLiteral("Требуется ввод пароля"));
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* row = new QHBoxLayout;
    row->addWidget(new KeyPicture(this), 0, Qt::AlignTop);
    auto* entry = new QVBoxLayout;
    entry->addWidget(MakeLine(QStringLiteral("Введите пароль доступа к контроллеру"), this));
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    password_->setMaxLength(kMaxPasswordLength);
    SetControlId(password_, 1029);
    entry->addWidget(password_);
    entry->addStretch(1);
    row->addLayout(entry, 1);
    layout->addLayout(row);
    layout->addWidget(MakeOkCancelButtons(this));
    password_->setFocus();
}

void PasswordDlg::accept() {
    const QString text = password_->text();
    // An empty password leaves the dialog open without a message, and nothing is stored once the
    // dialog is closed.
    if (text.isEmpty() || IsClosed()) {
        return;
    }
    // Stored before done(), so the password is already with the Engine when exec() returns
    // Accepted.
    engine().SetEnteredPassword(Address(), text.left(kMaxPasswordLength).toStdString());
    done(Accepted);
}

}  // namespace tavrin
