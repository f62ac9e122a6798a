/*
 * Builds the three formulas as lists of symbols and paints one, centred, in a widget of fixed
 * size. A single routine, layout, both measures and draws: without a painter it returns the
 * extent, with one it also writes the text, so the two cannot disagree. The size hint comes from a
 * measuring pass, and a paint measures first to find the left edge and baseline, then lays out
 * again to draw.
 */
#include "ui/qt/formula_picture.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <utility>

namespace learnsched::qt {

namespace {

// An empty script means none. supSub is drawn only together with a sup, since it hangs on its
// right end.
FormulaSymbol sym(QString base, bool italic = false, QString sub = {}, QString sup = {}, QString supSub = {})
{
    FormulaSymbol s;
    s.base = std::move(base);
    s.italic = italic;
    s.sub = std::move(sub);
    s.sup = std::move(sup);
    s.supSub = std::move(supSub);
    return s;
}

// Without limits the sign stays an ordinary symbol in the base font; a single limit is enough to
// make it a large operator.
FormulaSymbol sum(QString lower = {}, QString upper = {})
{
    FormulaSymbol s = sym(QStringLiteral("\u03A3"));
    s.sub = std::move(lower);
    s.sup = std::move(upper);
    s.largeOperator = !s.sub.isEmpty() || !s.sup.isEmpty();
    return s;
}

const QStringList kSerifFamilies = {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
                                    QStringLiteral("DejaVu Serif"), QStringLiteral("serif")};

}  // namespace

Formula machinePicture() { return {sym(QStringLiteral("1")), sym(QStringLiteral(" |"))}; }

// The gaps are characters of the base texts, because layout adds none between ordinary symbols.
// The exponent belongs to the closing parenthesis, so it lands to its right.
Formula processingTimePicture()
{
    return {
        sym(QStringLiteral("p"), true, QStringLiteral("j")),
        sym(QStringLiteral("(")),
        sym(QStringLiteral("E"), true),
        sym(QStringLiteral("(")),
        sym(QStringLiteral("v"), true),
        sym(QStringLiteral("))")),
        sym(QStringLiteral(" = ")),
        sym(QStringLiteral("a"), true, QStringLiteral("j")),
        sym(QStringLiteral(" \u2212 ")),
        sym(QStringLiteral("b"), true, QStringLiteral("j")),
        sym(QStringLiteral("\u2009\u00B7\u2009")),
        sym(QStringLiteral("(")),
        sum(QStringLiteral("l=1"), QStringLiteral("v")),
        sym(QStringLiteral("e"), true, QStringLiteral("l")),
        sym(QStringLiteral(")"), false, {}, QStringLiteral("\u03B1"), QStringLiteral("j")),
    };
}

Formula objectivePicture()
{
    return {sym(QStringLiteral("| ")), sum(), sym(QStringLiteral("C"), true, QStringLiteral("i")),
            sym(QStringLiteral(" ."))};
}

FormulaPicture::FormulaPicture(Formula formula, QSize nominal, QWidget* parent)
    : QWidget(parent), formula_(std::move(formula)), nominal_(nominal)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont FormulaPicture::baseFont(bool italic) const
{
    QFont f;
    f.setFamilies(kSerifFamilies);
    f.setPixelSize(13);
    f.setItalic(italic);
    return f;
}

QFont FormulaPicture::scriptFont(bool italic) const
{
    QFont f = baseFont(italic);
    f.setPixelSize(9);
    return f;
}

QFont FormulaPicture::operatorFont() const
{
    QFont f = baseFont(false);
    f.setPixelSize(14);
    return f;
}

QSize FormulaPicture::contentSize() const
{
    const Extent e = layout(nullptr, 0, 0);
    return {e.width, e.bottom - e.top};
}

// Each dimension grows on its own: a nominal 100 x 20 with a need of 120 x 18 gives 120 x 20.
QSize FormulaPicture::sizeHint() const
{
    const QSize need = contentSize() + QSize(4, 2);
    return nominal_.expandedTo(need);
}

FormulaPicture::Extent FormulaPicture::layout(QPainter* painter, int left, int baseline) const
{
    int x = left;
    int top = 0, bottom = 0;  // relative to the baseline, top negative
    // Returns the text's advance but leaves x alone, so the caller decides how far to move. A
    // positive dy lowers the text.
    auto put = [&](const QFont& font, const QString& text, int px, int dy) {
        const QFontMetrics fm(font);
        if (painter) {
            painter->setFont(font);
            painter->drawText(QPoint(px, baseline + dy), text);
        }
        top = std::min(top, dy - fm.ascent());
        bottom = std::max(bottom, dy + fm.descent());
        return fm.horizontalAdvance(text);
    };
    for (const FormulaSymbol& s : formula_) {
        if (s.largeOperator) {
            const QFont op = operatorFont();
            const QFont script = scriptFont(true);
            const QFontMetrics om(op), sm(script);
            const int opWidth = om.horizontalAdvance(s.base);
            // The widest of the three sets the column and the others are centred in it: an
            // operator of 9 under a limit of 13 starts 2 pixels in, and x moves on by 14.
            const int width = std::max({opWidth, sm.horizontalAdvance(s.sup), sm.horizontalAdvance(s.sub)});
            const QRect ink = om.tightBoundingRect(s.base);
            // The operator is centred on the middle of the text; its limits
            // sit just above and below its ink.
            const int opDy = 2;
            put(op, s.base, x + (width - opWidth) / 2, opDy);
            if (!s.sup.isEmpty())
                put(script, s.sup, x + (width - sm.horizontalAdvance(s.sup)) / 2, opDy + ink.top() - sm.descent());
            if (!s.sub.isEmpty())
                put(script, s.sub, x + (width - sm.horizontalAdvance(s.sub)) / 2, opDy + ink.bottom() + sm.ascent());
            x += width + 1;
            continue;
        }
        const QFont base = baseFont(s.italic);
        x += put(base, s.base, x, 0);
        // Both scripts start at the same x, so the wider one sets the advance: a subscript of 4
        // beside a superscript of 5 with its own subscript of 3 moves x by 8.
        int scripts = 0;
        if (!s.sub.isEmpty()) scripts = put(scriptFont(true), s.sub, x, 3);
        if (!s.sup.isEmpty()) {
            // Raised by half the base ascent and one pixel: an ascent of 12 gives -7.
            const int supDy = -QFontMetrics(base).ascent() / 2 - 1;
            int w = put(scriptFont(true), s.sup, x, supDy);
            if (!s.supSub.isEmpty()) {
                QFont tiny = scriptFont(true);
                tiny.setPixelSize(7);
                w += put(tiny, s.supSub, x + w, supDy + 3);
            }
            scripts = std::max(scripts, w);
        }
        x += scripts;
    }
    return {x - left, top, bottom};
}

void FormulaPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(palette().color(QPalette::WindowText));
    // Centre the formula's ink in the picture.
    const Extent e = layout(nullptr, 0, 0);
    // In a widget narrower than the formula, the start stays visible and the end is cut.
    const int left = std::max(0, (width() - e.width) / 2);
    // Top is negative, so subtracting it moves down from the ink's upper edge to the baseline:
    // height 30, top -12 and bottom 6 give 6 + 12 = 18.
    const int baseline = (height() - (e.bottom - e.top)) / 2 - e.top;
    layout(&p, left, baseline);
}

}  // namespace learnsched::qt
