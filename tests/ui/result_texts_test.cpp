// The texts of the methods' results, in the order the window writes them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/clock.h"
#include "model/problem_state.h"
#include "model/random_source.h"
#include "ui/form.h"
#include "ui/form_fixture.h"
#include "ui/result_texts.h"

using namespace learnsched;

namespace {

// "  7  1  3" for {7, 1, 3} after the start text.
std::string joined(const std::string& start, const std::vector<int>& jobs)
{
    std::string s = start;
    for (int j : jobs) s += "  " + std::to_string(j);
    return s;
}

template <typename Seq>
Seq sequence(const std::vector<int>& jobs)
{
    Seq s{};
    for (std::size_t v = 0; v < jobs.size(); ++v) s[v] = static_cast<typename Seq::value_type>(jobs[v]);
    return s;
}

// The time of a run from 16 ms to 1234 ms, as the clock gives it: the
// start kept in single precision.
const long double kRunTime = elapsedSecondsBetween(0.016f, 1234);

}  // namespace

// Each value in the number text, each order after its start text; a
// sequence label is emptied first. The values are those of the default
// instance's results (the heuristic's, the descent's and the optimum's).
TEST(ResultTexts, EachMethodsFieldsInTheOrderWritten)
{
    using F = FieldId;
    struct Case {
        const char* what;
        FieldTexts texts, expected;
    };
    const std::vector<int> h6 = {1, 3, 4, 2, 5, 0}, h10 = {7, 1, 3, 4, 9, 2, 5, 0, 8, 6};
    const std::vector<int> h20 = {7, 18, 16, 1, 12, 13, 3, 4, 14, 15, 9, 2, 19, 5, 0, 11, 8, 10, 6, 17};
    const std::vector<int> d1 = {4, 1, 2, 3, 0, 5}, d2 = {1, 3, 4, 2, 0, 5}, d3 = {7, 1, 2, 3, 4, 5, 6, 0, 8, 9};
    const std::vector<int> e7 = {1, 3, 4, 2, 0, 5, 6};
    const Case cases[] = {
        {"heuristic, n = 6", heuristicTexts({2571.742431640625f, sequence<HeuristicOrder>(h6)}, 6),
         {{F::HCmax, "2571.74243164063"}, {F::wynikh, ""}, {F::wynikh, joined("", h6)}}},
        {"heuristic, n = 10", heuristicTexts({4591.509765625f, sequence<HeuristicOrder>(h10)}, 10),
         {{F::HCmax, "4591.509765625"}, {F::wynikh, ""}, {F::wynikh, "  7  1  3  4  9  2  5  0  8  6"}}},
        {"heuristic, n = 20", heuristicTexts({8063.01025390625f, sequence<HeuristicOrder>(h20)}, 20),
         {{F::HCmax, "8063.01025390625"}, {F::wynikh, ""}, {F::wynikh, joined("", h20)}}},
        {"descent, a lower trial", descentTexts({2571.7431640625f, sequence<Genes>(d1)}, 6),
         {{F::wynikhg, ""}, {F::SGCmax, "2571.7431640625"}, {F::wynikhg, joined("", d1)}}},
        {"descent, a tie", descentTexts({2571.742431640625f, sequence<Genes>(d2)}, 6),
         {{F::wynikhg, ""}, {F::SGCmax, "2571.74243164063"}, {F::wynikhg, joined("", d2)}}},
        {"descent, n = 10", descentTexts({4591.51318359375f, sequence<Genes>(d3)}, 10),
         {{F::wynikhg, ""}, {F::SGCmax, "4591.51318359375"}, {F::wynikhg, joined("", d3)}}},
        {"descent, every trial worse", descentTexts({2000.0f, sequence<Genes>({0, 1, 2, 3, 4, 5})}, 6),
         {{F::wynikhg, ""}, {F::SGCmax, "2000"}, {F::wynikhg, "  0  1  2  3  4  5"}}},
        {"enumeration, n = 6", enumerationTexts({2571.742431640625f, sequence<JobSequence>(d2), kRunTime, 720}, 6),
         {{F::TimeClockPZ, "1.21799999924004"}, {F::wynikpz, ""}, {F::PZCmax, "2571.74243164063"},
          {F::wynikpz, joined("", d2)}}},
        {"enumeration, n = 7", enumerationTexts({3021.64013671875f, sequence<JobSequence>(e7), kRunTime, 5040}, 7),
         {{F::TimeClockPZ, "1.21799999924004"}, {F::wynikpz, ""}, {F::PZCmax, "3021.64013671875"},
          {F::wynikpz, joined("", e7)}}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.texts, c.expected) << c.what;
}

// The report: the time, the best value twice, the four chromosome labels
// cleared to one blank, then each shown rank's value and chromosome.
TEST(ResultTexts, TheGeneticReport)
{
    GeneticReport report;
    report.elapsedSeconds = kRunTime;
    const float values[4] = {4591.509765625f, 4591.51318359375f, 4602.25f, 4700.5f};
    for (int row = 0; row < 4; ++row) {
        report.shown[row].rank = row;
        report.shown[row].cmax = values[row];
        report.shown[row].genes = sequence<Genes>({row, 9, 8, 7, 6, 5, 4, 3, 2, 1});
        report.shown[row].genes[row] = 0;
    }
    using F = FieldId;
    FieldTexts expected = {{F::TimeClock, "1.21799999924004"}, {F::wynikAG, "4591.509765625"},
                           {F::wynik1, " "}, {F::wynik2, " "}, {F::wynik3, " "}, {F::wynik4, " "}};
    const F valueFields[4] = {F::GCmax, F::G2Cmax, F::G3Cmax, F::G4Cmax};
    const F chromosomeFields[4] = {F::wynik1, F::wynik2, F::wynik3, F::wynik4};
    const char* const valueTexts[4] = {"4591.509765625", "4591.51318359375", "4602.25", "4700.5"};
    for (int row = 0; row < 4; ++row) {
        std::vector<int> genes(report.shown[row].genes.begin(), report.shown[row].genes.begin() + 10);
        expected.emplace_back(valueFields[row], valueTexts[row]);
        expected.emplace_back(chromosomeFields[row], joined(" ", genes));
    }
    EXPECT_EQ(geneticTexts(report, 10), expected);
}

// The whole first command as the form writes it: heuristic, report and
// descent, each as soon as it is found, the values those of the run.
TEST(ResultTexts, TheFirstCommandWritesEveryResultInOrder)
{
    Session session;
    learnsched::testing::RecordingSink sink;
    TForm1 form(session, sink);
    form.FormShow();
    for (const auto& [f, t] : {std::pair{FieldId::los, "200"}, std::pair{FieldId::prodzicielska, "40"},
                               std::pair{FieldId::lpokolen, "5"}, std::pair{FieldId::pmx1, "2"}}) {
        form.userEdit(f, t);
        form.fieldExit(f);
    }
    struct Writes final : FormListener {
        FieldTexts written;
        void textChanged(FieldId f, const std::string& t) override { written.emplace_back(f, t); }
    } listener;
    form.setListener(&listener);
    auto readings = std::make_shared<std::vector<std::int32_t>>(std::vector<std::int32_t>{16, 1234});
    session.clock.setMillisSource([readings] {
        const std::int32_t r = readings->front();
        if (readings->size() > 1) readings->erase(readings->begin());
        return r;
    });
    form.Button1Click();
    form.setListener(nullptr);
    ASSERT_TRUE(sink.errors.empty());

    const ComputeResult& r = form.lastRun()->result;
    FieldTexts expected = heuristicTexts(r.heuristic, 10);
    for (auto& t : geneticTexts(r.genetic.report, 10)) expected.push_back(t);
    for (auto& t : descentTexts(r.descent, 10)) expected.push_back(t);
    EXPECT_EQ(listener.written, expected);
    ASSERT_EQ(listener.written.size(), 20u);
    EXPECT_EQ(listener.written[3], (std::pair<FieldId, std::string>{FieldId::TimeClock, "1.21799999924004"}));
    EXPECT_EQ(form.text(FieldId::HCmax), "4591.509765625");
    EXPECT_EQ(form.text(FieldId::wynikAG), form.text(FieldId::GCmax));
}
