/*
 * Checks how experiment text becomes instances, configurations, numbered runs and seeds, and which
 * messages refuse a bad text. Most tests hand a string to parseExperiment and look at the
 * Experiment it returns or the Error it throws; one goes through real files with loadExperiment.
 * Two tests take the window's form as the reference: they drive TForm1 as a user would and compare
 * the problem in its Session with what the lab code drew or accepted. Each test builds its own
 * objects, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "lab/experiment.h"
#include "lab/seeds.h"
#include "model/random_source.h"
#include "ui/form.h"

using namespace learnsched;
using namespace learnsched::lab;

namespace {

// Stands in for message boxes: the form's errors are collected, so a test can run without a
// display and check afterwards whether one was raised. The tests declare it before the form that
// uses it, so it outlives the form.
class QuietSink final : public MessageSink {
public:
    void showError(const std::string& t) override { errors.push_back(t); }
    std::vector<std::string> errors;
};

// The lists give 2 × 2 × 1 × 1 × 2 = 8 configurations. With 5 instances and 10 replications that
// makes 400 runs.
const char* const kIssueExample = R"([experiment]
name = "pool-and-mutation"
seed = 20261215          # master seed
replications = 10

[[instances]]
count = 5
n = 20
preset = 1
seed = 7

[parameters]
los = [1000, 5000]
prodzicielska = [100, 200]
lpokolen = [20]
pmx1 = [4]
pmutacji = [10, 100]
)";

// Returns the message of the refusal, or an empty string if the text was accepted. Since no
// expected message is found in an empty string, a wrongly accepted text fails its case. Exceptions
// of other types pass through and fail the test.
std::string errorOf(const std::string& text)
{
    try {
        parseExperiment(text, "e.toml", ".");
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(Experiment, GridMakesEveryCombinationWithWindowDefaults)
{
    const Experiment ex = parseExperiment(kIssueExample, "e.toml", ".");
    EXPECT_EQ(ex.name, "pool-and-mutation");
    EXPECT_EQ(ex.masterSeed, 20261215u);
    ASSERT_EQ(ex.instances.size(), 5u);
    ASSERT_EQ(ex.configurations.size(), 8u);
    EXPECT_EQ(ex.runCount(), 400);
    // The last key varies fastest.
    EXPECT_EQ(ex.configurations[0].describe(), "los=1000 lpokolen=20 prodzicielska=100 pmx1=4 pmutacji=10");
    // The neighbour of the first configuration differs in pmutacji alone, and the last one has the
    // final value of every list. describe() prints in an order of its own: lpokolen comes before
    // prodzicielska although the text has them the other way round.
    EXPECT_EQ(ex.configurations[1].describe(), "los=1000 lpokolen=20 prodzicielska=100 pmx1=4 pmutacji=100");
    EXPECT_EQ(ex.configurations[7].describe(), "los=5000 lpokolen=20 prodzicielska=200 pmx1=4 pmutacji=100");
    // keyOf and indexOf must undo each other for all 400 runs, so a run can be named by its number
    // or by its key.
    for (std::int64_t i = 0; i < ex.runCount(); ++i) EXPECT_EQ(ex.indexOf(ex.keyOf(i)), i);

    // Left-out parameters take the window's defaults; the cut points follow n.
    const Experiment d = parseExperiment("[experiment]\nseed = 1\n[[instances]]\ncount = 1\nn = 12\nseed = 3\n", "d", ".");
    // Without a [parameters] table there is still one configuration, made of defaults alone.
    ASSERT_EQ(d.configurations.size(), 1u);
    EXPECT_EQ(d.configurations[0].describe(), "los=5000 lpokolen=20 prodzicielska=1000 pmx1=auto pmutacji=10");
    // The automatic cut start is worked out only when a job count is given, since one
    // configuration serves instances of different sizes. That is why describe() prints auto, while
    // n = 12 gives 5.
    EXPECT_EQ(d.configurations[0].pmxStartFor(12), 5);
    EXPECT_EQ(d.replications, 1);
}

TEST(Experiment, DrawnInstancesAreTheWindowsDraws)
{
    const Experiment ex = parseExperiment(kIssueExample, "e.toml", ".");
    // seed 7, preset 1, job count 20, then one click of "losuj" per instance.
    Session session;
    // A reference, not a copy: each click below changes the problem in the session, and the
    // comparison has to see the new values.
    const ProblemState& problem = session.problem;
    QuietSink sink;
    TForm1 form(session, sink);
    form.FormShow();
    // Set after FormShow, so nothing that showing the form might draw can shift the sequence. From
    // here on, only the clicks and edits below stand between the seed and the draws.
    session.random.setState(7);
    form.par1Click();
    form.userEdit(FieldId::MaskEdit1, "20");
    form.MaskEdit1Exit();
    // The generator is not reset between instances: the third instance is the third click after
    // the seed. The loop must therefore follow the order of ex.instances and click exactly once
    // for each.
    for (const auto& inst : ex.instances) {
        form.losujClick();
        ASSERT_EQ(inst.jobs.n, 20);
        for (int j = 0; j < 20; ++j) {
            EXPECT_EQ(inst.jobs.a[j], problem.a[j]) << inst.id << " job " << j;
            EXPECT_EQ(inst.jobs.b[j], problem.b[j]);
            EXPECT_EQ(inst.jobs.e[j], problem.e[j]);
            EXPECT_EQ(inst.jobs.L[j], problem.L[j]);
        }
    }
    // The number in the id counts from 1, so index 2 gives 03.
    EXPECT_EQ(ex.instances[2].id, "s7-n20-p1-03");
}

// A configuration is accepted exactly when the window, its fields typed in
// the order the replay uses, keeps every value as given.
TEST(Experiment, FieldRulesAgreeWithTheWindow)
{
    struct Case {
        int n, los, lpokolen, pool, pmx1;
    };
    // No expected answer is listed, because the window supplies it. The values sit around the
    // limits: with los = 52 the pool limit is 10.4, so 10 fits and 11 does not, while los = 55
    // allows exactly 11. The pmx1 values lie around n - 3: 7 and 8 for n = 10, 3 and 4 for n = 6,
    // 17 and 18 for n = 20.
    const Case cases[] = {
        {10, 5000, 20, 1000, 4}, {10, 49, 20, 9, 4},    {10, 50, 20, 10, 4},   {10, 5000, 1, 1000, 4},
        {10, 5000, 2, 1000, 4},  {10, 5000, 20, 1001, 4}, {10, 5000, 20, 9, 4}, {10, 52, 20, 10, 4},
        {10, 52, 20, 11, 4},     {10, 55, 20, 11, 4},   {10, 5000, 20, 1000, 6}, {10, 5000, 20, 1000, 7},
        {10, 5000, 20, 1000, 8}, {10, 5000, 20, 1000, 0}, {6, 300, 5, 60, 3},   {6, 300, 5, 60, 4},
        {20, 1000, 3, 200, 17},  {20, 1000, 3, 200, 18}, {20, 1000, 3, 200, 11}, {20, 1000, 3, 200, 7},
    };
    for (const auto& k : cases) {
        Configuration c;
        c.los = k.los;
        c.lpokolen = k.lpokolen;
        c.prodzicielska = k.pool;
        c.pmx1 = k.pmx1;
        // A negative value is typed as well, so the comparison also covers pmutacji being kept
        // below zero.
        c.pmutacji = -5;
        // A new session for each case, so a value corrected in one case cannot leak into the next.
        Session session;
        const ProblemState& problem = session.problem;
        QuietSink sink;
        TForm1 form(session, sink);
        form.FormShow();
        // Enters a value and then leaves the field, the two steps of a user moving on to the next
        // one.
        auto type = [&](FieldId f, int v) {
            form.userEdit(f, std::to_string(v));
            form.fieldExit(f);
        };
        // The job count goes first because the pmx limits depend on it, and los goes before
        // prodzicielska because the pool limit is a share of los. In another order a value would
        // be judged against a limit that still belongs to the defaults.
        type(FieldId::MaskEdit1, k.n);
        type(FieldId::los, c.los);
        type(FieldId::lpokolen, c.lpokolen);
        type(FieldId::prodzicielska, c.prodzicielska);
        const int pmx1 = c.pmxStartFor(k.n);
        // The cut is entered through one of its two fields, and the other must follow at a
        // distance of 2. When pmx1 equals n / 2 + 1, the end is typed instead: for n = 10 and pmx1
        // = 6 that is 8 in pmx2.
        if (pmx1 != k.n / 2 + 1) type(FieldId::pmx1, pmx1);
        else type(FieldId::pmx2, pmx1 + 2);
        type(FieldId::pmutacji, c.pmutacji);
        // The window may replace a value it does not take, so acceptance is read from the problem:
        // every field must still hold what was typed, and the cut must span pmx1 to pmx1 + 2.
        const bool kept = problem.populationSize == c.los && problem.generationCount == c.lpokolen &&
                          problem.parentPoolSize == c.prodzicielska && problem.pmxStart == pmx1 &&
                          problem.pmxEnd == pmx1 + 2 && problem.mutationThreshold == c.pmutacji;
        // The check works both ways: a rule that is too strict and a rule that is too lax both
        // fail. The message shows the rule that was applied.
        EXPECT_EQ(fieldRuleViolation(c, k.n).empty(), kept)
            << "n=" << k.n << " " << c.describe() << ": " << fieldRuleViolation(c, k.n);
        // Even for refused values the window raises no error message, so only the values left in
        // the problem tell a refusal.
        EXPECT_TRUE(sink.errors.empty());
    }
}

TEST(Experiment, ErrorsNameTheLineAndTheRule)
{
    const std::string head = "[experiment]\nseed = 1\n[[instances]]\ncount = 2\nn = 8\nseed = 3\n";  // lines 1-6
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {"[experiment]\nseed = 1\nseed = 2\n", "e.toml:3:"},
        {"[experiment]\nseed = \"x\"\n[[instances]]\ncount=1\nn=8\nseed=1\n", "e.toml:2: klucz seed"},
        {head + "[parameters]\nlos = [1000, 40]\nprodzicielska = [10]\n", "e.toml:8: konfiguracja c2 (los=40"},
        {head + "[parameters]\nlos = [1000]\n", "e.toml:8: konfiguracja c1 (los=1000 lpokolen=20 prodzicielska=1000 pmx1=auto pmutacji=10): prodzicielska = 1000: pole prodzicielska przyjmuje tylko liczby od 10 do 0,2 × los (200)"},
        {head + "[parameters]\nlos = [100]\nprodzicielska = [10, 21]\n",
         "e.toml:9: konfiguracja c2 (los=100 lpokolen=20 prodzicielska=21 pmx1=auto pmutacji=10): prodzicielska = 21"},
        {head + "[parameters]\npmx1 = [5, 6]\n", "e.toml:8: konfiguracja c2 (los=5000 lpokolen=20 prodzicielska=1000 pmx1=6 pmutacji=10): pmx1 = 6: pola pmx1 i pmx2 przyjmują przy n = 8 tylko pmx1 od 0 do 5"},
        {head + "[parameters]\nlpokolen = [1]\n", "pole lpokolen"},
        {head + "[parameters]\nlosy = [1]\n", "e.toml:8: nieznany parametr losy"},
        {head + "[parameters]\nlos = 100\n", "e.toml:8: parametr los: oczekiwano niepustej listy"},
        {head + "[[configurations]]\nlos = 1000\nprodzicielska = 100\n[[configurations]]\nname = \"big\"\nlos = 2000\npmx1 = 2\npmx2 = 5\n",
         "e.toml:14: konfiguracja big"},
        {head + "[[configurations]]\nlos = 100\nprodzicielska = 10\n[[configurations]]\nprodzicielska = 10\nlos = 100\n", "e.toml:10: konfiguracja c2 (los=100 lpokolen=20 prodzicielska=10 pmx1=auto pmutacji=10): te same parametry co konfiguracja c1"},
        {head + "[[configurations]]\nlos = 3000000000\n", "e.toml:8: klucz los = 3000000000"},
        {"[experiment]\nseed = 1\n[[instances]]\ncount = 2\nn = 21\nseed = 3\n", "e.toml:5: klucz n = 21"},
        {"[experiment]\nseed = 1\n[[instances]]\nfiles = [\"nowhere/*.txt\"]\n", "e.toml:4: brak plików"},
        {"[experiment]\nseed = 1\n[[instances]]\ncount = 1\nn = 8\nseed = 1\npreset = 1\naMax = 3\n",
         "e.toml:8: klucz aMax razem z preset"},
        {"[experiment]\nseed = 1\n", "brak instancji"},
        {"[experiment]\nseed = 1\nreplication = 3\n", "e.toml:3: nieznany klucz replication"},
    };
    // Each expected text is only a part of the message, so wording around it may change without
    // breaking a case.
    for (const auto& c : cases) {
        const std::string e = errorOf(c.text);
        EXPECT_NE(e.find(c.expected), std::string::npos) << "got: " << e << "\nfor:\n" << c.text;
    }
}

TEST(Experiment, InstanceFilesByGlobAndTheirErrors)
{
    const auto dir = std::filesystem::temp_directory_path() / ("lab-exp-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "inst");
    Instance j = drawInstances(11, 7, presetRanges(2), 1)[0];
    // b.txt is written before a.txt, yet a must come first below: the files matched by the pattern
    // are taken by name and not by age.
    std::ofstream(dir / "inst/b.txt") << instanceText(j);
    // The file form in short: an optional comment line, the job count, then one line of four
    // numbers for each job. The first number goes to a, so the fourth job has a[3] = 4.
    std::ofstream(dir / "inst/a.txt") << "# hand made\n6\n1 0.5 1 0.25\n2 0.5 1 0.25\n3 0.5 1 0.25\n"
                                         "4 0.5 1 0.25\n5 0.5 1 0.25\n6 0.5 1 0.25\n";
    std::ofstream(dir / "e.toml") << "[experiment]\nseed = 5\n[[instances]]\nfiles = [\"inst/*.txt\"]\n";
    // The pattern is relative and the working directory is not changed, so the files are found
    // from the place of e.toml.
    const Experiment ex = loadExperiment((dir / "e.toml").string());
    ASSERT_EQ(ex.instances.size(), 2u);
    EXPECT_EQ(ex.instances[0].id, "a");
    EXPECT_EQ(ex.instances[0].jobs.a[3], 4.0f);
    EXPECT_TRUE(ex.instances[1].jobs.sameJobs(j));  // written and read back exactly
    // The smaller of the two job counts, 6 from a.txt and 7 from the drawn instance.
    EXPECT_EQ(ex.smallestN(), 6);

    std::ofstream(dir / "inst/c.txt") << "6\n1 0.5 1 0.25\n2 x 1 0.25\n";
    try {
        loadExperiment((dir / "e.toml").string());
        // Reached only when nothing was thrown; without it the test would pass in silence.
        ADD_FAILURE() << "a bad instance file was accepted";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("e.toml:4: " + (dir / "inst/c.txt").string() + ", wiersz 3: "),
                  std::string::npos)
            << e.what();
    }
    std::filesystem::remove_all(dir);
}

TEST(Seeds, FollowFromMasterSeedAndKeyOnly)
{
    const Experiment ex = parseExperiment(kIssueExample, "e.toml", ".");
    std::set<std::uint32_t> seen;
    // Among 400 random 32-bit values the expected number of equal pairs is about 400 × 399 / 2 /
    // 2^32, or 0.00002, so the bound of 395 leaves ample room.
    for (std::int64_t i = 0; i < ex.runCount(); ++i) seen.insert(ex.seedOf(ex.keyOf(i)));
    EXPECT_GT(seen.size(), 395u);  // 400 runs, collisions of 32-bit values are rare
    // A run's seed does not depend on the other configurations of the file.
    Experiment fewer = parseExperiment(std::string(kIssueExample).replace(std::string(kIssueExample).find("[10, 100]"), 9, "[100]"),
                                       "e.toml", ".");
    // Both keys mean los 1000, pool 100 and pmutacji 100, but the shorter grid has them at index 0
    // and the full one at index 1. Equal seeds show that the parameters count and not the index,
    // so a grid can be extended without changing the seeds of runs already stored.
    EXPECT_EQ(fewer.seedOf({2, 0, 3}), ex.seedOf({2, 1, 3}));
    // The same inputs must give the same seed, or a repeated command could not reproduce a run. A
    // change of the master seed alone must change it.
    EXPECT_EQ(runSeed(20261215, "x|y|0"), runSeed(20261215, "x|y|0"));
    EXPECT_NE(runSeed(20261215, "x|y|0"), runSeed(20261216, "x|y|0"));
    EXPECT_EQ(splitMix64(0), 0xE220A8397B1DCDAFull);  // the reference generator's first output from 0
}

// A grid combination that a field rule refuses stops the whole experiment,
// naming the option that leaves such combinations out; with it, they are
// left out and listed with their rules.
TEST(Experiment, InfeasibleGridCombinationsAreRefusedOrSkipped)
{
    // The text opens with a new table, so the tests can put [experiment] keys in front of it. The
    // pool limits are 0.2 × 3000 = 600 and 0.2 × 5000 = 1000, so of the four combinations only los
    // 3000 with pool 1000 breaks the rule, and 5000 with 1000 is just allowed.
    const std::string grid = R"(
[[instances]]
count = 1
n = 10
preset = 1
seed = 3
[parameters]
los = [3000, 5000]
prodzicielska = [300, 1000]
)";
    try {
        parseExperiment("[experiment]\nseed = 1\n" + grid, "g.toml", ".");
        ADD_FAILURE() << "an infeasible grid was accepted";
    } catch (const Error& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("konfiguracja c2 (los=3000 lpokolen=20 prodzicielska=1000 pmx1=auto pmutacji=10)"),
                  std::string::npos) << m;
        // The refusal must also tell the user which setting would let the rest of the grid run.
        EXPECT_NE(m.find("infeasible = \"skip\""), std::string::npos) << m;
    }
    const Experiment ex = parseExperiment("[experiment]\nseed = 1\ninfeasible = \"skip\"\n" + grid, "g.toml", ".");
    ASSERT_EQ(ex.configurations.size(), 3u);
    EXPECT_EQ(ex.configurations[0].id, "c1");
    EXPECT_EQ(ex.configurations[1].id, "c3");  // ids keep their place in the grid
    // What is left out stays on record with its parameters and the broken rule, so the gap between
    // c1 and c3 can be explained.
    ASSERT_EQ(ex.skipped.size(), 1u);
    EXPECT_EQ(ex.skipped[0].parameters, "los=3000 lpokolen=20 prodzicielska=1000 pmx1=auto pmutacji=10");
    EXPECT_NE(ex.skipped[0].rule.find("prodzicielska = 1000: pole prodzicielska przyjmuje tylko liczby od 10 do 0,2 × los (600)"),
              std::string::npos) << ex.skipped[0].rule;
    // "refuse" is the default and the only other word.
    EXPECT_THROW(parseExperiment("[experiment]\nseed = 1\ninfeasible = \"refuse\"\n" + grid, "g.toml", "."), Error);
    EXPECT_THROW(parseExperiment("[experiment]\nseed = 1\ninfeasible = \"drop\"\n" + grid, "g.toml", "."), Error);
}
