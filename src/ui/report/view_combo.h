#pragma once

#include <QComboBox>
#include <QStringList>

namespace tavrin {

// The drop-down lists of the views (filters, order): fixed items, the menu face at 12 px,
// the first item selected.
class ViewCombo : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kFontPixels = 12;
    static constexpr int kMinFontPixels = 9;
    static constexpr int kWidth = 135;
    static constexpr int kHeight = 22;

    ViewCombo(QWidget* parent, int controlId, const QStringList& items);

    // Selects an item without reporting a change (a reset by the view itself).
    void Reset(int index = 0);

    // The width the combo needs to show its longest item whole, in its current font.
    int NeededWidth() const;

private:
    // The largest font up to kFontPixels in which every item fits the fixed width.
    void FitFont();
};

}  // namespace tavrin
