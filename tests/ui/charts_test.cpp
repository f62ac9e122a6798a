#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/evaluation.h"
#include "model/number_text.h"
#include "model/power.h"
#include "model/problem_state.h"
#include "model/random_source.h"
#include "model/instance.h"
#include "ui/charts.h"
#include "ui/form.h"
#include "ui/form_fixture.h"

using namespace learnsched;

namespace {

bool sameBits(float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; }

struct Charts : learnsched::testing::FormTest {
    ChartResults results() const { return chartResultsOf(form.lastRun().get(), form.lastEnumeration().get()); }

    // A small, quick genetic run.
    void smallRun()
    {
        type(FieldId::los, "100");
        type(FieldId::prodzicielska, "20");
        type(FieldId::lpokolen, "3");
    }
};

// The bars against the evaluation itself and against each step recomputed:
// the machine never idles, so each bar starts where the one before it
// ended, the first at 0, and the last one ends at the order's Cmax to the
// last bit.
void expectBarsFollowTheEvaluation(const ProblemState& s, const JobSequence& seq)
{
    const std::vector<GanttBar> bars = ganttBars(instanceOf(s), chartOrderOf(seq), nullptr);
    ASSERT_EQ(bars.size(), static_cast<std::size_t>(s.n));
    float experience = 0.0f;
    for (int v = 0; v < s.n; ++v) {
        const GanttBar& bar = bars[v];
        const int j = seq[v];
        EXPECT_EQ(bar.slot, v);
        EXPECT_EQ(bar.job, j);
        experience += static_cast<float>(s.e[j]);
        EXPECT_TRUE(sameBits(bar.experience, experience));
        const long double time = static_cast<long double>(s.a[j]) -
                                 learnsched::pow(static_cast<double>(experience), static_cast<double>(s.L[j]), nullptr) *
                                     static_cast<long double>(s.b[j]);
        EXPECT_EQ(bar.processingTime, time) << "slot " << v;
        EXPECT_TRUE(sameBits(bar.start, v == 0 ? 0.0f : bars[v - 1].end)) << "slot " << v;
        EXPECT_TRUE(sameBits(bar.end, static_cast<float>(time + static_cast<long double>(bar.start))));
    }
    EXPECT_TRUE(sameBits(bars.back().end, evaluateOrder(s, seq.data(), nullptr)));
}

}  // namespace

TEST_F(Charts, GanttBarsOfTheWorkedExamples)
{
    JobSequence seq = identitySequence<JobSequence>();
    std::vector<GanttBar> bars = ganttBars(instanceOf(problem), chartOrderOf(seq), nullptr);
    ASSERT_EQ(bars.size(), 10u);
    EXPECT_EQ(bars.back().end, 4591.52099609375f);
    // Job 0 first: E = 1, P = 1, so its time is a - b unrounded.
    EXPECT_EQ(bars[0].processingTime, 380.0L - static_cast<long double>(0.06f));
    EXPECT_EQ(bars[0].end, static_cast<float>(380.0L - static_cast<long double>(0.06f)));

    seq = {7, 1, 3, 4, 9, 2, 5, 0, 8, 6};
    EXPECT_EQ(ganttBars(instanceOf(problem), chartOrderOf(seq), nullptr).back().end, 4591.509765625f);

    problem.n = 20;
    seq = identitySequence<JobSequence>();
    EXPECT_EQ(ganttBars(instanceOf(problem), chartOrderOf(seq), nullptr).back().end, 8063.04248046875f);
    expectBarsFollowTheEvaluation(problem, seq);
}

TEST_F(Charts, GanttBarsFollowTheEvaluationOnDrawnInstances)
{
    // Every preset, every job count's extremes, orders from the generator.
    for (int preset = 1; preset <= 4; ++preset) {
        form.parClick(preset);
        for (int n : {6, 13, 20}) {
            type(FieldId::MaskEdit1, std::to_string(n));
            for (int k = 0; k < 5; ++k) {
                form.losujClick();
                JobSequence seq = identitySequence<JobSequence>();
                for (int v = n - 1; v > 0; --v) std::swap(seq[v], seq[session.random.next15() % (v + 1)]);
                SCOPED_TRACE("preset " + std::to_string(preset) + ", n " + std::to_string(n));
                expectBarsFollowTheEvaluation(problem, seq);
            }
        }
    }
}

TEST_F(Charts, GanttBarsOfUnusualJobs)
{
    // a = 0 (the generator can draw it): a negative time, the bar ends before
    // it starts. e = 0 with L > 0 in slot 0: P = 0, exactly a.
    problem.a[0] = 0.0f;
    problem.e[1] = 0;
    JobSequence seq = identitySequence<JobSequence>();
    std::swap(seq[0], seq[1]);
    const std::vector<GanttBar> bars = ganttBars(instanceOf(problem), chartOrderOf(seq), nullptr);
    EXPECT_EQ(bars[0].job, 1);
    EXPECT_EQ(bars[0].processingTime, 320.0L);
    EXPECT_LT(bars[1].processingTime, 0.0L);
    EXPECT_LT(bars[1].end, bars[1].start);
    expectBarsFollowTheEvaluation(problem, seq);

    // E = 0 with L < 0 is a domain error of pow: reported, and its +inf
    // carried on as the evaluation carries it; the chart raises nothing.
    std::vector<std::string> reports;
    const PowReporter reporter = [&](const std::string& t) { reports.push_back(t); };
    problem.L[1] = -0.5f;
    std::vector<GanttBar> special;
    EXPECT_NO_THROW(special = ganttBars(instanceOf(problem), chartOrderOf(seq), &reporter));
    ASSERT_EQ(special.size(), 10u);
    EXPECT_EQ(special[0].processingTime, -INFINITY);
    EXPECT_EQ(special[9].end, -INFINITY);
    EXPECT_EQ(reports, std::vector<std::string>{"pow: DOMAIN error"});

    // Slots n..19 are never read; an index outside the jobs ends the bars.
    ChartOrder order = chartOrderOf(identitySequence<JobSequence>());
    order[12] = 99;
    EXPECT_EQ(ganttBars(instanceOf(problem), order, nullptr).size(), 10u);
    order[3] = -1;
    EXPECT_EQ(ganttBars(instanceOf(problem), order, nullptr).size(), 3u);
}

TEST_F(Charts, TheOptimumBelongsToTheSameJobsBitForBit)
{
    const Instance base = instanceOf(problem);
    struct Case {
        const char* what;
        void (*change)(Instance&);
        bool same;
    };
    const Case cases[] = {
        {"unchanged", [](Instance&) {}, true},
        {"job above n", [](Instance& c) { c.a[15] = 1.0f; c.e[10] = 7; }, true},
        {"n", [](Instance& c) { c.n = 11; }, false},
        {"a", [](Instance& c) { c.a[9] = std::nextafter(c.a[9], 0.0f); }, false},
        {"b", [](Instance& c) { c.b[0] = 0.05f; }, false},
        {"L", [](Instance& c) { c.L[4] = 0.5f; }, false},
        {"e", [](Instance& c) { c.e[2] = 2; }, false},
    };
    for (const Case& c : cases) {
        Instance other = base;
        c.change(other);
        EXPECT_EQ(base.sameJobs(other), c.same) << c.what;
    }
    Instance zero = base, minusZero = base, nan1 = base, nan2 = base;
    zero.a[0] = 0.0f;
    minusZero.a[0] = -0.0f;
    EXPECT_FALSE(zero.sameJobs(minusZero));
    nan1.L[0] = nan2.L[0] = std::nanf("");
    EXPECT_TRUE(nan1.sameJobs(nan2));
}

TEST_F(Charts, EvolutionSeriesAndTheOptimumLine)
{
    ChartResults r;
    EXPECT_TRUE(evolutionSeries(r).empty());
    r.computed = true;
    r.computeInstance = instanceOf(problem);
    r.trace = {{0, 4600.5f, 4700.25, 4800.75f}, {1, 4595.0f, 4650.125, 4790.0f}, {2, 4591.5f, 4620.0625, 4700.0f}};
    EvolutionSeries s = evolutionSeries(r);
    ASSERT_EQ(s.best.size(), 3u);
    EXPECT_EQ(s.best[2].generation, 2.0);
    EXPECT_EQ(s.best[2].value, 4591.5);
    EXPECT_EQ(s.mean[1].value, 4650.125);
    EXPECT_EQ(s.worst[0].value, 4800.75);
    EXPECT_FALSE(s.optimum);

    // The optimum only for the same instance.
    r.enumerated = true;
    r.enumerationInstance = r.computeInstance;
    r.optimum.cmax = 4500.25f;
    s = evolutionSeries(r);
    ASSERT_TRUE(s.optimum);
    EXPECT_EQ(*s.optimum, 4500.25);
    r.enumerationInstance.e[0] = 3;
    EXPECT_FALSE(evolutionSeries(r).optimum);
}

TEST_F(Charts, RowsFollowTheShownResults)
{
    auto captions = [](const ChartResults& r) {
        std::vector<std::string> c;
        for (const GanttRow& row : ganttRows(r, nullptr)) c.push_back(row.caption);
        return c;
    };
    EXPECT_TRUE(ganttRows(ChartResults{}, nullptr).empty());

    form.Button2Click();
    EXPECT_EQ(captions(results()), std::vector<std::string>{"Przegląd zupełny (optimum)"});

    smallRun();
    form.Button1Click();
    const std::vector<std::string> all = {"Heurystyka", "Algorytm genetyczny", "Hybryda genetyczno-zstępujący",
                                          "Przegląd zupełny (optimum)"};
    EXPECT_EQ(captions(results()), all);

    // Each row ends at the value its field shows, and its bars are the
    // jobs of the order its field shows.
    const std::vector<GanttRow> rows = ganttRows(results(), nullptr);
    const FieldId values[] = {FieldId::HCmax, FieldId::GCmax, FieldId::SGCmax, FieldId::PZCmax};
    const FieldId orders[] = {FieldId::wynikh, FieldId::wynik1, FieldId::wynikhg, FieldId::wynikpz};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(rows[i].bars.size(), 10u);
        EXPECT_EQ(numberText(rows[i].bars.back().end), form.text(values[i])) << rows[i].caption;
        EXPECT_EQ(numberText(rows[i].cmax), form.text(values[i])) << rows[i].caption;
        std::string shown;
        for (const GanttBar& bar : rows[i].bars) shown += "  " + integerText(bar.job);
        // wynik1 carries one more leading blank than the other sequences.
        const std::string& text = form.text(orders[i]);
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), shown.size())), shown) << rows[i].caption;
        EXPECT_LE(text.size(), shown.size() + 1) << rows[i].caption;
    }
    EXPECT_EQ(results().optimum.cmax, rows[3].bars.back().end);

    // Another instance: the optimum belongs to the old one and leaves.
    type(aField(0), "381");
    form.Button1Click();
    EXPECT_EQ(captions(results()), std::vector<std::string>(all.begin(), all.end() - 1));
    EXPECT_FALSE(evolutionSeries(results()).optimum);
    form.Button2Click();
    EXPECT_EQ(captions(results()), all);
    EXPECT_TRUE(sink.errors.empty());
}

// The charts show the last commands that ran to their end, the genetic
// run's trace with them; one that fails or is cancelled leaves them as
// they were.
TEST_F(Charts, ChartsFollowTheLastRunsThatEnded)
{
    EXPECT_FALSE(results().computed || results().enumerated);
    smallRun();
    form.Button1Click();
    form.Button2Click();
    const ChartResults done = results();
    ASSERT_TRUE(done.computed && done.enumerated);
    ASSERT_EQ(done.trace.size(), 4u);  // generation 0 and three generations
    EXPECT_EQ(numberText(done.trace.back().best), form.text(FieldId::GCmax));
    EXPECT_EQ(numberText(done.trace.back().worst), form.text(FieldId::G4Cmax));
    const EvolutionSeries series = evolutionSeries(done);
    ASSERT_EQ(series.best.size(), 4u);
    EXPECT_EQ(series.best[3].value, static_cast<double>(done.trace[3].best));
    EXPECT_EQ(series.mean[3].value, done.trace[3].mean);
    ASSERT_TRUE(series.optimum);
    EXPECT_EQ(numberText(*series.optimum), form.text(FieldId::PZCmax));

    auto same = [](const ChartResults& x, const ChartResults& y) {
        return x.computed == y.computed && x.enumerated == y.enumerated && x.genetic.cmax == y.genetic.cmax &&
               x.genetic.order == y.genetic.order && x.trace.size() == y.trace.size() &&
               x.optimum.order == y.optimum.order;
    };
    struct CancelAtOnce final : CommandHooks {
        bool cancelRequested() override { return true; }
    } cancel;
    form.Button1Click(&cancel);
    form.Button2Click(&cancel);
    EXPECT_TRUE(same(results(), done));
    type(eField(2), "0");  // the heuristic's key divides by zero
    form.Button1Click();
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_TRUE(same(results(), done));
}

TEST_F(Charts, BarText)
{
    GanttBar bar;
    bar.job = 6;
    bar.start = 1024.5f;
    bar.processingTime = 449.25L;
    bar.end = 1473.75f;
    EXPECT_EQ(ganttBarText(bar, NumberFormat{}),
              "Zadanie 6 (a7, e7)\nPoczątek: 1024.5\nCzas wykonania: 449.25\nKoniec: 1473.75");
    EXPECT_EQ(ganttBarText(bar, NumberFormat{','}),
              "Zadanie 6 (a7, e7)\nPoczątek: 1024,5\nCzas wykonania: 449,25\nKoniec: 1473,75");
}
