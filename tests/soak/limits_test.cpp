// The edge of the machine: a population whose storage cannot be had is
// refused with a clear error, and the window (or the driver) goes on as if
// nothing had happened; the next run with a population that fits completes.
// 2 000 000 000 records take 48 GB, beyond the 24 GB of the machines this
// runs on. (Under AddressSanitizer the refusal needs
// ASAN_OPTIONS=allocator_may_return_null=1, which scripts/test sets.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/number_text.h"
#include "model/problem_state.h"
#include "model/random_source.h"
#include "solvers/genetic.h"
#include "ui/form.h"
#include "ui/recording_sink.h"

using namespace learnsched;

namespace {

using learnsched::testing::RecordingSink;

// Where the machine can in fact give the 2 000 000 000 records (more memory,
// or a kernel that promises any amount), there is no refusal to see.
bool hugePopulationFits()
{
    // Through a volatile pointer: the compiler may not fold the request away.
    void* volatile p = std::malloc(sizeof(Individual) * std::size_t{2000000000});
    const bool got = p != nullptr;
    std::free(p);
    return got;
}

bool isPermutation(const JobSeq16& seq, int n)
{
    std::vector<bool> seen(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) {
        if (seq[v] < 0 || seq[v] >= n || seen[static_cast<std::size_t>(seq[v])]) return false;
        seen[static_cast<std::size_t>(seq[v])] = true;
    }
    return true;
}

struct EdgeOfTheMachine : ::testing::Test {
    RecordingSink sink;
    TForm1 form{sink};

    void SetUp() override
    {
        problem = ProblemState{};
        setRandomState(kRandomStartState);
        form.FormShow();
    }
    void TearDown() override { problem = ProblemState{}; }

    void type(FieldId f, const std::string& text)
    {
        ASSERT_TRUE(form.userEdit(f, text));
        form.fieldExit(f);
    }
};

}  // namespace

TEST_F(EdgeOfTheMachine, PopulationThatCannotBeAllocatedIsRefusedAndTheWindowGoesOn)
{
    if (hugePopulationFits()) GTEST_SKIP() << "this machine can allocate a population of 2000000000";
    type(FieldId::los, "2000000000");
    ASSERT_EQ(problem.populationSize, 2000000000);
    ASSERT_TRUE(sink.errors.empty());
    const ProblemState before = problem;

    form.Button1Click();

    ASSERT_EQ(sink.errors, std::vector<std::string>{"Not enough memory for a population of 2000000000 individuals."});
    // The heuristic ran before the population was asked for; the genetic
    // algorithm's fields keep their start texts, and nothing stored changed
    // but the sequences the heuristic resets and sorts.
    EXPECT_EQ(form.text(FieldId::HCmax), "4591.509765625");
    EXPECT_EQ(form.text(FieldId::GCmax), "GCmax");
    EXPECT_EQ(form.text(FieldId::TimeClock), "TimeClock");
    EXPECT_EQ(problem.populationSize, before.populationSize);
    EXPECT_EQ(problem.a, before.a);
    EXPECT_EQ(problem.e, before.e);
    EXPECT_TRUE(isPermutation(problem.bestSeq, problem.n) && isPermutation(problem.workSeq, problem.n));

    // The window goes on: a population that fits runs to its end.
    type(FieldId::los, "100");
    type(FieldId::prodzicielska, "20");
    type(FieldId::lpokolen, "2");
    form.Button1Click();
    EXPECT_EQ(sink.errors.size(), 1u);
    EXPECT_NE(form.text(FieldId::GCmax), "GCmax");
    EXPECT_EQ(form.text(FieldId::GCmax), form.text(FieldId::wynikAG));
    EXPECT_NO_THROW((void)parseFloat(form.text(FieldId::SGCmax)));
    EXPECT_TRUE(isPermutation(problem.bestSeq, problem.n));
}

#ifdef LEARNSCHED_CLI
TEST(EdgeOfTheMachineDriver, RefusesThePopulationAndGoesOn)
{
    if (hugePopulationFits()) GTEST_SKIP() << "this machine can allocate a population of 2000000000";
    const std::string command = std::string("'") + LEARNSCHED_CLI +
                                "' set los 2000000000 compute set los 100 set prodzicielska 20 set lpokolen 2 "
                                "compute print";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, got);
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << out;

    const std::string refusal = "error: Not enough memory for a population of 2000000000 individuals.\n";
    const std::size_t at = out.find(refusal);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find("error:", at + refusal.size()), std::string::npos) << out;
    // The second run completed: its value and chromosome are printed.
    EXPECT_EQ(out.find("\nGCmax=GCmax\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nGCmax="), std::string::npos) << out;
    EXPECT_NE(out.find("\nwynik1= "), std::string::npos) << out;
}
#endif
