// The commands take the fast paths where they apply; these tests run the
// same instance and random state through the fast and the literal
// pieces and demand the same records, texts and shared sequences.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "fast_test_instances.h"
#include "solver_fixture.h"
#include "solvers/cost_table.h"
#include "solvers/descent.h"
#include "solvers/enumeration.h"
#include "solvers/fast_enumeration.h"
#include "solvers/genetic.h"

using namespace learnsched;
using namespace learnsched::testing;

namespace {
bool sameRecords(const std::vector<Individual>& x, const std::vector<Individual>& y, int n)
{
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::memcmp(&x[i].cmax, &y[i].cmax, sizeof(float)) != 0) return false;
        for (int j = 0; j < n; ++j)
            if (x[i].genes[j] != y[i].genes[j]) return false;
    }
    return true;
}

// A small run by hand, either all literal or with the table and the fast sort.
std::vector<Individual> runPieces(const ProblemState& instance, bool fast, DescentResult* descent)
{
    problem = instance;
    setRandomState(kRandomStartState);
    resetSequences();
    const std::optional<CostTable> table = fast ? CostTable::build(problem) : std::nullopt;
    const Evaluator evaluate(table ? &*table : nullptr);
    FastPopulationSorter sorter;
    std::vector<Individual> population(static_cast<std::size_t>(problem.populationSize));
    buildInitialPopulation(population, evaluate);
    if (fast)
        sorter.sort(population, 0, problem.populationSize - 1);
    else
        sortPopulation(population, 0, problem.populationSize - 1);
    for (int g = 0; g < problem.generationCount; ++g) evolveGeneration(population, evaluate, fast ? &sorter : nullptr);
    RecordingOutput out;
    problem.workSeq = problem.bestSeq = identitySequence<JobSeq16>();
    for (int j = 0; j < problem.n; ++j) problem.bestSeq[j] = population[0].genes[j];
    *descent = swapDescent({population[0].cmax, population[0].genes}, out, evaluate);
    return population;
}
}  // namespace

struct FastWiring : SolverTest {};

TEST_F(FastWiring, GeneticRunAndDescentMatchTheLiteralPieces)
{
    std::mt19937 g(7);
    int compared = 0;
    for (Kind kind : allKinds()) {
        for (int n : {6, 10, 20}) {
            ProblemState instance = makeInstance(kind, n, g);
            instance.populationSize = 300;
            instance.parentPoolSize = 60;
            instance.generationCount = 4;
            instance.pmxStart = n / 2 - 1;
            instance.pmxEnd = n / 2 + 1;
            instance.mutationThreshold = 100;
            if (!fastPathsApply(instance)) continue;
            DescentResult literalDescent, fastDescent;
            const auto literal = runPieces(instance, false, &literalDescent);
            const std::uint32_t literalState = randomState();
            const auto fast = runPieces(instance, true, &fastDescent);
            EXPECT_TRUE(sameRecords(literal, fast, n)) << kindName(kind) << " n=" << n;
            EXPECT_EQ(randomState(), literalState);
            EXPECT_EQ(std::memcmp(&literalDescent.value, &fastDescent.value, sizeof(float)), 0);
            EXPECT_EQ(firstN(literalDescent.seq, n), firstN(fastDescent.seq, n));
            ++compared;
        }
    }
    EXPECT_GE(compared, 25);
}

TEST_F(FastWiring, EnumerationCommandTakesTheFastPathWithTheSameTexts)
{
    std::mt19937 g(11);
    for (Kind kind : allKinds()) {
        for (int n : {6, 7, 8}) {
            const ProblemState instance = makeInstance(kind, n, g);
            if (!fastEnumerationApplies(instance)) continue;
            problem = instance;
            RecordingOutput literalOut;
            const EnumerationResult literal = enumerateLiteral(literalOut);
            problem = instance;
            RecordingOutput commandOut;
            runEnumerationCommand(commandOut);
            EXPECT_EQ(commandOut.text(ResultField::PZCmax), literalOut.text(ResultField::PZCmax)) << kindName(kind);
            EXPECT_EQ(commandOut.text(ResultField::wynikpz), literalOut.text(ResultField::wynikpz)) << kindName(kind);
            EXPECT_EQ(firstNOf(problem.bestSeq, n), firstNOf(literal.order, n));
            // The command did not visit n! orders: it made no progress call
            // counted in orders.
            ASSERT_FALSE(commandOut.progressCalls.empty());
            EXPECT_EQ(commandOut.progressCalls.back().total, fastEnumerationWork(n));
        }
    }
}

TEST_F(FastWiring, EnumerationCommandKeepsTheLiteralSearchWhereReportsCanArise)
{
    problem.n = 6;
    problem.e[0] = 0;  // an experience sum of 0: no table, the literal search and its reports
    problem.L[0] = 0;
    RecordingOutput out;
    runEnumerationCommand(out);
    EXPECT_EQ(out.reports, std::vector<std::string>{"pow: DOMAIN error"});
    EXPECT_EQ(out.progressCalls.back().total, 720);
}
