// The window's layout: every group, field, picture, the status bar and the
// menu, with their names, texts, fonts, colours and the keyboard order.
// What the widgets do is the main window's business (main_window.cpp).
#include "ui/qt/window_layout.h"

#include <QAction>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <vector>

#include "ui/qt/formula_picture.h"
#include "ui/qt/text.h"

namespace learnsched::qt {

namespace {

// The colour of the desktop background in the classic scheme, a dark blue
// that reads well on the button face.
const QColor kDesktopBlue(0x0A, 0x24, 0x6A);
// Red marks the enumeration's button, its n=15 hint and the weakest individual's value; green
// marks only the best individual's value.
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kGreen(0x00, 0x80, 0x00);

// The window's font: the sans serif of the old dialogs where it exists,
// otherwise the narrowest sans serif at hand, 11 pixels high.
QFont windowFont()
{
    // Qt takes the first family in the list that is installed, so the glyph widths differ from one
    // machine to another. That is why the result fields are sized by measuring text and not by
    // fixed numbers.
    QFont f;
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                   QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Arimo"),
                   QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    // A size in pixels, not points, keeps the text the same height whatever the screen's
    // resolution setting; the fixed 25-pixel fields count on that.
    f.setPixelSize(11);
    return f;
}

// Same idea as windowFont, but with Arial first and the size left to the caller; the enumeration's
// button and the heading over the chromosomes use it.
QFont arialFont(int pixels)
{
    QFont f;
    f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                   QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(pixels);
    return f;
}

// The window's font at another size. A widget given the result no longer inherits the window's
// font, and textWidth notices that, so set it before measuring the widget.
QFont sized(int pixels, bool bold = false)
{
    QFont f = windowFont();
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// Colours only the active and inactive states; the disabled state keeps its own colour, so a
// disabled widget still looks disabled. Labels draw with WindowText, push buttons with ButtonText,
// so a button has to be given the other role.
void setTextColour(QWidget* w, const QColor& colour, QPalette::ColorRole role = QPalette::WindowText)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Active, role, colour);
    p.setColor(QPalette::Inactive, role, colour);
    w->setPalette(p);
}

QLabel* makeLabel(const QString& text, const QString& name, QWidget* parent = nullptr)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    // Without this a QLabel guesses whether its text is rich text; plain text shows signs such as
    // "<" and ">" just as they are written.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A lowered rectangular frame around one control (a TBevel).
QFrame* bevel(const QString& name, QWidget* content)
{
    // The frame starts without a parent and becomes the content's parent through its layout. The
    // caller must put the frame into a layout of its own, which then takes over both.
    auto* frame = new QFrame;
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setLineWidth(1);
    auto* l = new QHBoxLayout(frame);
    l->setContentsMargins(3, 2, 3, 2);
    l->addWidget(content);
    return frame;
}

// The width of a text in the font the widget will show it in: its own font
// when it has one, otherwise the window's (the widget has no parent yet, so
// it cannot inherit it).
int textWidth(const QWidget* w, const QString& text)
{
    // setFont sets WA_SetFont, so a widget with a font of its own is measured in it. Calling
    // setFont after measuring would leave a width worked out for the wrong font, too small if the
    // new one is bigger or bold.
    const QFont f = w->testAttribute(Qt::WA_SetFont) ? w->font() : windowFont();
    return QFontMetrics(f).horizontalAdvance(text);
}

// The width of a line edit that shows the whole text: the text, the
// frame and the margins the line edit keeps on either side.
int editWidthFor(const QWidget* w, const QString& text) { return textWidth(w, text) + 12; }

// Wide enough for the longest value the result fields show.
constexpr const char* kWidestNumber = "-99999.9999999999";

// Wide enough for a chromosome of 20 jobs (one leading blank and two
// before each index) and for the dash line.
QString widestSequence()
{
    // For 20 jobs this gives 1 + 20 * 4 = 81 characters. Two digits are used for all the indices,
    // so an order that mixes in one-digit ones needs no more room.
    QString s = QStringLiteral(" ");
    for (int i = 0; i < kMaxJobs; ++i) s += QStringLiteral("  19");
    return s;
}

// Creates the widgets group by group and notes them in w_ on the way. The group functions return a
// container without a parent, which buildWindow puts in place; the keyboard order comes last,
// because it reads the controls back from w_. A second build on the same window would add the
// menus and the status panels again.
class Builder {
public:
    explicit Builder(QMainWindow& window) : window_(window) {}
    WindowWidgets build()
    {
        buildWindow();
        // The caller gets a copy of the record, which outlives the builder; the widgets it points
        // to belong to the window.
        return w_;
    }

private:
    void buildWindow();
    QWidget* buildProblemGroup();
    QWidget* buildPictureStrip();
    QWidget* buildEvolutionGroup();
    QWidget* buildEnumerationGroup();
    QWidget* buildResultGroup(const QString& title, const QString& name, FieldId value, const QString& valueBevel,
                              FieldId sequence, const QString& sequenceBevel);
    QWidget* buildPopulationGroup();
    void buildStatusBar();
    void buildMenu();
    void setTabOrderChain();
    QLineEdit* makeEdit(FieldId field, int width);
    QLabel* makeResultLabel(FieldId field);
    // Gives null for a field shown in a label, since the cast succeeds only for line edits. Use it
    // for fields that makeEdit has already created.
    QLineEdit* edit(FieldId field) const { return qobject_cast<QLineEdit*>(w_.controls[static_cast<int>(field)]); }

    // Held by reference: the builder lives only as long as the call that fills the window.
    QMainWindow& window_;
    WindowWidgets w_;
};

}  // namespace

void Builder::buildWindow()
{
    window_.setObjectName(QStringLiteral("Form1"));
    window_.setWindowTitle(QStringLiteral("Problem szeregowania zadan z efektem uczenia sie"));
    // Children without a font of their own inherit this one once they are in the window. textWidth
    // assumes the same font for them beforehand, so the two must stay in step.
    window_.setFont(windowFont());

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(3);
    // The problem's fields run across the top, two columns stand below them, and the population
    // takes the full width at the bottom.
    layout->addWidget(buildProblemGroup());

    auto* columns = new QHBoxLayout;
    columns->setSpacing(6);
    auto* left = new QVBoxLayout;
    left->setSpacing(3);
    left->addWidget(buildPictureStrip(), 0, Qt::AlignLeft);
    // The stretch gives the left column's spare height to this group, so that it reaches down as
    // far as the right column; the picture strip above keeps its own height.
    left->addWidget(buildEvolutionGroup(), 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(3);
    right->addWidget(buildEnumerationGroup());
    // The heuristic and the hybrid share one layout and differ only in title, names and the two
    // fields they show.
    right->addWidget(buildResultGroup(QStringLiteral("Heurystyka"), QStringLiteral("GroupBox4"), FieldId::HCmax,
                                      QStringLiteral("Bevel13"), FieldId::wynikh, QStringLiteral("Bevel12")));
    right->addWidget(buildResultGroup(QStringLiteral("Hybryda genetyczno-zstępujący"), QStringLiteral("GroupBox5"),
                                      FieldId::SGCmax, QStringLiteral("Bevel14"), FieldId::wynikhg,
                                      QStringLiteral("Bevel7")));
    columns->addLayout(left);
    columns->addLayout(right);
    layout->addLayout(columns);
    layout->addWidget(buildPopulationGroup());
    // Must come before setTabOrderChain: the widgets have no common window until the central
    // widget is in place, and Qt refuses a tab order between widgets of different windows.
    window_.setCentralWidget(central);

    buildStatusBar();
    buildMenu();
    setTabOrderChain();
    // The window takes the size of its contents and keeps it.
    window_.layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The keyboard starts at the first field of the tab chain. The field is in the window by now,
    // so it gets the focus when the window is activated.
    edit(FieldId::los)->setFocus();
}

QLineEdit* Builder::makeEdit(FieldId field, int width)
{
    // The width is in pixels. Callers that have to measure the edit itself pass 0 and set the real
    // width afterwards; left at 0, the field would be invisible, because setFixedWidth sets both
    // the lower and the upper limit.
    auto* e = new QLineEdit;
    e->setObjectName(q(fieldName(field)));
    e->setFixedWidth(width);
    // The field's number is the index, so a field can have only one control: a second one made for
    // the same field would replace the first in the record.
    w_.controls[static_cast<int>(field)] = e;
    return e;
}

QLabel* Builder::makeResultLabel(FieldId field)
{
    // The label starts empty. The caller gives it a minimum width for the longest text expected,
    // because the window follows the size of its contents and would otherwise grow when a result
    // appears.
    QLabel* l = makeLabel(QString(), q(fieldName(field)));
    w_.controls[static_cast<int>(field)] = l;
    return l;
}

QWidget* Builder::buildProblemGroup()
{
    auto* group = new QGroupBox(QStringLiteral("Parametry problemu"));
    group->setObjectName(QStringLiteral("GroupBox6"));
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(6, 4, 6, 6);
    row->setSpacing(8);

    // The job count.
    auto* countBlock = new QFrame;
    // The same sunken frame as bevel draws, made by hand because this one holds a caption and a
    // line of controls instead of a single widget.
    countBlock->setObjectName(QStringLiteral("Bevel2"));
    countBlock->setFrameShape(QFrame::Panel);
    countBlock->setFrameShadow(QFrame::Sunken);
    auto* count = new QVBoxLayout(countBlock);
    count->setContentsMargins(5, 3, 5, 3);
    count->addWidget(makeLabel(QStringLiteral("Liczba zadań [6..20]"), QStringLiteral("Label8")));
    auto* countLine = new QHBoxLayout;
    countLine->setSpacing(4);
    QLabel* nIs = makeLabel(QStringLiteral("n="), QStringLiteral("Label12"));
    nIs->setFont(sized(13, true));
    countLine->addWidget(nIs);
    countLine->addWidget(makeEdit(FieldId::MaskEdit1, 25));
    w_.losuj = new QPushButton(QStringLiteral("losuj"));
    w_.losuj->setObjectName(QStringLiteral("losuj"));
    // The text's own width plus 18 pixels for the button's border and padding, so that it stays
    // narrow beside the job count.
    w_.losuj->setFixedWidth(textWidth(w_.losuj, w_.losuj->text()) + 18);
    countLine->addWidget(w_.losuj);
    count->addLayout(countLine);
    // Keeps the caption and the line at the top when the job fields beside them make the row
    // taller.
    count->addStretch(1);
    row->addWidget(countBlock);

    // Two rows of 20 job fields, each with its caption above it.
    auto* jobs = new QGridLayout;
    jobs->setHorizontalSpacing(1);
    jobs->setVerticalSpacing(0);
    const struct {
        const char* caption;
        const char* name;
        const char* prefix;
    } rows[2] = {{"0 <", "Label13", "a"}, {"100 >", "Label14", "e"}};
    // Row r of the table takes two grid rows, captions in 2r and fields in 2r + 1: the a fields
    // use rows 0 and 1, the e fields rows 2 and 3. Column 0 holds the bound ("0 <" or "100 >"), so
    // job j stands in column j + 1.
    for (int r = 0; r < 2; ++r) {
        QLabel* lead = makeLabel(QString::fromUtf8(rows[r].caption), QString::fromUtf8(rows[r].name));
        lead->setContentsMargins(0, 0, 4, 0);
        jobs->addWidget(lead, 2 * r, 0, Qt::AlignLeft | Qt::AlignBottom);
        for (int j = 0; j < kMaxJobs; ++j) {
            const FieldId f = r == 0 ? aField(j) : eField(j);
            // Jobs count from 0 in the code and from 1 on the screen: j = 0 gives the caption "a1"
            // and the object name "a1Label".
            const QString caption = QString::fromUtf8(rows[r].prefix) + QString::number(j + 1);
            QLabel* c = makeLabel(caption, caption + QStringLiteral("Label"));
            // One flat array holds both rows, the a captions first: with 20 jobs a1 is at 0, a20
            // at 19, e1 at 20 and e20 at 39.
            w_.jobCaptions[r * kMaxJobs + j] = c;
            jobs->addWidget(c, 2 * r, j + 1, Qt::AlignLeft | Qt::AlignBottom);
            jobs->addWidget(makeEdit(f, 25), 2 * r + 1, j + 1);
        }
        if (r == 0) jobs->setRowMinimumHeight(2, 0);
    }
    row->addLayout(jobs);
    row->addStretch(1);
    return group;
}

QWidget* Builder::buildPictureStrip()
{
    auto* strip = new QFrame;
    strip->setObjectName(QStringLiteral("Bevel16"));
    strip->setFrameShape(QFrame::Panel);
    strip->setFrameShadow(QFrame::Sunken);
    auto* l = new QHBoxLayout(strip);
    l->setContentsMargins(3, 2, 3, 2);
    l->setSpacing(0);
    // Holds the function that makes the formula, not the formula, so it is made only in the loop
    // below. The table's order is the order on the screen from left to right; the object names do
    // not follow it.
    const struct {
        Formula (*formula)();
        QSize size;
        const char* name;
    } pictures[3] = {{&machinePicture, {33, 28}, "Image2"},
                     {&processingTimePicture, {137, 28}, "Image1"},
                     {&objectivePicture, {65, 28}, "Image3"}};
    for (const auto& p : pictures) {
        auto* picture = new FormulaPicture(p.formula(), p.size);
        picture->setObjectName(QString::fromUtf8(p.name));
        l->addWidget(picture);
    }
    return strip;
}

QWidget* Builder::buildEvolutionGroup()
{
    auto* group = new QGroupBox(QStringLiteral("Parametry ewolucji"));
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* box = new QVBoxLayout(group);
    box->setContentsMargins(6, 4, 6, 6);
    box->setSpacing(4);

    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(6);
    rows->setVerticalSpacing(3);
    // One entry is one row of the grid, in this order. A new parameter needs only an entry here,
    // unless its row holds more than one field, as the crossover points do.
    const struct {
        const char* caption;
        const char* name;
        FieldId field;
    } fields[] = {
        {"Początkowa liczba osobników :", "StaticText1", FieldId::los},
        {"liczba pokoleń :", "StaticText2", FieldId::lpokolen},
        {"pula rodzicielska :", "StaticText3", FieldId::prodzicielska},
        {"punkty krzyżowania PMX : ", "StaticText4", FieldId::pmx1},
        {" prawdopodobieństwo mutacji :", "StaticText5", FieldId::pmutacji},
    };
    int r = 0;
    for (const auto& f : fields) {
        rows->addWidget(makeLabel(QString::fromUtf8(f.caption), QString::fromUtf8(f.name)), r, 0);
        // This entry stands for two fields: pmx2 has no entry of its own and is made here, beside
        // pmx1. The stretch after them keeps the pair together on the left.
        if (f.field == FieldId::pmx1) {
            auto* pair = new QHBoxLayout;
            pair->setSpacing(4);
            pair->addWidget(makeEdit(FieldId::pmx1, 25));
            pair->addWidget(makeEdit(FieldId::pmx2, 25));
            pair->addStretch(1);
            rows->addLayout(pair, r, 1);
        } else {
            // Ten digits show whole: any population, pool or generation
            // count the integer fields take.
            QLineEdit* e = makeEdit(f.field, 0);
            // The edit has to exist before it can be measured, hence the 0 above and the real
            // width here.
            e->setFixedWidth(editWidthFor(e, QStringLiteral("2000000000")));
            rows->addWidget(e, r, 1, Qt::AlignLeft);
        }
        ++r;
    }
    // After the loop r is the first free row, 5 with the five entries above; the text spans both
    // columns, so its length does not widen the captions' column.
    rows->addWidget(makeLabel(QStringLiteral("algorytm selekcji  : zmodyfikowana ruletka dyskrymiująca"),
                              QStringLiteral("StaticText6")),
                    r, 0, 1, 2);
    // Spare width goes to the fields' column, which keeps the captions narrow and the fields next
    // to them.
    rows->setColumnStretch(1, 1);
    box->addLayout(rows);

    w_.button1 = new QPushButton(QStringLiteral("Oblicz"));
    w_.button1->setObjectName(QStringLiteral("Button1"));
    w_.button1->setFont(sized(13));
    setTextColour(w_.button1, kDesktopBlue, QPalette::ButtonText);
    w_.button1->setMinimumWidth(90);
    box->addWidget(w_.button1, 0, Qt::AlignHCenter);

    auto* results = new QGridLayout;
    results->setHorizontalSpacing(8);
    results->setVerticalSpacing(1);
    QLabel* timeHeading = makeLabel(QStringLiteral("Czas obliczeń [ s , ms ]"), QStringLiteral("Label6"));
    timeHeading->setFont(sized(13));
    QLabel* valueHeading = makeLabel(QStringLiteral("Wynik"), QStringLiteral("Label10"));
    valueHeading->setFont(sized(13));
    results->addWidget(timeHeading, 0, 0);
    results->addWidget(valueHeading, 0, 1);
    QLabel* time = makeResultLabel(FieldId::TimeClock);
    time->setMinimumWidth(textWidth(time, QString::fromUtf8(kWidestNumber)));
    results->addWidget(bevel(QStringLiteral("Bevel8"), time), 1, 0);
    QLineEdit* value = makeEdit(FieldId::wynikAG, 0);
    // Ten pixels more than the text, for the frame and margins of a line edit; the label beside it
    // needs no such allowance.
    value->setMinimumWidth(textWidth(value, QString::fromUtf8(kWidestNumber)) + 10);
    // makeEdit fixed the upper limit at 0 as well; lifting it lets the field fill its frame.
    value->setMaximumWidth(QWIDGETSIZE_MAX);
    results->addWidget(bevel(QStringLiteral("Bevel9"), value), 1, 1);
    box->addLayout(results);
    // This group is stretched to the height of the right column; the spare height collects here,
    // below the results, and does not pull the rows apart.
    box->addStretch(1);
    return group;
}

QWidget* Builder::buildEnumerationGroup()
{
    auto* group = new QGroupBox(QStringLiteral("Przegląd zupelny"));
    group->setObjectName(QStringLiteral("GroupBox3"));
    auto* box = new QVBoxLayout(group);
    box->setContentsMargins(6, 4, 6, 6);
    box->setSpacing(3);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    w_.button2 = new QPushButton(QStringLiteral("Oblicz"));
    w_.button2->setObjectName(QStringLiteral("Button2"));
    w_.button2->setFont(arialFont(13));
    setTextColour(w_.button2, kRed, QPalette::ButtonText);
    w_.button2->setMinimumWidth(80);
    // The button stays level with the first of the three hints and is not centred against them.
    top->addWidget(w_.button2, 0, Qt::AlignTop);
    auto* hints = new QVBoxLayout;
    hints->setSpacing(0);
    hints->addWidget(makeLabel(QStringLiteral("n=10 czas obliczeń ok 15s"), QStringLiteral("StaticText8")));
    hints->addWidget(makeLabel(QStringLiteral("n=11 czas obliczeń od 300 do 600s"), QStringLiteral("StaticText7")));
    QLabel* days = makeLabel(QStringLiteral("n=15 czas obliczeń od 4 do 12 dni"), QStringLiteral("StaticText9"));
    setTextColour(days, kRed);
    hints->addWidget(days);
    top->addLayout(hints);
    top->addStretch(1);
    box->addLayout(top);

    auto* results = new QGridLayout;
    results->setHorizontalSpacing(8);
    results->setVerticalSpacing(1);
    QLabel* timeHeading = makeLabel(QStringLiteral("Czas obliczeń [ s , ms ]"), QStringLiteral("Label7"));
    timeHeading->setFont(sized(13));
    QLabel* valueHeading = makeLabel(QStringLiteral("Wynik"), QStringLiteral("Label1"));
    valueHeading->setFont(sized(13));
    results->addWidget(timeHeading, 0, 0);
    results->addWidget(valueHeading, 0, 1);
    QLabel* time = makeResultLabel(FieldId::TimeClockPZ);
    time->setMinimumWidth(textWidth(time, QString::fromUtf8(kWidestNumber)));
    results->addWidget(bevel(QStringLiteral("Bevel10"), time), 1, 0);
    QLabel* optimum = makeResultLabel(FieldId::PZCmax);
    // The font comes before the width two lines down: textWidth has to see the bold 13-pixel font,
    // or the optimum would be measured in the window's smaller one.
    optimum->setFont(sized(13, true));
    setTextColour(optimum, kDesktopBlue);
    optimum->setMinimumWidth(textWidth(optimum, QString::fromUtf8(kWidestNumber)));
    results->addWidget(bevel(QStringLiteral("Bevel1"), optimum), 1, 1);
    box->addLayout(results);

    QLabel* order = makeResultLabel(FieldId::wynikpz);
    // Which of the two is wider depends on the font found on the machine, so both are measured and
    // the larger taken. The label then has room for the dash line as well as for a full order.
    order->setMinimumWidth(std::max(textWidth(order, QString::fromUtf8(kDashLine)),
                                    textWidth(order, widestSequence())));
    box->addWidget(bevel(QStringLiteral("Bevel15"), order));
    return group;
}

QWidget* Builder::buildResultGroup(const QString& title, const QString& name, FieldId value,
                                      const QString& valueBevel, FieldId sequence, const QString& sequenceBevel)
{
    auto* group = new QGroupBox(title);
    group->setObjectName(name);
    auto* box = new QVBoxLayout(group);
    box->setContentsMargins(6, 2, 6, 6);
    box->setSpacing(3);
    QLineEdit* e = makeEdit(value, 0);
    // Fixed, not just a minimum: the value stays a compact box at the right edge, while the order
    // below it takes the whole width of the group.
    e->setFixedWidth(textWidth(e, QString::fromUtf8(kWidestNumber)) + 10);
    box->addWidget(bevel(valueBevel, e), 0, Qt::AlignRight);
    QLabel* order = makeResultLabel(sequence);
    order->setMinimumWidth(std::max(textWidth(order, QString::fromUtf8(kDashLine)),
                                    textWidth(order, widestSequence())));
    box->addWidget(bevel(sequenceBevel, order));
    return group;
}

QWidget* Builder::buildPopulationGroup()
{
    auto* group = new QGroupBox(QStringLiteral("Przegląd populacji"));
    group->setObjectName(QStringLiteral("GroupBox2"));
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(6, 2, 6, 6);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(2);
    QLabel* heading = makeLabel(QStringLiteral("C H R O M O S O M Y"), QStringLiteral("Label5"));
    heading->setFont(arialFont(9));
    // Column 2 holds the chromosomes, so the heading is centred over them; row 0 is its own, which
    // is why the individuals below start at row 1.
    grid->addWidget(heading, 0, 2, Qt::AlignHCenter);
    // One entry is one line of the overview: caption, value, chromosome. The frame is for the
    // chromosome; the value stands without one.
    const struct {
        const char* caption;
        const char* name;
        FieldId value;
        FieldId chromosome;
        const char* frame;
        int look;  // 0 plain, 1 bold green, 2 bold red
    } rows[4] = {
        {"Najlepszy osobnik", "Label2", FieldId::GCmax, FieldId::wynik1, "Bevel3", 1},
        {"kolejny osobnik (nr. 2)", "Label3", FieldId::G2Cmax, FieldId::wynik2, "Bevel4", 0},
        {"Pula", "Label15", FieldId::G3Cmax, FieldId::wynik3, "Bevel5", 0},
        {"Najsłabszy osobnik", "Label4", FieldId::G4Cmax, FieldId::wynik4, "Bevel6", 2},
    };
    for (int r = 0; r < 4; ++r) {
        grid->addWidget(makeLabel(QString::fromUtf8(rows[r].caption), QString::fromUtf8(rows[r].name)), r + 1, 0);
        QLabel* v = makeResultLabel(rows[r].value);
        // The bold font has to be set before the minimum width is measured below, or the best and
        // the weakest value would get the width of plain text.
        if (rows[r].look != 0) {
            v->setFont(sized(11, true));
            // Only looks 1 and 2 get here, so whatever is not 1 is red; a further look would need
            // a branch of its own.
            setTextColour(v, rows[r].look == 1 ? kGreen : kRed);
        }
        v->setMinimumWidth(textWidth(v, QString::fromUtf8(kWidestNumber)));
        grid->addWidget(v, r + 1, 1);
        QLabel* c = makeResultLabel(rows[r].chromosome);
        c->setMinimumWidth(std::max(textWidth(c, QString::fromUtf8(kDashLine)),
                                    textWidth(c, widestSequence())));
        grid->addWidget(bevel(QString::fromUtf8(rows[r].frame), c), r + 1, 2);
    }
    // The chromosomes take the spare width; captions and values stay as wide as their texts.
    grid->setColumnStretch(2, 1);
    return group;
}

void Builder::buildStatusBar()
{
    // statusBar creates the bar on the first call and hands it to the window; menuBar below does
    // the same.
    QStatusBar* bar = window_.statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    // The window has a fixed size, so a grip for resizing would have nothing to do.
    bar->setSizeGripEnabled(false);
    QLabel* first = makeLabel(QStringLiteral("System symulacji strojenia algorytmów  genetycznych - 2006"),
                              QStringLiteral("StatusPanel1"));
    first->setFixedWidth(380);
    QLabel* second = makeLabel(QString(), QStringLiteral("StatusPanel2"));
    second->setFixedWidth(100);
    for (QLabel* panel : {first, second}) {
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        // Added as ordinary, not permanent, widgets: a temporary message shown in the bar covers
        // both panels until it is cleared.
        bar->addWidget(panel);
    }
}

void Builder::buildMenu()
{
    QMenuBar* bar = window_.menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* file = bar->addMenu(QStringLiteral("&Plik"));
    file->setObjectName(QStringLiteral("N1"));
    // The menu owns its actions; the record keeps pointers to them so that the main window can
    // connect them. Nothing is connected here.
    w_.openInstance = file->addAction(QStringLiteral("Otwórz instancję…"));
    w_.openInstance->setObjectName(QStringLiteral("otworzInstancje"));
    w_.saveInstance = file->addAction(QStringLiteral("Zapisz instancję…"));
    w_.saveInstance->setObjectName(QStringLiteral("zapiszInstancje"));
    w_.openInstance->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    w_.saveInstance->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    file->addSeparator();
    w_.openResults = file->addAction(QStringLiteral("Otwórz wyniki eksperymentu…"));
    w_.openResults->setObjectName(QStringLiteral("otworzWyniki"));
    // Shift sets this apart from Ctrl+O, which opens an instance.
    w_.openResults->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    file->addSeparator();
    w_.koniec = file->addAction(QStringLiteral("koniec"));
    w_.koniec->setObjectName(QStringLiteral("koniec1"));

    QMenu* options = bar->addMenu(QStringLiteral("Opcje"));
    options->setObjectName(QStringLiteral("Opcje1"));
    QMenu* ranges = options->addMenu(QStringLiteral("Parametry"));
    ranges->setObjectName(QStringLiteral("Parametry1"));
    const char* const captions[4] = {
        "a(0,500), b(0,0.1), e<1,10>, L(0,2)",
        "a(0,500), b(0,0.05), e<1,100>, L(0,1)",
        "a(0,1000), b(0,0.001), e<1,4>, L(0,4)",
        "a(0,10), b(0,0.1), e<1,10>, L(0,0.1)",
    };
    for (int p = 1; p <= 4; ++p) {
        // Presets count from 1 in the object names and from 0 in the arrays: p = 1 takes
        // captions[0], is named "par1" and is kept in presets[0].
        QAction* a = ranges->addAction(QString::fromUtf8(captions[p - 1]));
        a->setObjectName(QStringLiteral("par%1").arg(p));
        // The four actions are not in an exclusive group, so ticking one does not untick the
        // others; code that wants a single tick has to clear the rest itself.
        a->setCheckable(true);
        w_.presets[p - 1] = a;
    }

    // An action placed straight on the bar, not a menu: a click triggers it at once, with nothing
    // dropping down.
    w_.info = bar->addAction(QStringLiteral("Info"));
    w_.info->setObjectName(QStringLiteral("info1"));
}

void Builder::setTabOrderChain()
{
    // The order is set by hand and differs from the one on the screen: pmx2 comes before the
    // parent pool, and pmx1 after it. Only line edits and buttons belong here; edit would give
    // null for a result shown in a label.
    std::vector<QWidget*> chain = {edit(FieldId::los),      w_.button1,           edit(FieldId::lpokolen),
                                   edit(FieldId::pmx2),     edit(FieldId::prodzicielska), edit(FieldId::pmx1),
                                   edit(FieldId::pmutacji), edit(FieldId::wynikAG), w_.button2,
                                   edit(FieldId::HCmax),    edit(FieldId::SGCmax)};
    // All the a fields come first, then all the e fields, so Tab runs along a row and not down a
    // job's column.
    for (int j = 0; j < kMaxJobs; ++j) chain.push_back(edit(aField(j)));
    for (int j = 0; j < kMaxJobs; ++j) chain.push_back(edit(eField(j)));
    chain.push_back(edit(FieldId::MaskEdit1));
    chain.push_back(w_.losuj);
    // setTabOrder puts its second widget right after its first, so the pairs must be linked from
    // front to back. With 20 jobs the chain has 11 + 40 + 2 = 53 widgets, linked by 52 calls.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) QWidget::setTabOrder(chain[i], chain[i + 1]);
    // Joins losuj to the first field, so that Tab goes round in a ring.
    QWidget::setTabOrder(chain.back(), chain.front());
}

// The builder is a temporary that ends with this call; the window keeps the widgets, and the
// returned record stays usable as long as they exist.
WindowWidgets buildWindowLayout(QMainWindow& window) { return Builder(window).build(); }

}  // namespace learnsched::qt
