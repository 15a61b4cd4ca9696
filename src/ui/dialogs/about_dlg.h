#pragma once

#include <QDialog>
#include <QString>

namespace tavrin {

// "О программе": the logo, the program's version and the maker's contacts; the two links
// open with the desktop's handler.
class AboutDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 137;
    static constexpr const char* kWebAddress = "https://tavrin.example.org/";
    static constexpr const char* kMailAddress = "mailto:support@tavrin.example.org";

    explicit AboutDlg(QWidget* parent = nullptr);

    // "Версия %d.%02d" of the program's major and minor version.
    static QString VersionText(int major, int minor);
};

}  // namespace tavrin
