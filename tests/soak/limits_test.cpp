// The edge of the machine: a run whose storage cannot be had is refused at
// once with a clear error, before anything of the run is obtained or
// computed, and the window (or the driver) goes on as if nothing had
// happened; the next run with a population that fits completes.
// 2 000 000 000 records take 48 GB and their sorter 25 GB more, beyond the
// machines this runs on (where a machine has that memory, the tests skip).
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/number_text.h"
#include "model/problem_state.h"
#include "model/random_source.h"
#include "solvers/run_memory.h"
#include "ui/form.h"
#include "ui/form_fixture.h"

using namespace learnsched;

namespace {


bool isPermutation(const JobSequence& seq, int n)
{
    std::vector<bool> seen(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) {
        if (seq[v] < 0 || seq[v] >= n || seen[static_cast<std::size_t>(seq[v])]) return false;
        seen[static_cast<std::size_t>(seq[v])] = true;
    }
    return true;
}

using EdgeOfTheMachine = learnsched::testing::FormTest;

// Whether this machine lacks the memory for a run of that population with
// the window's other defaults.
bool beyondThisMachine(std::int32_t population)
{
    ProblemState s;
    s.populationSize = population;
    const std::optional<std::uint64_t> available = memoryAvailable();
    return available && runMemoryNeed(s).total() > *available;
}

bool isMemoryRefusal(const std::string& message, std::int32_t population)
{
    const std::string start =
        "Populacja " + std::to_string(population) + " osobników nie zmieści się w pamięci: obliczenie potrzebuje ";
    return message.rfind(start, 0) == 0 && message.find(". Zmniejsz początkową liczbę osobników do najwyżej ") !=
                                               std::string::npos;
}

}  // namespace

TEST_F(EdgeOfTheMachine, PopulationThatCannotBeAllocatedIsRefusedAndTheWindowGoesOn)
{
    if (!beyondThisMachine(2000000000)) GTEST_SKIP() << "this machine has the memory";
    type(FieldId::los, "2000000000");
    ASSERT_EQ(problem.populationSize, 2000000000);
    ASSERT_TRUE(sink.errors.empty());
    const ProblemState before = problem;

    form.Button1Click();

    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_TRUE(isMemoryRefusal(sink.errors[0], 2000000000)) << sink.errors[0];
    // Refused before the first draw of the initial population.
    EXPECT_EQ(randomState(), kRandomStartState);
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
namespace {

// The driver's output and exit status for a shell command line after it
// (and a shell prefix before it, such as a ulimit).
std::pair<std::string, int> driver(const std::string& steps, const std::string& prefix = "")
{
    const std::string command = prefix + "'" + LEARNSCHED_CLI + "' " + steps;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {"", -1};
    std::string out;
    char buf[4096];
    for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, got);
    return {out, pclose(pipe)};
}

// The lines of out from the one that starts with `from` on.
[[maybe_unused]] std::string linesFrom(const std::string& out, const std::string& from)
{
    const std::size_t at = ("\n" + out).find("\n" + from);
    return at == std::string::npos ? std::string() : out.substr(at);
}

}  // namespace

// Under an address-space limit of 350 MiB a population of 1.2 * 10^7 (436 MB
// with its sorter) is refused before a single record is built: the random source
// is untouched, so the next run gives exactly what it gives on a fresh
// start.
TEST(EdgeOfTheMachineDriver, RefusesAtOnceUnderAnAddressSpaceLimit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
#else
    const std::string small = "set los 100 set prodzicielska 20 set lpokolen 2 compute print";
    const auto [out, status] =
        driver("set los 12000000 compute " + small, "ulimit -v " + std::to_string(350 * 1024) + " && ");
    EXPECT_EQ(status, 0) << out;
    const std::string start = "error: Populacja 12000000 osobników nie zmieści się w pamięci: obliczenie potrzebuje ";
    ASSERT_EQ(out.rfind(start, 0), 0u) << out;
    EXPECT_NE(out.find("Zmniejsz początkową liczbę osobników do najwyżej "), std::string::npos) << out;
    EXPECT_EQ(out.find("error:", start.size()), std::string::npos) << out;

    const auto [fresh, freshStatus] = driver(small);
    ASSERT_EQ(freshStatus, 0);
    // All but the run time agree with a fresh start.
    auto withoutTime = [](std::string text) {
        const std::size_t at = text.find("\nTimeClock=");
        return at == std::string::npos ? text : text.erase(at, text.find('\n', at + 1) - at);
    };
    ASSERT_NE(withoutTime(linesFrom(fresh, "HCmax=")), "");
    EXPECT_EQ(withoutTime(linesFrom(out, "HCmax=")), withoutTime(linesFrom(fresh, "HCmax=")));
#endif
}

TEST(EdgeOfTheMachineDriver, RefusesThePopulationAndGoesOn)
{
    if (!beyondThisMachine(2000000000)) GTEST_SKIP() << "this machine has the memory";
    const auto [out, status] =
        driver("set los 2000000000 compute set los 100 set prodzicielska 20 set lpokolen 2 compute print");
    EXPECT_EQ(status, 0) << out;

    const std::string refusal = "error: Populacja 2000000000 osobników nie zmieści się w pamięci: ";
    const std::size_t at = out.find(refusal);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find("error:", at + refusal.size()), std::string::npos) << out;
    // The second run completed: its value and chromosome are printed.
    EXPECT_EQ(out.find("\nGCmax=GCmax\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nGCmax="), std::string::npos) << out;
    EXPECT_NE(out.find("\nwynik1= "), std::string::npos) << out;
}
#endif
