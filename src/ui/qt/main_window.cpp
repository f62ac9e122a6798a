#include "ui/qt/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

#include "model/number_text.h"
#include "ui/qt/chart_windows.h"
#include "ui/qt/formula_picture.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/progress_dialog.h"

namespace learnsched::qt {

namespace {

// The colour of the desktop background in the classic scheme, a dark blue
// that reads well on the button face.
const QColor kDesktopBlue(0x0A, 0x24, 0x6A);
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kGreen(0x00, 0x80, 0x00);

// The window's font: the sans serif of the old dialogs where it exists,
// otherwise the narrowest sans serif at hand, 11 pixels high.
QFont windowFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                   QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Arimo"),
                   QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(11);
    return f;
}

QFont arialFont(int pixels)
{
    QFont f;
    f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                   QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(pixels);
    return f;
}

QFont sized(int pixels, bool bold = false)
{
    QFont f = windowFont();
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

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
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A lowered rectangular frame around one control (a TBevel).
QFrame* bevel(const QString& name, QWidget* content)
{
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

QString q(const std::string& s) { return QString::fromStdString(s); }

// The width of a text in the font the widget will show it in: its own font
// when it has one, otherwise the window's (the widget has no parent yet, so
// it cannot inherit it).
int textWidth(const QWidget* w, const QString& text)
{
    const QFont f = w->testAttribute(Qt::WA_SetFont) ? w->font() : windowFont();
    return QFontMetrics(f).horizontalAdvance(text);
}

// Wide enough for the longest value the result fields show.
constexpr const char* kWidestNumber = "-99999.9999999999";

// Wide enough for a chromosome of 20 jobs (one leading blank and two
// before each index) and for the dash line.
QString widestSequence()
{
    QString s = QStringLiteral(" ");
    for (int i = 0; i < kMaxJobs; ++i) s += QStringLiteral("  19");
    return s;
}

}  // namespace

class MainWindow::WindowSink final : public MessageSink {
public:
    explicit WindowSink(MainWindow& w) : w_(w) {}
    void showError(const std::string& boxText) override { w_.showBox(applicationTitle(), q(boxText), true); }
    void showPowReport(const std::string& text) override { w_.showBox(executableFileName(), q(text), false); }

private:
    MainWindow& w_;
};

// Called on the worker thread; the window's thread reads the numbers on its
// own timer.
class MainWindow::Hooks final : public CommandHooks {
public:
    explicit Hooks(MainWindow& w) : w_(w) {}
    void progress(Phase phase, std::int64_t done, std::int64_t total) override
    {
        w_.phase_.store(static_cast<int>(phase));
        w_.done_.store(done);
        w_.total_.store(total);
        w_.reported_.store(true);
    }
    bool cancelRequested() override { return w_.cancel_.load(); }

private:
    MainWindow& w_;
};

MainWindow::MainWindow(MessageBoxes& boxes, QWidget* parent)
    : QMainWindow(parent), boxes_(boxes), sink_(std::make_unique<WindowSink>(*this)), form_(*sink_)
{
    exitProcess_ = [this] { form_.koniec1Click(); };
    buildWindow();
    syncFromForm();
    form_.setListener(this);

    progress_ = new CommandProgressDialog(this);
    connect(progress_, &CommandProgressDialog::cancelRequested, this, [this] { cancel_.store(true); });
    showTimer_.setSingleShot(true);
    showTimer_.setInterval(250);
    connect(&showTimer_, &QTimer::timeout, this, &MainWindow::showProgressDialog);
    progressTimer_.setInterval(100);
    connect(&progressTimer_, &QTimer::timeout, this, &MainWindow::updateProgress);

    connect(qApp, &QApplication::focusChanged, this, &MainWindow::onFocusChanged);
    applyLocale();
}

MainWindow::~MainWindow()
{
    form_.setListener(nullptr);
    if (worker_.joinable()) {
        // Only reached when the window is destroyed under a running command
        // (a test tearing down): stop it and wait. A box the command is
        // waiting for is answered without being shown.
        destroying_ = true;
        cancel_.store(true);
        while (!workerDone_.load()) {
            QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
            QThread::msleep(1);
        }
        if (worker_.joinable()) worker_.join();
    }
}

// ---------------------------------------------------------------- layout

void MainWindow::buildWindow()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Problem szeregowania zadan z efektem uczenia sie"));
    setFont(windowFont());

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(3);
    layout->addWidget(buildProblemGroup());

    auto* columns = new QHBoxLayout;
    columns->setSpacing(6);
    auto* left = new QVBoxLayout;
    left->setSpacing(3);
    left->addWidget(buildPictureStrip(), 0, Qt::AlignLeft);
    left->addWidget(buildEvolutionGroup(), 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(3);
    right->addWidget(buildEnumerationGroup());
    right->addWidget(buildResultGroup(QStringLiteral("Heurystyka"), QStringLiteral("GroupBox4"), FieldId::HCmax,
                                      QStringLiteral("Bevel13"), FieldId::wynikh, QStringLiteral("Bevel12")));
    right->addWidget(buildResultGroup(QStringLiteral("Hybryda genetyczno-zstępujący"), QStringLiteral("GroupBox5"),
                                      FieldId::SGCmax, QStringLiteral("Bevel14"), FieldId::wynikhg,
                                      QStringLiteral("Bevel7")));
    columns->addLayout(left);
    columns->addLayout(right);
    layout->addLayout(columns);
    layout->addWidget(buildPopulationGroup());
    setCentralWidget(central);

    buildStatusBar();
    buildMenu();
    setTabOrderChain();
    // The window takes the size of its contents and keeps it.
    this->layout()->setSizeConstraint(QLayout::SetFixedSize);
    edit(FieldId::los)->setFocus();
}

QLineEdit* MainWindow::makeEdit(FieldId field, int width)
{
    auto* e = new QLineEdit;
    e->setObjectName(q(fieldName(field)));
    e->setFixedWidth(width);
    controls_[static_cast<int>(field)] = e;
    connect(e, &QLineEdit::textEdited, this, [this, field](const QString& text) {
        form_.userEdit(field, text.toStdString());
    });
    e->installEventFilter(this);
    return e;
}

QLabel* MainWindow::makeResultLabel(FieldId field)
{
    QLabel* l = makeLabel(QString(), q(fieldName(field)));
    controls_[static_cast<int>(field)] = l;
    return l;
}

QWidget* MainWindow::buildProblemGroup()
{
    auto* group = new QGroupBox(QStringLiteral("Parametry problemu"));
    group->setObjectName(QStringLiteral("GroupBox6"));
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(6, 4, 6, 6);
    row->setSpacing(8);

    // The job count.
    auto* countBlock = new QFrame;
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
    losuj_ = new QPushButton(QStringLiteral("losuj"));
    losuj_->setObjectName(QStringLiteral("losuj"));
    losuj_->setFixedWidth(textWidth(losuj_, losuj_->text()) + 18);
    losuj_->installEventFilter(this);
    connect(losuj_, &QPushButton::clicked, this, [this] { form_.losujClick(); });
    countLine->addWidget(losuj_);
    count->addLayout(countLine);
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
    for (int r = 0; r < 2; ++r) {
        QLabel* lead = makeLabel(QString::fromUtf8(rows[r].caption), QString::fromUtf8(rows[r].name));
        lead->setContentsMargins(0, 0, 4, 0);
        jobs->addWidget(lead, 2 * r, 0, Qt::AlignLeft | Qt::AlignBottom);
        for (int j = 0; j < kMaxJobs; ++j) {
            const FieldId f = r == 0 ? aField(j) : eField(j);
            const QString caption = QString::fromUtf8(rows[r].prefix) + QString::number(j + 1);
            QLabel* c = makeLabel(caption, caption + QStringLiteral("Label"));
            jobCaptions_[r * kMaxJobs + j] = c;
            jobs->addWidget(c, 2 * r, j + 1, Qt::AlignLeft | Qt::AlignBottom);
            jobs->addWidget(makeEdit(f, 25), 2 * r + 1, j + 1);
        }
        if (r == 0) jobs->setRowMinimumHeight(2, 0);
    }
    row->addLayout(jobs);
    row->addStretch(1);
    return group;
}

QWidget* MainWindow::buildPictureStrip()
{
    auto* strip = new QFrame;
    strip->setObjectName(QStringLiteral("Bevel16"));
    strip->setFrameShape(QFrame::Panel);
    strip->setFrameShadow(QFrame::Sunken);
    auto* l = new QHBoxLayout(strip);
    l->setContentsMargins(3, 2, 3, 2);
    l->setSpacing(0);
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

QWidget* MainWindow::buildEvolutionGroup()
{
    auto* group = new QGroupBox(QStringLiteral("Parametry ewolucji"));
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* box = new QVBoxLayout(group);
    box->setContentsMargins(6, 4, 6, 6);
    box->setSpacing(4);

    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(6);
    rows->setVerticalSpacing(3);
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
        if (f.field == FieldId::pmx1) {
            auto* pair = new QHBoxLayout;
            pair->setSpacing(4);
            pair->addWidget(makeEdit(FieldId::pmx1, 25));
            pair->addWidget(makeEdit(FieldId::pmx2, 25));
            pair->addStretch(1);
            rows->addLayout(pair, r, 1);
        } else {
            rows->addWidget(makeEdit(f.field, 49), r, 1, Qt::AlignLeft);
        }
        ++r;
    }
    rows->addWidget(makeLabel(QStringLiteral("algorytm selekcji  : zmodyfikowana ruletka dyskrymiująca"),
                              QStringLiteral("StaticText6")),
                    r, 0, 1, 2);
    rows->setColumnStretch(1, 1);
    box->addLayout(rows);

    button1_ = new QPushButton(QStringLiteral("Oblicz"));
    button1_->setObjectName(QStringLiteral("Button1"));
    button1_->setFont(sized(13));
    setTextColour(button1_, kDesktopBlue, QPalette::ButtonText);
    button1_->setMinimumWidth(90);
    button1_->installEventFilter(this);
    connect(button1_, &QPushButton::clicked, this, [this] { startCommand(1); });
    box->addWidget(button1_, 0, Qt::AlignHCenter);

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
    value->setMinimumWidth(textWidth(value, QString::fromUtf8(kWidestNumber)) + 10);
    value->setMaximumWidth(QWIDGETSIZE_MAX);
    results->addWidget(bevel(QStringLiteral("Bevel9"), value), 1, 1);
    box->addLayout(results);
    box->addStretch(1);
    return group;
}

QWidget* MainWindow::buildEnumerationGroup()
{
    auto* group = new QGroupBox(QStringLiteral("Przegląd zupelny"));
    group->setObjectName(QStringLiteral("GroupBox3"));
    auto* box = new QVBoxLayout(group);
    box->setContentsMargins(6, 4, 6, 6);
    box->setSpacing(3);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    button2_ = new QPushButton(QStringLiteral("Oblicz"));
    button2_->setObjectName(QStringLiteral("Button2"));
    button2_->setFont(arialFont(13));
    setTextColour(button2_, kRed, QPalette::ButtonText);
    button2_->setMinimumWidth(80);
    button2_->installEventFilter(this);
    connect(button2_, &QPushButton::clicked, this, [this] { startCommand(2); });
    top->addWidget(button2_, 0, Qt::AlignTop);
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
    optimum->setFont(sized(13, true));
    setTextColour(optimum, kDesktopBlue);
    optimum->setMinimumWidth(textWidth(optimum, QString::fromUtf8(kWidestNumber)));
    results->addWidget(bevel(QStringLiteral("Bevel1"), optimum), 1, 1);
    box->addLayout(results);

    QLabel* order = makeResultLabel(FieldId::wynikpz);
    order->setMinimumWidth(std::max(textWidth(order, QString::fromUtf8(kDashLine)),
                                    textWidth(order, widestSequence())));
    box->addWidget(bevel(QStringLiteral("Bevel15"), order));
    return group;
}

QWidget* MainWindow::buildResultGroup(const QString& title, const QString& name, FieldId value,
                                      const QString& valueBevel, FieldId sequence, const QString& sequenceBevel)
{
    auto* group = new QGroupBox(title);
    group->setObjectName(name);
    auto* box = new QVBoxLayout(group);
    box->setContentsMargins(6, 2, 6, 6);
    box->setSpacing(3);
    QLineEdit* e = makeEdit(value, 0);
    e->setFixedWidth(textWidth(e, QString::fromUtf8(kWidestNumber)) + 10);
    box->addWidget(bevel(valueBevel, e), 0, Qt::AlignRight);
    QLabel* order = makeResultLabel(sequence);
    order->setMinimumWidth(std::max(textWidth(order, QString::fromUtf8(kDashLine)),
                                    textWidth(order, widestSequence())));
    box->addWidget(bevel(sequenceBevel, order));
    return group;
}

QWidget* MainWindow::buildPopulationGroup()
{
    auto* group = new QGroupBox(QStringLiteral("Przegląd populacji"));
    group->setObjectName(QStringLiteral("GroupBox2"));
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(6, 2, 6, 6);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(2);
    QLabel* heading = makeLabel(QStringLiteral("C H R O M O S O M Y"), QStringLiteral("Label5"));
    heading->setFont(arialFont(9));
    grid->addWidget(heading, 0, 2, Qt::AlignHCenter);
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
        if (rows[r].look != 0) {
            v->setFont(sized(11, true));
            setTextColour(v, rows[r].look == 1 ? kGreen : kRed);
        }
        v->setMinimumWidth(textWidth(v, QString::fromUtf8(kWidestNumber)));
        grid->addWidget(v, r + 1, 1);
        QLabel* c = makeResultLabel(rows[r].chromosome);
        c->setMinimumWidth(std::max(textWidth(c, QString::fromUtf8(kDashLine)),
                                    textWidth(c, widestSequence())));
        grid->addWidget(bevel(QString::fromUtf8(rows[r].frame), c), r + 1, 2);
    }
    grid->setColumnStretch(2, 1);
    return group;
}

void MainWindow::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    QLabel* first = makeLabel(QStringLiteral("System symulacji strojenia algorytmów  genetycznych - 2006"),
                              QStringLiteral("StatusPanel1"));
    first->setFixedWidth(380);
    QLabel* second = makeLabel(QString(), QStringLiteral("StatusPanel2"));
    second->setFixedWidth(100);
    for (QLabel* panel : {first, second}) {
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        bar->addWidget(panel);
    }
}

void MainWindow::buildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* file = bar->addMenu(QStringLiteral("&Plik"));
    file->setObjectName(QStringLiteral("N1"));
    koniec_ = file->addAction(QStringLiteral("koniec"));
    koniec_->setObjectName(QStringLiteral("koniec1"));
    connect(koniec_, &QAction::triggered, this, [this] { exitProcess_(); });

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
        QAction* a = ranges->addAction(QString::fromUtf8(captions[p - 1]));
        a->setObjectName(QStringLiteral("par%1").arg(p));
        a->setCheckable(true);
        presets_[p - 1] = a;
        connect(a, &QAction::triggered, this, [this, p] {
            form_.parClick(p);
            // The menu toggled the item itself; the form has the last word.
            for (int i = 1; i <= 4; ++i) presets_[i - 1]->setChecked(form_.checked(i));
        });
    }

    charts_ = new ChartWindows(*this);
    bar->addMenu(charts_->menu());

    info_ = bar->addAction(QStringLiteral("Info"));
    info_->setObjectName(QStringLiteral("info1"));
}

void MainWindow::setTabOrderChain()
{
    std::vector<QWidget*> chain = {edit(FieldId::los),      button1_,           edit(FieldId::lpokolen),
                                   edit(FieldId::pmx2),     edit(FieldId::prodzicielska), edit(FieldId::pmx1),
                                   edit(FieldId::pmutacji), edit(FieldId::wynikAG), button2_,
                                   edit(FieldId::HCmax),    edit(FieldId::SGCmax)};
    for (int j = 0; j < kMaxJobs; ++j) chain.push_back(edit(aField(j)));
    for (int j = 0; j < kMaxJobs; ++j) chain.push_back(edit(eField(j)));
    chain.push_back(edit(FieldId::MaskEdit1));
    chain.push_back(losuj_);
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) QWidget::setTabOrder(chain[i], chain[i + 1]);
    QWidget::setTabOrder(chain.back(), chain.front());
}

// ---------------------------------------------------------------- form state

QLineEdit* MainWindow::edit(FieldId field) const { return qobject_cast<QLineEdit*>(control(field)); }

QString MainWindow::shownText(FieldId field) const
{
    QWidget* w = control(field);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    return {};
}

QLabel* MainWindow::jobCaption(FieldId jobField) const
{
    if (!isJobField(jobField)) return nullptr;
    return jobCaptions_[static_cast<int>(jobField) - static_cast<int>(FieldId::a1)];
}

void MainWindow::applyText(FieldId field, const QString& text)
{
    QWidget* w = control(field);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);  // a program write: emits no textEdited, so no rule runs
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
}

void MainWindow::syncFromForm()
{
    for (int i = 0; i < kFieldCount; ++i) applyText(static_cast<FieldId>(i), q(form_.text(static_cast<FieldId>(i))));
    for (int j = 0; j < kMaxJobs; ++j)
        for (FieldId f : {aField(j), eField(j)}) {
            control(f)->setEnabled(form_.enabled(f));
            jobCaption(f)->setEnabled(form_.enabled(f));
        }
    for (int p = 1; p <= 4; ++p) presets_[p - 1]->setChecked(form_.checked(p));
}

void MainWindow::textChanged(FieldId field, const std::string& text)
{
    if (QThread::currentThread() == thread()) {
        applyText(field, q(text));
        return;
    }
    // From the command's thread: the text travels with the call, so the
    // window's thread never reads the form while the command runs.
    QMetaObject::invokeMethod(
        this, [this, field, t = q(text)] { applyText(field, t); }, Qt::QueuedConnection);
}

void MainWindow::enabledChanged(FieldId jobField, bool enabled)
{
    auto apply = [this, jobField, enabled] {
        control(jobField)->setEnabled(enabled);
        if (QLabel* c = jobCaption(jobField)) c->setEnabled(enabled);
    };
    if (QThread::currentThread() == thread())
        apply();
    else
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

void MainWindow::checkChanged(int preset, bool checked)
{
    auto apply = [this, preset, checked] { presets_[preset - 1]->setChecked(checked); };
    if (QThread::currentThread() == thread())
        apply();
    else
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- focus and input

int MainWindow::fieldOfControl(const QWidget* widget) const
{
    for (int i = 0; i < kFieldCount; ++i)
        if (controls_[i] == widget) return i;
    return -1;
}

bool MainWindow::isFormControl(const QWidget* widget) const
{
    if (widget == button1_ || widget == button2_ || widget == losuj_) return true;
    const int f = fieldOfControl(widget);
    return f >= 0 && qobject_cast<const QLineEdit*>(widget);
}

// A field's exit rule runs when the focus moves from it to another control
// of the window: by Tab, or by a click on a field or button, which moves the
// focus before the click is delivered, so the rule runs before the button's
// command. The menu, the boxes and the progress dialog take no focus in this
// sense: they leave the window's focus where it is.
void MainWindow::onFocusChanged(QWidget*, QWidget* now)
{
    if (!now || now == current_ || !isFormControl(now)) return;
    QWidget* left = current_;
    current_ = now;
    if (!left || commandRunning()) return;
    const int f = fieldOfControl(left);
    if (f < 0) return;
    const int errorsBefore = errorsShown_;
    form_.fieldExit(static_cast<FieldId>(f));
    if (errorsShown_ != errorsBefore) {
        // The rule failed and its box has been shown: the click that moved
        // the focus (if a click did) does not go on to run its command. Its
        // press is delivered right after this returns; anything later is a
        // new action.
        swallowPress_ = true;
        QTimer::singleShot(0, this, [this] { swallowPress_ = false; });
    }
}

bool MainWindow::blocksWhileRunning(QObject* watched, QEvent* event) const
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    // The window's own QWindow sees the input first (before any focus
    // change a click would make), then its widgets.
    if (auto* window = qobject_cast<QWindow*>(watched)) return window == windowHandle();
    if (auto* w = qobject_cast<QWidget*>(watched)) {
        QWidget* top = w->window();
        return top == this || qobject_cast<QMenu*>(top);
    }
    return qobject_cast<QAction*>(watched) != nullptr;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Until the progress dialog appears (and its modality takes over), input
    // to the window is dropped here.
    if (commandRunning() && blocksWhileRunning(watched, event)) return true;
    if (swallowPress_ && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && isFormControl(w)) {
            swallowPress_ = false;
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- events

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        form_.FormShow();
    }
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange) {
        if (commandRunning())
            localePending_ = true;  // the command reads the separator: change it afterwards
        else
            applyLocale();
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (commandRunning()) {
        // Stop the command first; the window closes when it has ended.
        cancel_.store(true);
        closePending_ = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::applyLocale()
{
    const QString point = QLocale().decimalPoint();
    char separator = '.';
    if (point.size() == 1 && point.at(0).unicode() < 0x80) separator = static_cast<char>(point.at(0).unicode());
    setDecimalSeparator(separator);
}

// ---------------------------------------------------------------- commands

void MainWindow::startCommand(int button)
{
    if (commandRunning()) return;
    cancel_.store(false);
    workerDone_.store(false);
    reported_.store(false);
    done_.store(0);
    total_.store(0);
    elapsed_.start();
    progress_->restart();
    qApp->installEventFilter(this);
    // Short commands finish before the dialog would appear; the dialog
    // comes up for the longer ones.
    showTimer_.start();
    progressTimer_.start();
    worker_ = std::thread([this, button] {
        Hooks hooks(*this);
        try {
            if (button == 1)
                form_.Button1Click(&hooks);
            else
                form_.Button2Click(&hooks);
        } catch (...) {
            // TForm1 shows every error of its own; anything else gets an
            // empty box, as the application's last resort does.
            sink_->showError(std::string());
        }
        // Queued behind the command's last text, so every result is shown
        // when this arrives.
        QMetaObject::invokeMethod(this, [this] { finishCommand(); }, Qt::QueuedConnection);
        workerDone_.store(true);
    });
}

void MainWindow::finishCommand()
{
    if (worker_.joinable()) worker_.join();
    if (destroying_) return;
    showTimer_.stop();
    progressTimer_.stop();
    progress_->hide();
    qApp->removeEventFilter(this);
    if (localePending_) {
        localePending_ = false;
        applyLocale();
    }
    emit commandFinished();
    if (closePending_) {
        closePending_ = false;
        close();
    }
}

void MainWindow::showProgressDialog()
{
    showTimer_.stop();
    if (!commandRunning() || progress_->isVisible()) return;
    updateProgress();
    progress_->show();
}

void MainWindow::updateProgress()
{
    progress_->showProgress(reported_.load(), static_cast<Phase>(phase_.load()), done_.load(), total_.load(),
                            static_cast<double>(elapsed_.elapsed()) / 1000.0);
}

void MainWindow::showBox(const QString& caption, const QString& text, bool isError)
{
    auto show = [this, caption, text, isError] {
        if (destroying_) return;
        if (isError) ++errorsShown_;
        QWidget* parent = this;
        if (commandRunning()) {
            // During a command the box stands over the progress dialog.
            showProgressDialog();
            parent = progress_;
        }
        boxes_.showErrorBox(parent, caption, text);
    };
    if (QThread::currentThread() == thread())
        show();
    else
        QMetaObject::invokeMethod(this, show, Qt::BlockingQueuedConnection);  // the command waits for the box
}

}  // namespace learnsched::qt
