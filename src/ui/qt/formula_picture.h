// The three pictures that state the problem in the three-field notation of
// scheduling theory ("1 |", the processing time with the learning effect,
// "| Σ C_i ."). They are drawn by a small painter routine from a list of
// symbols, so they stay sharp at any scale and need no artwork.
#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <QWidget>
#include <vector>

namespace learnsched::qt {

// One symbol of a formula: a base text with an optional subscript and
// superscript. A large operator carries its limits above and below instead
// of beside it; a superscript may carry a subscript of its own (α_j).
struct FormulaSymbol {
    QString base;
    bool italic = false;
    QString sub;
    QString sup;
    QString supSub;
    bool largeOperator = false;
};

using Formula = std::vector<FormulaSymbol>;

// 1 |
Formula machinePicture();
// p_j(E(v)) = a_j − b_j · (Σ_{l=1}^{v} e_l)^{α_j}
Formula processingTimePicture();
// | Σ C_i .
Formula objectivePicture();

class FormulaPicture : public QWidget {
    Q_OBJECT
public:
    // nominal: the size the picture is laid out for; it grows when the
    // fonts at hand need more room, so nothing is cut off.
    FormulaPicture(Formula formula, QSize nominal, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The width and height the symbols need.
    QSize contentSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Extent {
        int width = 0;
        int top = 0;     // highest ink above the baseline (negative)
        int bottom = 0;  // lowest ink below the baseline
    };
    // Lays the symbols out on one baseline; draws them when painter is not
    // null.
    Extent layout(class QPainter* painter, int left, int baseline) const;
    QFont baseFont(bool italic) const;
    QFont scriptFont(bool italic) const;
    QFont operatorFont() const;

    Formula formula_;
    QSize nominal_;
};

}  // namespace learnsched::qt
