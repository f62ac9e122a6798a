// Widget tests of the main window on the offscreen platform. Message boxes
// are recorded instead of shown; "koniec", closing and a failed start run
// in a child process (this executable, started again with
// LEARNSCHED_UI_QT_CHILD set).
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTranslator>
#include <QGuiApplication>
#include <QEventLoop>
#include <QCloseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "model/instance_file.h"
#include "model/number_text.h"
#include "model/problem_state.h"
#include "model/random_source.h"
#include "model/session.h"
#include "solvers/enumeration.h"
#include "ui/form.h"
#include "ui/qt/application.h"
#include "ui/qt/chart_windows.h"
#include "ui/qt/main_window.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/progress_dialog.h"
#include "ui/qt/text.h"

using namespace learnsched;
using learnsched::qt::MainWindow;

namespace {

struct ShownBox {
    QString caption;
    QString text;
    bool onWindowThread;
    bool modal;
    bool dialogVisible;  // the progress dialog stood behind the box
};

// Records the boxes. With `blocking`, a box stays open (in its own event
// loop, as a real one) until closeBoxes closes it.
class RecordingBoxes final : public qt::MessageBoxes {
public:
    void showErrorBox(QWidget*, const QString& caption, const QString& text, bool modal) override
    {
        bool dialogVisible = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("CommandProgress") && w->isVisible()) dialogVisible = true;
        shown.push_back({caption, text, QThread::currentThread() == qApp->thread(), modal, dialogVisible});
        if (!blocking) return;
        QEventLoop loop;
        loop_ = &loop;
        if (whileOpen) QTimer::singleShot(0, &loop, whileOpen);
        loop.exec();
        loop_ = nullptr;
    }
    void closeBoxes() override
    {
        ++closed;
        if (loop_) loop_->quit();
    }
    bool open() const { return loop_ != nullptr; }
    std::vector<ShownBox> shown;
    bool blocking = false;
    // Runs inside a blocking box's event loop, as the user's next action.
    std::function<void()> whileOpen;
    int closed = 0;

private:
    QEventLoop* loop_ = nullptr;
};

// Collects the boxes of a headless run of the form.
class CollectingSink final : public MessageSink {
public:
    void showError(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> errors;
};

using learnsched::qt::q;

const FieldId kButton1Fields[] = {FieldId::HCmax, FieldId::wynikh, FieldId::wynikAG, FieldId::GCmax,
                                  FieldId::wynik1, FieldId::G2Cmax, FieldId::wynik2, FieldId::G3Cmax,
                                  FieldId::wynik3, FieldId::G4Cmax, FieldId::wynik4, FieldId::SGCmax,
                                  FieldId::wynikhg};
const FieldId kButton2Fields[] = {FieldId::PZCmax, FieldId::wynikpz};

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<RecordingBoxes> boxes_;
    std::unique_ptr<MainWindow> w_;

    // Moves the focus into the field the way Tab or a click does (so the
    // rule of the field left runs) and types text over its content.
    void enter(FieldId f, const QString& text)
    {
        QLineEdit* e = w_->edit(f);
        e->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), e);
        e->selectAll();
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        else
            QTest::keyClicks(e, text);
    }

    // A click as the window system delivers it: to the window first, which
    // hands it to the widget under the pointer.
    void click(QWidget* widget)
    {
        QWidget* top = widget->window();
        const QPoint at = widget->mapTo(top, widget->rect().center());
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
    }

    // The window manager's close request: it reaches the window unless a
    // modal window blocks it (then the toolkit drops it), and arrives as a
    // close event.
    void requestClose(QWidget* window)
    {
        QVERIFY2(!QGuiApplication::modalWindow(), "a modal window would drop the close request");
        QCloseEvent close;
        QApplication::sendEvent(window, &close);
    }

    // Chooses "Zapisz instancję…" (by Ctrl+S where the focus is, or from
    // the menu), then in its dialog moves `filterSteps` along the list of
    // filters (down to the last, then up), types `path` and presses Enter.
    // Returns the file then written, or an empty text.
    QString saveThroughDialog(bool byShortcut, const QString& path, int filterSteps)
    {
        if (byShortcut)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        else
            w_->saveInstanceAction()->trigger();
        auto* dialog = w_->findChild<QFileDialog*>(QStringLiteral("zapiszInstancjeDialog"));
        if (!dialog) return {};
        if (dialog->windowModality() != Qt::WindowModal || dialog->acceptMode() != QFileDialog::AcceptSave) return {};
        auto* filters = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!filters || !name) return {};
        for (int k = 0; k < filterSteps; ++k)
            QTest::keyClick(filters, k < filters->count() - 1 ? Qt::Key_Down : Qt::Key_Up);
        name->setText(path);
        QSignalSpy chosen(dialog, &QFileDialog::fileSelected);
        QTest::keyClick(name, Qt::Key_Return);
        if (chosen.count() != 1) return {};
        const QString written = chosen.at(0).at(0).toString();
        // Closed and gone.
        if (!QTest::qWaitFor([this] { return !w_->findChild<QFileDialog*>(); }, 2000)) return {};
        return QFile::exists(written) ? written : QString();
    }

    // The window's session.
    ProblemState& problem() { return w_->session().problem; }
    std::uint32_t randomState() { return w_->session().random.state(); }
    char decimalSeparator() { return w_->session().format.decimalSeparator; }

    bool waitForCommand(int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (w_->commandRunning() && t.elapsed() < timeoutMs) QTest::qWait(10);
        return !w_->commandRunning();
    }

private slots:
    void init()
    {
        QLocale::setDefault(QLocale::c());
        boxes_ = std::make_unique<RecordingBoxes>();
        w_ = std::make_unique<MainWindow>(*boxes_);
        w_->show();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    }

    void cleanup()
    {
        w_.reset();
        boxes_.reset();
        QLocale::setDefault(QLocale::c());
    }

    void startState()
    {
        QCOMPARE(w_->windowTitle(), QStringLiteral("Problem szeregowania zadan z efektem uczenia sie"));
        const std::pair<FieldId, const char*> texts[] = {
            {FieldId::los, "5000"},       {FieldId::lpokolen, "20"},     {FieldId::prodzicielska, "1000"},
            {FieldId::pmx1, "4"},         {FieldId::pmx2, "6"},          {FieldId::pmutacji, "10"},
            {FieldId::MaskEdit1, "10"},   {FieldId::HCmax, "HCmax"},     {FieldId::TimeClock, "TimeClock"},
            {FieldId::wynikAG, "wynikAG"}, {FieldId::GCmax, "GCmax"},    {FieldId::G2Cmax, "G2Cmax"},
            {FieldId::G3Cmax, "GpulaCmax"}, {FieldId::G4Cmax, "GlastCmax"}, {FieldId::SGCmax, "SGCmax"},
            {FieldId::TimeClockPZ, "TimeClockPZ"}, {FieldId::PZCmax, "PZCmax"},
        };
        for (const auto& [f, t] : texts) QCOMPARE(w_->shownText(f), QString::fromUtf8(t));
        for (FieldId f : {FieldId::wynik1, FieldId::wynik2, FieldId::wynik3, FieldId::wynik4, FieldId::wynikh,
                          FieldId::wynikhg, FieldId::wynikpz})
            QCOMPARE(w_->shownText(f), QString::fromUtf8(kDashLine));
        for (int j = 0; j < kMaxJobs; ++j) {
            for (FieldId f : {aField(j), eField(j)}) {
                QVERIFY(w_->shownText(f).isEmpty());
                QCOMPARE(w_->control(f)->isEnabled(), j < 10);
                QCOMPARE(w_->jobCaption(f)->isEnabled(), j < 10);
                QCOMPARE(w_->control(f)->width(), 25);
            }
            QCOMPARE(w_->jobCaption(aField(j))->text(), QStringLiteral("a%1").arg(j + 1));
            QCOMPARE(w_->jobCaption(eField(j))->text(), QStringLiteral("e%1").arg(j + 1));
        }
        for (int p = 1; p <= 4; ++p) QCOMPARE(w_->presetAction(p)->isChecked(), p == 1);
        QCOMPARE(w_->presetAction(3)->text(), QStringLiteral("a(0,1000), b(0,0.001), e<1,4>, L(0,4)"));

        const std::pair<const char*, const char*> groups[] = {
            {"GroupBox6", "Parametry problemu"},  {"GroupBox3", "Przegląd zupelny"},
            {"GroupBox1", "Parametry ewolucji"},  {"GroupBox4", "Heurystyka"},
            {"GroupBox5", "Hybryda genetyczno-zstępujący"}, {"GroupBox2", "Przegląd populacji"},
        };
        for (const auto& [name, title] : groups) {
            auto* g = w_->findChild<QGroupBox*>(QString::fromUtf8(name));
            QVERIFY2(g, name);
            QCOMPARE(g->title(), QString::fromUtf8(title));
        }
        const std::pair<const char*, const char*> labels[] = {
            {"Label8", "Liczba zadań [6..20]"}, {"Label12", "n="}, {"Label13", "0 <"}, {"Label14", "100 >"},
            {"StaticText4", "punkty krzyżowania PMX : "}, {"StaticText5", " prawdopodobieństwo mutacji :"},
            {"StaticText6", "algorytm selekcji  : zmodyfikowana ruletka dyskrymiująca"},
            {"StaticText9", "n=15 czas obliczeń od 4 do 12 dni"}, {"Label5", "C H R O M O S O M Y"},
            {"Label3", "kolejny osobnik (nr. 2)"}, {"Label4", "Najsłabszy osobnik"},
            {"StatusPanel1", "System symulacji strojenia algorytmów  genetycznych - 2006"}, {"StatusPanel2", ""},
        };
        for (const auto& [name, text] : labels) {
            auto* l = w_->findChild<QLabel*>(QString::fromUtf8(name));
            QVERIFY2(l, name);
            QCOMPARE(l->text(), QString::fromUtf8(text));
        }
        QCOMPARE(w_->findChild<QLabel*>(QStringLiteral("StatusPanel1"))->width(), 380);
        QCOMPARE(w_->findChild<QLabel*>(QStringLiteral("StatusPanel2"))->width(), 100);
        QCOMPARE(w_->button1()->text(), QStringLiteral("Oblicz"));
        QCOMPARE(w_->button1()->font().pixelSize(), 13);
        QCOMPARE(w_->button2()->palette().color(QPalette::ButtonText), QColor(Qt::red));
        QVERIFY(static_cast<QLabel*>(w_->control(FieldId::PZCmax))->font().bold());
        QCOMPARE(w_->control(FieldId::GCmax)->palette().color(QPalette::WindowText), QColor(0, 0x80, 0));

        // The menu: "&Plik" > "koniec", "Opcje" > "Parametry" > presets,
        // "Widok" > the chart windows, "Info".
        QStringList top;
        for (QAction* a : w_->menuBar()->actions()) top << a->text();
        QCOMPARE(top, (QStringList{QStringLiteral("&Plik"), QStringLiteral("Opcje"), QStringLiteral("Widok"),
                                   QStringLiteral("Info")}));
        QCOMPARE(w_->koniecAction()->text(), QStringLiteral("koniec"));
        QVERIFY(!w_->infoAction()->menu());
    }

    // "Plik" holds the two instance items and the results browser's item
    // above "koniec"; what the instance items do once
    // their dialog has given a path: a saved instance loads back, a refused
    // file shows its error and changes nothing, and the next dialog opens in
    // the folder last used.
    void instanceFilesFromTheFileMenu()
    {
        QStringList items;
        for (QAction* a : w_->menuBar()->actions().first()->menu()->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(items, (QStringList{QStringLiteral("Otwórz instancję…"), QStringLiteral("Zapisz instancję…"),
                                     QStringLiteral("-"), QStringLiteral("Otwórz wyniki eksperymentu…"),
                                     QStringLiteral("-"), QStringLiteral("koniec")}));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString saved = dir.filePath(QStringLiteral("domyslna.txt"));
        const ProblemState before = problem();
        QVERIFY(w_->saveInstanceFile(saved));
        QCOMPARE(w_->instanceFolder(), dir.path());
        w_->losujButton()->click();
        QVERIFY(problem().a[0] != before.a[0]);

        const QString bad = dir.filePath(QStringLiteral("zla.txt"));
        {
            QFile f(bad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("7\n1 2 3\n");
        }
        const float drawn = problem().a[0];
        QVERIFY(!w_->openInstanceFile(bad));
        QCOMPARE(boxes_->shown.size(), std::size_t{1});
        QCOMPARE(problem().a[0], drawn);

        QVERIFY(w_->openInstanceFile(saved));
        QCOMPARE(problem().n, before.n);
        for (int j = 0; j < before.n; ++j) {
            QCOMPARE(problem().a[j], before.a[j]);
            QCOMPARE(problem().b[j], before.b[j]);
            QCOMPARE(problem().e[j], before.e[j]);
            QCOMPARE(problem().L[j], before.L[j]);
        }
        QCOMPARE(w_->shownText(FieldId::a1), QStringLiteral("380"));
    }

    // "Zapisz instancję…" (Ctrl+S) runs the rule of the field being edited
    // first, as leaving it would, so that the file holds what the fields
    // show. A text the rule refuses (it shows its box, or puts another text
    // in) saves nothing, and no dialog opens.
    void savingAppliesThePendingFieldRule()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        enter(FieldId::MaskEdit1, QStringLiteral("7"));
        QCOMPARE(problem().n, 10);
        const QString saved = saveThroughDialog(true, dir.filePath(QStringLiteral("siedem")), 0);
        QCOMPARE(saved, dir.filePath(QStringLiteral("siedem.txt")));
        QCOMPARE(problem().n, 7);
        QCOMPARE(readInstanceFile(saved.toStdString()).n, 7);
        QVERIFY(boxes_->shown.empty());
        // Back from the dialog, the focus is where it was.
        w_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
        QCOMPARE(QApplication::focusWidget(), w_->edit(FieldId::MaskEdit1));

        const std::tuple<FieldId, const char*, const char*, std::size_t> refused[] = {
            {FieldId::MaskEdit1, "25", "10", 0},  // n stays 7
            {FieldId::MaskEdit1, "x", "x", 1},    // the conversion error's box
            {aField(0), "0", "100", 0},           // a stays as it was
            {eField(0), "100", "EE", 0},
        };
        for (const auto& [field, typed, shown, boxes] : refused) {
            enter(field, QString::fromUtf8(typed));
            boxes_->shown.clear();
            const float a0 = problem().a[0];
            const int e0 = problem().e[0];
            QTest::keyClick(w_->edit(field), Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(w_->shownText(field), QString::fromUtf8(shown));
            QCOMPARE(boxes_->shown.size(), boxes);
            QVERIFY2(!w_->findChild<QFileDialog*>(), typed);
            QCOMPARE(problem().n, 7);
            QCOMPARE(problem().a[0], a0);
            QCOMPARE(problem().e[0], e0);
            if (field == FieldId::MaskEdit1) enter(field, QStringLiteral("7"));
        }
    }

    // The save dialog adds ".txt" to a name without a suffix while the
    // instances' filter is chosen, and leaves every other name as typed.
    void saveDialogAddsTheSuffixOfItsFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("written");
        QTest::newRow("no suffix, instances") << "instancja" << 0 << "instancja.txt";
        QTest::newRow("own suffix, instances") << "instancja.dat" << 0 << "instancja.dat";
        QTest::newRow("no suffix, all files") << "instancja" << 1 << "instancja";
        QTest::newRow("back to instances") << "instancja" << 2 << "instancja.txt";
    }

    void saveDialogAddsTheSuffixOfItsFilter()
    {
        QFETCH(QString, typed);
        QFETCH(int, filter);
        QFETCH(QString, written);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString saved = saveThroughDialog(false, dir.filePath(typed), filter);
        QCOMPARE(saved, dir.filePath(written));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
    }

    // The program's own items have shortcuts, which work from a field being
    // edited; the items of the original menu have none, and no two share
    // one.
    void shortcutsOfTheProgramsOwnItems()
    {
        const std::pair<QAction*, const char*> keys[] = {
            {w_->openInstanceAction(), "Ctrl+O"},
            {w_->saveInstanceAction(), "Ctrl+S"},
            {w_->openResultsAction(), "Ctrl+Shift+O"},
            {w_->charts()->evolutionAction(), "Ctrl+1"},
            {w_->charts()->scheduleAction(), "Ctrl+2"},
        };
        for (const auto& [action, key] : keys) QCOMPARE(action->shortcut(), QKeySequence(QString::fromLatin1(key)));
        for (QAction* a : {w_->koniecAction(), w_->infoAction(), w_->presetAction(1), w_->presetAction(2),
                           w_->presetAction(3), w_->presetAction(4)})
            QVERIFY2(a->shortcut().isEmpty(), qPrintable(a->text()));
        QList<QKeySequence> taken;
        for (QAction* a : w_->findChildren<QAction*>()) {
            if (a->shortcut().isEmpty()) continue;
            QVERIFY2(!taken.contains(a->shortcut()), qPrintable(a->shortcut().toString()));
            taken << a->shortcut();
        }
        QCOMPARE(taken.size(), 5);

        enter(FieldId::lpokolen, QStringLiteral("30"));
        for (const auto& [key, window] : {std::pair{Qt::Key_2, static_cast<QWidget*>(w_->charts()->scheduleWindow())},
                                          std::pair{Qt::Key_1, static_cast<QWidget*>(w_->charts()->evolutionWindow())}}) {
            w_->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w_.get()));
            QVERIFY(!window->isVisible());
            QTest::keyClick(w_->edit(FieldId::lpokolen), key, Qt::ControlModifier);
            QTRY_VERIFY(window->isVisible());
            QCOMPARE(w_->shownText(FieldId::lpokolen), QStringLiteral("30"));
        }
        QVERIFY(boxes_->shown.empty());
    }

    void infoDoesNothing()
    {
        enter(FieldId::lpokolen, QStringLiteral("x"));
        std::array<QString, kFieldCount> before;
        for (int i = 0; i < kFieldCount; ++i) before[i] = w_->shownText(static_cast<FieldId>(i));
        w_->infoAction()->trigger();
        for (int i = 0; i < kFieldCount; ++i) QCOMPARE(w_->shownText(static_cast<FieldId>(i)), before[i]);
        QVERIFY(boxes_->shown.empty());
    }

    // Tab walks the order los, Button1, lpokolen, pmx2, prodzicielska,
    // pmx1, pmutacji, wynikAG, Button2, HCmax, SGCmax, the enabled job
    // fields, MaskEdit1, losuj and back; leaving an empty job field shows
    // the conversion error with '' in it.
    void tabOrderSkipsDisabledJobFields()
    {
        QStringList expected = {"Button1", "lpokolen", "pmx2", "prodzicielska", "pmx1",  "pmutacji",
                                "wynikAG", "Button2",  "HCmax", "SGCmax"};
        for (int j = 1; j <= 10; ++j) expected << QStringLiteral("a%1").arg(j);
        for (int j = 1; j <= 10; ++j) expected << QStringLiteral("e%1").arg(j);
        expected << "MaskEdit1" << "losuj" << "los";
        QCOMPARE(QApplication::focusWidget(), w_->edit(FieldId::los));
        QStringList visited;
        for (int i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, expected);
        // Ten empty a fields and ten empty e fields were left.
        QCOMPARE(boxes_->shown.size(), std::size_t{20});
        QCOMPARE(boxes_->shown.front().text, QStringLiteral("'' is not a valid floating point value."));
        QCOMPARE(boxes_->shown.back().text, QStringLiteral("'' is not a valid integer value."));
        QCOMPARE(boxes_->shown.front().caption, qt::applicationTitle());
    }

    // The change rule of los runs on every edit; its exit rule when the
    // focus leaves.
    void losRulesFollowEditsAndFocus()
    {
        QLineEdit* los = w_->edit(FieldId::los);
        enter(FieldId::los, QString());
        QCOMPARE(boxes_->shown.size(), std::size_t{1});
        QCOMPARE(boxes_->shown[0].text, QStringLiteral("'' is not a valid integer value."));
        QTest::keyClicks(los, QStringLiteral("49"));
        QCOMPARE(problem().populationSize, 49);
        QTest::keyClick(los, Qt::Key_Tab);
        QCOMPARE(los->text(), QStringLiteral("5000"));
        QCOMPARE(problem().populationSize, 5000);
        QCOMPARE(boxes_->shown.size(), std::size_t{1});
    }

    // With the focus in MaskEdit1 holding "7", a click on losuj applies the
    // job-count rule and then draws seven jobs.
    void losujAppliesJobCountRuleFirst()
    {
        enter(FieldId::MaskEdit1, QStringLiteral("7"));
        const ProblemState before = problem();
        const std::uint32_t random = randomState();
        click(w_->losujButton());
        QVERIFY(boxes_->shown.empty());
        QCOMPARE(problem().n, 7);
        QCOMPARE(w_->shownText(FieldId::pmx1), QStringLiteral("2"));
        QCOMPARE(w_->shownText(FieldId::pmx2), QStringLiteral("4"));
        for (int j = 0; j < kMaxJobs; ++j) {
            QCOMPARE(w_->shownText(aField(j)).isEmpty(), j >= 7);
            QCOMPARE(w_->control(eField(j))->isEnabled(), j < 7);
        }
        const ProblemState drawn = problem();

        // The same steps on the form alone give the same texts and values.
        Session alone;
        alone.problem = before;
        alone.random.setState(random);
        CollectingSink sink;
        TForm1 reference(alone, sink);
        reference.FormShow();
        reference.userEdit(FieldId::MaskEdit1, "7");
        reference.MaskEdit1Exit();
        reference.losujClick();
        for (int j = 0; j < kMaxJobs; ++j) {
            QCOMPARE(w_->shownText(aField(j)), q(reference.text(aField(j))));
            QCOMPARE(w_->shownText(eField(j)), q(reference.text(eField(j))));
        }
        QVERIFY(drawn.a == alone.problem.a && drawn.b == alone.problem.b && drawn.e == alone.problem.e &&
                drawn.L == alone.problem.L);
    }

    void conversionErrorComesBeforeTheClick_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::newRow("lpokolen, Button2") << int(FieldId::lpokolen) << "1x" << "Button2"
                                           << "'1x' is not a valid integer value.";
        QTest::newRow("a1, Button1") << int(FieldId::a1) << "1,5" << "Button1"
                                     << "'1,5' is not a valid floating point value.";
        QTest::newRow("MaskEdit1, losuj") << int(FieldId::MaskEdit1) << "" << "losuj"
                                          << "'' is not a valid integer value.";
    }

    // The box appears when the focus leaves the field; the click that moved
    // it runs no command. The next click does.
    void conversionErrorComesBeforeTheClick()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QString, message);
        enter(static_cast<FieldId>(field), typed);
        QVERIFY(boxes_->shown.empty());
        auto* b = w_->findChild<QPushButton*>(button);
        QSignalSpy clicked(b, &QPushButton::clicked);
        click(b);
        QCOMPARE(boxes_->shown.size(), std::size_t{1});
        QCOMPARE(boxes_->shown[0].caption, qt::applicationTitle());
        QCOMPARE(boxes_->shown[0].text, message);
        QCOMPARE(clicked.count(), 0);
        QVERIFY(!w_->commandRunning());
        QCOMPARE(w_->shownText(FieldId::HCmax), QStringLiteral("HCmax"));
        QCOMPARE(w_->shownText(FieldId::PZCmax), QStringLiteral("PZCmax"));
        QVERIFY(w_->shownText(eField(1)).isEmpty());
        QCOMPARE(QApplication::focusWidget(), b);

        if (button == QStringLiteral("losuj")) {
            click(b);
            QCOMPARE(clicked.count(), 1);
            QVERIFY(!w_->shownText(eField(1)).isEmpty());
        }
    }

    // The production box during a click: error icon, one OK button, the
    // application's title; after it the button is not left pressed and its
    // command has not run.
    void realBoxDuringAClick()
    {
        qt::DialogMessageBoxes dialogs;
        MainWindow w(dialogs);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QString seen;
        QTimer closer;
        connect(&closer, &QTimer::timeout, &closer, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            seen = QStringLiteral("%1|%2|%3|%4")
                       .arg(box->windowTitle(), box->text())
                       .arg(box->icon() == QMessageBox::Critical)
                       .arg(box->buttons().size());
            box->button(QMessageBox::Ok)->click();
        });
        closer.start(20);
        QLineEdit* pmutacji = w.edit(FieldId::pmutacji);
        pmutacji->setFocus(Qt::TabFocusReason);
        pmutacji->selectAll();
        QTest::keyClicks(pmutacji, QStringLiteral("1x"));
        QSignalSpy clicked(w.button1(), &QPushButton::clicked);
        click(w.button1());
        QCOMPARE(seen, QStringLiteral("learnsched|'1x' is not a valid integer value.|1|1"));
        QCOMPARE(clicked.count(), 0);
        QVERIFY(!w.button1()->isDown());
        QVERIFY(!w.commandRunning());
        QCOMPARE(w.shownText(FieldId::HCmax), QStringLiteral("HCmax"));
    }

    // Closing the window while a command runs stops the command first.
    void closingDuringACommandCancelsIt()
    {
        enter(FieldId::lpokolen, QStringLiteral("100000"));
        click(w_->button1());
        QVERIFY(w_->commandRunning());
        w_->close();
        QVERIFY(w_->isVisible());
        QVERIFY(waitForCommand(5000));
        QTRY_VERIFY(!w_->isVisible());
        QVERIFY(boxes_->shown.empty());
        QCOMPARE(w_->shownText(FieldId::wynikAG), QStringLiteral("wynikAG"));
    }

    void closeRequestStopsTheCommand_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("before the dialog shows") << "before";
        QTest::newRow("while the dialog shows") << "dialog";
        QTest::newRow("while a box of the command is open") << "box";
    }

    // The window manager's close request stops a running command at any
    // moment: the command ends at its next check (a box it waits for is
    // closed), no further box appears, and the window closes.
    void closeRequestStopsTheCommand()
    {
        QFETCH(QString, moment);
        qt::CommandProgressDialog* dialog = w_->progressDialog();
        QString said;
        bool stillRunning = false;
        const auto close = [&] {
            stillRunning = w_->commandRunning();
            requestClose(w_.get());
            said = dialog->phaseText();
        };
        if (moment == QStringLiteral("box")) {
            // A negative experience contribution: the power function's
            // report comes during the run, and the run goes on after it.
            // The request comes while its box is open.
            enter(FieldId::MaskEdit1, QStringLiteral("6"));
            enter(FieldId::e1, QStringLiteral("-3"));
            boxes_->blocking = true;
            boxes_->whileOpen = close;
        }
        enter(FieldId::lpokolen, QStringLiteral("100000"));
        click(w_->button1());
        // (With the box, the request may come while the click is still
        // being delivered: close() records whether the command still ran.)
        if (moment == QStringLiteral("dialog")) QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 5000);
        if (moment != QStringLiteral("box")) close();
        QVERIFY(waitForCommand(5000));
        QVERIFY(stillRunning);
        QCOMPARE(said, QStringLiteral("Przerywanie obliczeń\u2026"));
        if (moment == QStringLiteral("box")) {
            QCOMPARE(boxes_->closed, 1);
            QVERIFY(!boxes_->shown.back().modal);
        }
        QTRY_VERIFY(!w_->isVisible());
        QVERIFY(!dialog->isVisible());
        QCOMPARE(boxes_->shown.size(), std::size_t{moment == QStringLiteral("box") ? 1u : 0u});
        QCOMPARE(w_->shownText(FieldId::wynikAG), QStringLiteral("wynikAG"));
    }

    // A refusal of the run parameters ends the command before it starts:
    // its box, in the window's language, stands alone.
    void refusalHasNoProgressDialogBehindIt()
    {
        enter(FieldId::los, QStringLiteral("2000"));
        QSignalSpy finished(w_.get(), &MainWindow::commandFinished);
        click(w_->button1());
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 5000);
        QCOMPARE(boxes_->shown.size(), std::size_t{1});
        QCOMPARE(boxes_->shown[0].text,
                 QStringLiteral("Pula rodzicielska 1000 jest za duża dla populacji 2000: populacja musi być "
                                "większa niż 3 × pula (tu: więcej niż 3000)."));
        QVERIFY(!boxes_->shown[0].dialogVisible);
        QVERIFY(!w_->progressDialog()->isVisible());
    }

    // A field that a rule disables while it holds the focus loses it
    // without running its own rule: the job count lowered to 6, then a
    // click on a9. The focus goes on to e1, the next enabled field, and
    // leaving e1 untouched runs no rule either.
    void fieldDisabledUnderTheFocusRunsNoRule()
    {
        enter(FieldId::MaskEdit1, QStringLiteral("6"));
        click(w_->edit(aField(8)));
        QCOMPARE(problem().n, 6);
        QVERIFY(!w_->edit(aField(8))->isEnabled());
        QCOMPARE(QApplication::focusWidget(), w_->edit(eField(0)));
        click(w_->edit(FieldId::lpokolen));
        QCOMPARE(QApplication::focusWidget(), w_->edit(FieldId::lpokolen));
        QVERIFY(boxes_->shown.empty());

        // Once the user types in such a field, leaving it runs its rule.
        enter(FieldId::MaskEdit1, QStringLiteral("10"));
        enter(FieldId::lpokolen, QStringLiteral("20"));
        enter(FieldId::MaskEdit1, QStringLiteral("7"));
        click(w_->edit(aField(8)));
        QCOMPARE(QApplication::focusWidget(), w_->edit(eField(0)));
        QTest::keyClicks(w_->edit(eField(0)), QStringLiteral("5"));
        click(w_->edit(FieldId::lpokolen));
        QVERIFY(boxes_->shown.empty());
        QCOMPARE(problem().e[0], 5);
        // A field the user enters and leaves empty still shows its error.
        click(w_->edit(aField(1)));
        click(w_->edit(FieldId::lpokolen));
        QCOMPARE(boxes_->shown.size(), std::size_t{1});
        QCOMPARE(boxes_->shown[0].text, QStringLiteral("'' is not a valid floating point value."));
    }

    // Every field the program writes, and every field the focus leaves,
    // shows its text from the first character; a text that does not fit is
    // the field's tooltip. Ten digits fit the parameter fields.
    void fieldsShowTheStartOfTheirText()
    {
        click(w_->losujButton());
        for (int j = 0; j < 10; ++j) {
            QLineEdit* a = w_->edit(aField(j));
            QCOMPARE(a->cursorPosition(), 0);
            if (a->text().size() > 4) QCOMPARE(a->toolTip(), a->text());
        }
        QCOMPARE(w_->edit(eField(0))->toolTip(), QString());  // one or two digits fit

        enter(aField(0), QStringLiteral("123.456"));
        QCOMPARE(w_->edit(aField(0))->toolTip(), QStringLiteral("123.456"));
        QTest::keyClick(w_->edit(aField(0)), Qt::Key_Tab);
        QCOMPARE(w_->edit(aField(0))->cursorPosition(), 0);

        for (FieldId f : {FieldId::los, FieldId::lpokolen, FieldId::prodzicielska, FieldId::pmutacji}) {
            enter(f, QStringLiteral("2000000000"));
            QTest::keyClick(w_->edit(f), Qt::Key_Tab);
            QCOMPARE(w_->edit(f)->cursorPosition(), 0);
            QVERIFY2(w_->edit(f)->toolTip().isEmpty(), fieldName(f).c_str());
        }
        QVERIFY(boxes_->shown.empty());
    }

    // What the progress dialog says in each phase of a command.
    void progressDialogNamesWhatItCounts_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("text");
        QTest::newRow("initial population") << int(Phase::InitialPopulation)
                                            << "Algorytm genetyczny, populacja początkowa: 3 z 20";
        QTest::newRow("generations") << int(Phase::GeneticAlgorithm) << "Algorytm genetyczny: pokolenie 3 z 20";
        QTest::newRow("descent") << int(Phase::Descent) << "Hybryda genetyczno-zstępujący: zamiana 3 z 20";
        QTest::newRow("enumeration") << int(Phase::Enumeration) << "Przegląd zupełny: 3 z 20 kolejności";
        QTest::newRow("fast enumeration") << int(Phase::FastEnumeration)
                                          << "Przegląd zupełny: 3 z 20 kroków po zbiorach zadań";
    }

    void progressDialogNamesWhatItCounts()
    {
        QFETCH(int, phase);
        QFETCH(QString, text);
        qt::CommandProgressDialog dialog;
        dialog.showProgress(true, static_cast<Phase>(phase), 3, 20, 1.0);
        QCOMPARE(dialog.phaseText(), text);
        dialog.setCancelling();
        dialog.showProgress(true, static_cast<Phase>(phase), 4, 20, 1.1);
        QCOMPARE(dialog.phaseText(), QStringLiteral("Przerywanie obliczeń\u2026"));
    }

    // Counts carry Polish digit grouping whatever the process's locale:
    // groups of three parted by a no-break space, a four-digit number left
    // whole.
    void countsHavePolishGrouping_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        const std::pair<qint64, const char*> rows[] = {
            {0, "0"}, {999, "999"}, {5000, "5000"}, {12345, "12 345"}, {-12345, "-12 345"},
            {100000, "100 000"}, {1933312, "1 933 312"}, {factorialCount(20), "2 432 902 008 176 640 000"},
        };
        for (const auto& [count, text] : rows)
            QTest::newRow(text) << count << QString::fromUtf8(text).replace(QLatin1Char(' '), QChar(0x00A0));
    }

    void countsHavePolishGrouping()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(qt::polishCount(count), text);
    }

    // The dialog has one width, which fits the longest text it can show,
    // whatever it showed before; the seconds are Polish too.
    void progressDialogKeepsItsWidth()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        qt::CommandProgressDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const int width = dialog.width();
        QCOMPARE(dialog.minimumWidth(), width);
        QCOMPARE(dialog.maximumWidth(), width);
        auto* phase = dialog.findChild<QLabel*>(QStringLiteral("phase"));
        auto* elapsed = dialog.findChild<QLabel*>(QStringLiteral("elapsed"));
        QVERIFY(phase && elapsed);

        dialog.showProgress(true, Phase::InitialPopulation, 1933312, 2000000, 12.34);
        const QChar g(0x00A0);
        QCOMPARE(dialog.phaseText(), QStringLiteral("Algorytm genetyczny, populacja początkowa: 1") + g +
                                         QStringLiteral("933") + g + QStringLiteral("312 z 2") + g +
                                         QStringLiteral("000") + g + QStringLiteral("000"));
        QCOMPARE(elapsed->text(), QStringLiteral("Czas: 12,3 s"));

        // The largest counts of each phase: the fields' integers, the swaps
        // and orders of 20 jobs, the subsets' two passes.
        const std::pair<Phase, qint64> largest[] = {
            {Phase::InitialPopulation, 2147483647}, {Phase::GeneticAlgorithm, 2147483647},
            {Phase::Descent, 190}, {Phase::Enumeration, factorialCount(20)},
            {Phase::FastEnumeration, qint64{2} << 20},
        };
        for (int run = 0; run < 2; ++run) {
            for (const auto& [p, most] : largest) {
                dialog.showProgress(true, p, most - 1, most, 123456.7);
                QApplication::processEvents();
                const QFontMetrics metrics(phase->font());
                QVERIFY2(metrics.horizontalAdvance(dialog.phaseText()) <= phase->contentsRect().width(),
                         qPrintable(dialog.phaseText()));
                QCOMPARE(dialog.width(), width);
            }
            dialog.restart();
            dialog.hide();
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QCOMPARE(dialog.width(), width);
        }
    }

    // The program names itself to the desktop: the desktop entry's name, and
    // its icon on the main window and the chart windows (drawn from the
    // copy built in where it is not installed: the dark blue of its ground).
    void programIdentity()
    {
#if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer ends a process that starts threads after forking
        // one of several threads, which QProcess does here; this test starts
        // no thread of the program's own.
        QSKIP("the child process is not for ThreadSanitizer");
#endif
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LEARNSCHED_UI_QT_CHILD"), QStringLiteral("identity"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
                 QStringLiteral("desktop learnsched\nicons #213a5c #213a5c #213a5c\nreturned\n"));
    }

    // A long text wraps inside the box instead of running past its edge;
    // the text itself is unchanged but for the break opportunities.
    void longBoxTextsWrap()
    {
        const QString shortText = QStringLiteral("'' is not a valid floating point value.");
        QCOMPARE(qt::wrappableText(shortText), shortText);
        const QString longText =
            QStringLiteral("'") + QString(3000, QLatin1Char('7')) + QStringLiteral("' is not a valid integer value.");
        QString wrapped = qt::wrappableText(longText);
        QVERIFY(wrapped.size() > longText.size());
        QCOMPARE(wrapped.remove(QChar(0x200B)), longText);

        qt::DialogMessageBoxes dialogs;
        int width = 0;
        QTimer::singleShot(50, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            width = box->width();
            box->button(QMessageBox::Ok)->click();
        });
        dialogs.showErrorBox(w_.get(), qt::applicationTitle(), longText, true);
        QVERIFY(width > 0);
        QVERIFY2(width < 1000, QByteArray::number(width).constData());
    }

    // The fields' standard context menus speak Polish where the toolkit's
    // translations are installed.
    void contextMenusArePolish()
    {
        QTranslator translator;
        if (!qt::installPolishTranslations(translator)) QSKIP("the toolkit's Polish translations are not installed");
        std::unique_ptr<QMenu> menu(w_->edit(FieldId::los)->createStandardContextMenu());
        QCoreApplication::removeTranslator(&translator);
        QStringList texts;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) texts << a->text().section(QLatin1Char('\t'), 0, 0);  // without the shortcut
        QVERIFY(!texts.isEmpty());
        QVERIFY2(!texts.contains(QStringLiteral("&Undo")) && !texts.contains(QStringLiteral("Select All")),
                 qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(texts.contains(QStringLiteral("&Cofnij")), qPrintable(texts.join(QLatin1Char('|'))));
    }

    // A window destroyed under a running command (and a box it waits for)
    // stops the command and waits for it.
    void destroyingTheWindowStopsTheCommand()
    {
        enter(FieldId::MaskEdit1, QStringLiteral("6"));
        enter(FieldId::e1, QStringLiteral("-3"));
        enter(FieldId::lpokolen, QStringLiteral("100000"));
        click(w_->button1());
        QVERIFY(w_->commandRunning());
        QElapsedTimer t;
        t.start();
        w_.reset();
        QVERIFY(t.elapsed() < 5000);
    }

    // Menu commands move no focus, so no field rule runs before them.
    void menuRunsNoFieldRule()
    {
        enter(FieldId::lpokolen, QStringLiteral("x"));
        QMenuBar* bar = w_->menuBar();
        auto* options = w_->findChild<QMenu*>(QStringLiteral("Opcje1"));
        auto* ranges = w_->findChild<QMenu*>(QStringLiteral("Parametry1"));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(options->menuAction()).center());
        QTRY_VERIFY(options->isVisible());
        QTest::mouseClick(options, Qt::LeftButton, {}, options->actionGeometry(ranges->menuAction()).center());
        QTRY_VERIFY(ranges->isVisible());
        QTest::mouseClick(ranges, Qt::LeftButton, {}, ranges->actionGeometry(w_->presetAction(2)).center());
        QTRY_VERIFY(!options->isVisible());
        for (int p = 1; p <= 4; ++p) QCOMPARE(w_->presetAction(p)->isChecked(), p == 2);
        QCOMPARE(problem().aMax, 500);
        QCOMPARE(problem().eMax, 100);
        QCOMPARE(problem().bMax, 0.05f);

        int exits = 0;
        w_->setExitFunction([&] { ++exits; });
        auto* file = w_->findChild<QMenu*>(QStringLiteral("N1"));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
        QTRY_VERIFY(file->isVisible());
        QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(w_->koniecAction()).center());
        QTRY_COMPARE(exits, 1);

        QVERIFY(boxes_->shown.empty());
        QCOMPARE(w_->shownText(FieldId::lpokolen), QStringLiteral("x"));
        QCOMPARE(problem().generationCount, 20);
        QCOMPARE(QApplication::focusWidget(), w_->edit(FieldId::lpokolen));
    }

    // Each compute command writes its own result fields, exactly as the
    // form does on the window's thread, and leaves the other's alone.
    void computeCommandsWriteTheirOwnFields()
    {
        enter(FieldId::MaskEdit1, QStringLiteral("8"));
        enter(FieldId::lpokolen, QStringLiteral("5"));

        for (int button : {1, 2}) {
            QPushButton* b = button == 1 ? w_->button1() : w_->button2();
            b->setFocus(Qt::TabFocusReason);  // the pending field rule runs now
            std::array<QString, kFieldCount> before;
            for (int i = 0; i < kFieldCount; ++i) before[i] = w_->shownText(static_cast<FieldId>(i));
            const ProblemState state = problem();
            const std::uint32_t random = randomState();

            QSignalSpy finished(w_.get(), &MainWindow::commandFinished);
            click(b);
            // The signal may come during the click already (a short
            // command): wait on the count, not for a new emission.
            QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 20000);
            QVERIFY(boxes_->shown.empty());

            Session alone;
            alone.problem = state;
            alone.random.setState(random);
            CollectingSink sink;
            TForm1 reference(alone, sink);
            if (button == 1)
                reference.Button1Click();
            else
                reference.Button2Click();
            QVERIFY(sink.errors.empty());

            std::vector<FieldId> own(button == 1 ? std::begin(kButton1Fields) : std::begin(kButton2Fields),
                                     button == 1 ? std::end(kButton1Fields) : std::end(kButton2Fields));
            own.push_back(button == 1 ? FieldId::TimeClock : FieldId::TimeClockPZ);
            for (int i = 0; i < kFieldCount; ++i) {
                const FieldId f = static_cast<FieldId>(i);
                const bool written = std::find(own.begin(), own.end(), f) != own.end();
                if (!written) {
                    QCOMPARE(w_->shownText(f), before[i]);
                } else if (f == FieldId::TimeClock || f == FieldId::TimeClockPZ) {
                    QVERIFY(w_->shownText(f) != before[i]);  // a time, not reproducible
                } else {
                    QCOMPARE(w_->shownText(f), q(reference.text(f)));
                    QVERIFY(w_->shownText(f) != before[i]);
                }
            }
        }
    }

    void cancellingALongCommand_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("progress");
        // An experience contribution of 0 keeps the enumeration on the
        // literal search of all 12! orders, which runs for minutes.
        QTest::newRow("enumeration of 12 jobs") << 2 << int(FieldId::MaskEdit1) << "12" << " z 479\u00A0001\u00A0600 ";
        QTest::newRow("100000 generations") << 1 << int(FieldId::lpokolen) << "100000" << " z 100\u00A0000";
    }

    // Cancel (Esc) ends a long command at its next check: the fields it had
    // not yet written keep their texts and no box appears. Input to the
    // window is blocked meanwhile, and a locale change waits for the end of
    // the command.
    void cancellingALongCommand()
    {
        QFETCH(int, button);
        QFETCH(int, field);
        QFETCH(QString, value);
        QFETCH(QString, progress);
        enter(static_cast<FieldId>(field), value);
        if (button == 2) enter(eField(0), QStringLiteral("0"));
        QPushButton* start = button == 1 ? w_->button1() : w_->button2();
        QPushButton* other = button == 1 ? w_->button2() : w_->button1();
        click(start);
        QVERIFY(w_->commandRunning());
        qt::CommandProgressDialog* dialog = w_->progressDialog();
        // Before the dialog comes up the window drops its input itself, and
        // then the dialog's modality does: not even the focus moves.
        click(other);
        click(w_->edit(FieldId::los));
        QCOMPARE(QApplication::focusWidget(), start);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible() && dialog->phaseText().contains(progress), 5000);
        QVERIFY(w_->commandRunning());
        // The dialog blocks nothing the way a modal window would: the
        // window still takes a close request. Its input is dropped instead.
        QVERIFY(!dialog->isModal());
        QVERIFY(!QGuiApplication::modalWindow());

        // No other handler runs meanwhile.
        click(other);
        QTest::keyClick(w_->edit(FieldId::los), Qt::Key_1);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QEvent localeChange(QEvent::LocaleChange);
        QApplication::sendEvent(w_.get(), &localeChange);
        QCOMPARE(decimalSeparator(), '.');

        QTest::keyClick(dialog, Qt::Key_Escape);
        QCOMPARE(dialog->phaseText(), QStringLiteral("Przerywanie obliczeń\u2026"));
        QVERIFY(waitForCommand(5000));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(decimalSeparator(), ',');
        QVERIFY(boxes_->shown.empty());
        QCOMPARE(w_->shownText(FieldId::los), QStringLiteral("5000"));
        if (button == 2) {
            QCOMPARE(w_->shownText(FieldId::PZCmax), QStringLiteral("PZCmax"));
            QCOMPARE(w_->shownText(FieldId::TimeClockPZ), QStringLiteral("TimeClockPZ"));
            QCOMPARE(w_->shownText(FieldId::wynikpz), QString::fromUtf8(kDashLine));
            QCOMPARE(w_->shownText(FieldId::HCmax), QStringLiteral("HCmax"));
        } else {
            // The heuristic ran before the algorithm and keeps its results;
            // the algorithm's and the hybrid's fields keep their texts.
            QVERIFY(w_->shownText(FieldId::HCmax) != QStringLiteral("HCmax"));
            for (FieldId f : {FieldId::TimeClock, FieldId::wynikAG, FieldId::GCmax, FieldId::SGCmax})
                QCOMPARE(w_->shownText(f), QString::fromUtf8(fieldName(f).c_str()));
            QCOMPARE(w_->shownText(FieldId::wynik1), QString::fromUtf8(kDashLine));
            QCOMPARE(w_->shownText(FieldId::PZCmax), QStringLiteral("PZCmax"));
        }
    }

    // Boxes raised by a command on its thread are shown on the window's
    // thread: the power function's report with the executable's name as
    // caption, errors with the application's title.
    void commandBoxesAppearOnTheWindowThread()
    {
        enter(FieldId::MaskEdit1, QStringLiteral("6"));
        enter(FieldId::e1, QStringLiteral("-3"));
        QSignalSpy finished(w_.get(), &MainWindow::commandFinished);
        click(w_->button1());
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 10000);
        QVERIFY(!boxes_->shown.empty());
        QCOMPARE(boxes_->shown[0].caption, qt::executableFileName());
        QCOMPARE(boxes_->shown[0].text, QStringLiteral("pow: DOMAIN error"));
        for (const ShownBox& b : boxes_->shown) QVERIFY(b.onWindowThread);
        for (std::size_t i = 1; i < boxes_->shown.size(); ++i) {
            QCOMPARE(boxes_->shown[i].caption, qt::applicationTitle());
            QVERIFY(boxes_->shown[i].text.endsWith(QLatin1Char('.')));
        }
    }

    void theDecimalSeparatorFollowsTheLocale()
    {
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
        QEvent localeChange(QEvent::LocaleChange);
        QApplication::sendEvent(w_.get(), &localeChange);
        QCOMPARE(decimalSeparator(), ',');
        enter(aField(2), QStringLiteral("0,5"));
        QTest::keyClick(w_->edit(aField(2)), Qt::Key_Tab);
        QVERIFY(boxes_->shown.empty());
        QCOMPARE(problem().a[2], 0.5f);
    }

    void processEnds_data()
    {
        QTest::addColumn<QString>("child");
        QTest::addColumn<QString>("output");
        QTest::newRow("koniec") << "koniec" << "";
        QTest::newRow("window closed") << "close" << "returned\n";
        QTest::newRow("error during start") << "startup-error" << "box learnsched|Out of paper.\nreturned\n";
        QTest::newRow("window closed during a command") << "close-during-command" << "returned\n";
    }

    // "koniec" ends the process at once; closing the window and a failed
    // start end it normally. The exit code is 0 every time.
    void processEnds()
    {
        QFETCH(QString, child);
        QFETCH(QString, output);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LEARNSCHED_UI_QT_CHILD"), child);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), output);
    }
};

namespace {

class PrintingBoxes final : public qt::MessageBoxes {
public:
    void showErrorBox(QWidget*, const QString& caption, const QString& text, bool) override
    {
        std::printf("box %s|%s\n", caption.toUtf8().constData(), text.toUtf8().constData());
        std::fflush(stdout);
    }
};

// The child processes of processEnds.
int runChild(int argc, char** argv, const QString& what)
{
    PrintingBoxes boxes;
    qt::ApplicationHooks hooks;
    hooks.boxes = &boxes;
    hooks.started = [what](MainWindow& w) {
        if (what == QStringLiteral("startup-error")) throw std::runtime_error("Out of paper");
        if (what == QStringLiteral("identity")) {
            QTimer::singleShot(0, &w, [&w] {
                w.charts()->evolutionAction()->trigger();
                w.charts()->scheduleAction()->trigger();
                std::printf("desktop %s\nicons", qPrintable(QGuiApplication::desktopFileName()));
                for (QWidget* window : {static_cast<QWidget*>(&w), static_cast<QWidget*>(w.charts()->evolutionWindow()),
                                        static_cast<QWidget*>(w.charts()->scheduleWindow())}) {
                    // A point of the ground, clear of the bars and axes.
                    const QImage icon = window->windowIcon().pixmap(64, 64).toImage();
                    std::printf(" %s", icon.isNull() ? "none" : qPrintable(icon.pixelColor(15, 40).name()));
                }
                std::printf("\n");
                std::fflush(stdout);
                w.close();
            });
            return;
        }
        if (what == QStringLiteral("close-during-command")) {
            // A long run; once its progress dialog shows, the window
            // manager's close request arrives.
            w.form().userEdit(FieldId::lpokolen, "100000");
            w.form().lpokolenExit();
            w.button1()->click();
            QTimer::singleShot(600, &w, [&w] {
                QCloseEvent close;
                QApplication::sendEvent(&w, &close);
            });
            return;
        }
        QTimer::singleShot(0, &w, [&w, what] {
            if (what == QStringLiteral("koniec"))
                w.koniecAction()->trigger();
            else
                w.close();
        });
    };
    const int code = qt::runApplication(argc, argv, hooks);
    std::printf("returned\n");
    std::fflush(stdout);
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    const QString child = qEnvironmentVariable("LEARNSCHED_UI_QT_CHILD");
    if (!child.isEmpty()) return runChild(argc, argv, child);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
