// The one genetic pipeline: the window's first command is exactly the run
// composed from the reference pieces; the trace is what the recorded
// populations say; explicit inputs give the window's texts; and every phase
// answers a cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "model/clock.h"
#include "model/float_errors.h"
#include "model/instance.h"
#include "model/number_text.h"
#include "solver_fixture.h"
#include "solvers/compute.h"
#include "solvers/fast_enumeration.h"
#include "solvers/pow_reports.h"

using namespace learnsched;
using namespace learnsched::testing;

namespace {

// The first command built by hand from the reference pieces, one after the
// other: reset, heuristic, population, initial walk, first sort, the
// generations each with its reference re-sort, report, descent.
void referenceComposition(Session& session, CommandOutput& out)
{
    ProblemState& s = session.problem;
    RandomStream& random = session.random;
    const PowReports reports(out);
    resetSequences(s);
    out.heuristicFound(runRatioHeuristic(s, reports.reporter()));
    const Evaluator evaluate(s, nullptr, reports.reporter());
    std::vector<Individual> population(static_cast<std::size_t>(s.populationSize));
    const float start = storeSingle(session.clock.seconds());
    buildInitialPopulation(s, random, population, evaluate);
    sortPopulation(population, 0, s.populationSize - 1);
    for (std::int32_t g = 0; g < s.generationCount; ++g) evolveGeneration(s, random, population, evaluate);
    const GeneticReport report = reportGeneticResult(s, population, start, session.clock);
    out.geneticFound(report);
    out.descentFound(swapDescent(s, report.handover, out, evaluate));
}

struct Outcome {
    RecordingOutput out;
    std::uint32_t randomAfter;
    ProblemState stateAfter;
};

template <typename Command>
Outcome run(const ProblemState& start, Command&& command)
{
    Session session;
    session.problem = start;
    useClockReadings(session.clock, {16, 1234});
    Outcome o;
    command(session, o.out);
    o.randomAfter = session.random.state();
    o.stateAfter = session.problem;
    return o;
}

void expectSameCommand(const ProblemState& start, const char* what)
{
    const Outcome composed = run(start, [](Session& s, CommandOutput& out) { referenceComposition(s, out); });
    const Outcome command = run(start, [](Session& s, CommandOutput& out) { computeCommand(s, out); });
    ASSERT_EQ(command.out.parts, (std::vector<std::string>{"heuristic", "genetic", "descent"})) << what;
    EXPECT_TRUE(sameResultsHandedOut(command.out, composed.out)) << what;
    EXPECT_EQ(command.randomAfter, composed.randomAfter) << what;
    EXPECT_EQ(command.stateAfter.workSeq, composed.stateAfter.workSeq) << what;
    EXPECT_EQ(command.stateAfter.bestSeq, composed.stateAfter.bestSeq) << what;
    EXPECT_EQ(command.stateAfter.heuristicSeq, composed.stateAfter.heuristicSeq) << what;
}

}  // namespace

// The production run (cost table, fast sorter) pinned to the reference
// pieces on the whole of the first command's results, with the default
// parameters: on the default instance, and on an instance drawn as the
// generator draws under the third preset with 20 jobs.
TEST_F(SolverTest, FirstCommandIsTheRunComposedFromTheReferencePieces)
{
    const ProblemState defaults{};
    expectSameCommand(defaults, "default instance");

    ProblemState drawn{};
    drawn.n = 20;
    drawn.pmxStart = 9;
    drawn.pmxEnd = 11;
    RandomStream generator(123456789u);
    for (int i = 0; i < drawn.n; ++i) {
        drawn.b[i] = storeSingle(static_cast<long double>(generator.next15()) * 0.001f / 32768.0L);
        drawn.e[i] = uniformDraw(generator.next15(), 4, 1);
        drawn.L[i] = storeSingle(static_cast<long double>(generator.next15()) * 4.0f / 32768.0L);
        drawn.a[i] = storeSingle(static_cast<long double>(std::int64_t{generator.next15()} * 1000) / 32768.0L);
    }
    ASSERT_TRUE(fastPathsApply(drawn));
    expectSameCommand(drawn, "drawn instance");
}

// The trace against the recorded populations: each point's best and worst
// are the first and last records, its mean the double sum in rank order of
// every record divided by S, recomputed here from a copy of the population
// taken at that point; and the populations are sorted.
TEST_F(SolverTest, TraceIsWhatTheRecordedPopulationsSay)
{
    problem.n = 12;
    problem.populationSize = 700;
    problem.parentPoolSize = 140;
    problem.generationCount = 6;
    problem.pmxStart = 5;
    problem.pmxEnd = 7;
    problem.mutationThreshold = 300;
    std::vector<std::vector<Individual>> recorded;
    RecordingOutput out;
    const ComputeResult r = computeOn(problem, session.random, session.clock, out, GeneticParts::production(),
                                      [&](std::int32_t generation, std::span<const Individual> population) {
                                          EXPECT_EQ(generation, static_cast<std::int32_t>(recorded.size()));
                                          recorded.emplace_back(population.begin(), population.end());
                                      });
    ASSERT_EQ(recorded.size(), 7u);
    ASSERT_EQ(r.genetic.trace.size(), 7u);
    for (std::size_t g = 0; g < recorded.size(); ++g) {
        const std::vector<Individual>& p = recorded[g];
        const TracePoint& t = r.genetic.trace[g];
        EXPECT_TRUE(std::is_sorted(p.begin(), p.end(), [](auto& x, auto& y) { return x.cmax < y.cmax; }));
        float lowest = p[0].cmax, highest = p[0].cmax;
        double sum = 0;
        for (const Individual& record : p) {
            lowest = std::min(lowest, record.cmax);
            highest = std::max(highest, record.cmax);
            sum = sum + double{record.cmax};
        }
        EXPECT_EQ(t.generation, static_cast<std::int32_t>(g));
        EXPECT_EQ(t.best, lowest);
        EXPECT_EQ(t.worst, highest);
        EXPECT_EQ(std::memcmp(&t.mean, &(sum /= 700.0), sizeof(double)), 0) << t.mean << " " << sum;
    }
    // The last point is the population the report showed.
    EXPECT_EQ(r.genetic.trace.back().best, r.genetic.report.shown[0].cmax);
    EXPECT_EQ(r.genetic.trace.back().worst, r.genetic.report.shown[3].cmax);
}

// The trace's sum in chains where that is exact, one value at a time
// elsewhere: always the bits of the values added one at a time.
TEST(SumInOrder, AsTheValuesAddedOneAtATime)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::mt19937 g(11);
    std::vector<float> cmaxValues(5003);
    for (float& x : cmaxValues) x = 4000.0f + static_cast<float>(g() % 400000) / 64.0f;
    std::vector<float> wholeNumbers(777);
    for (float& x : wholeNumbers) x = static_cast<float>(g() % 90000);
    struct Case {
        const char* name;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"a population's cmax values", cmaxValues},
        {"whole numbers", wholeNumbers},
        {"no values", {}},
        {"one value", {1234.5f}},
        {"magnitudes far apart, which cancel", {0x1p60f, 1.0f, -0x1p60f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f}},
        {"a tiny value among large ones", {1e-30f, 7e9f, 3e9f, -1e10f, 2.0f, 5.0f, 1.0f, 1.0f, 1e-30f, 4.0f}},
        {"many alike", std::vector<float>(1u << 11, 0x1p29f)},
        {"sums beyond a double's 53 bits",
         {0x1p58f, 8388609.0f, -0x1p58f, 8388609.0f, 8388608.0f, 8388608.0f, 8388608.0f, 8388608.0f, 8388609.0f}},
        {"zeros of both signs", {-0.0f, -0.0f, 0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f}},
        {"negative zeros only", std::vector<float>(9, -0.0f)},
        {"ascending, ending beyond a double's 53 bits",
         {8484391.0f, 8594994.0f, 10557053.0f, 11217150.0f, 11246593.0f, 11735937.0f, 12195984.0f, 12283877.0f,
          12906367.0f, 13564872.0f, 14157049.0f, 14315564.0f, 14825851.0f, 14992114.0f, 15174234.0f, 16091560.0f,
          0x1p62f}},
        {"subnormals", {0x1p-149f, 0x1p-140f, -0x1p-149f, 0x1p-130f, 0x1p-149f, 0x1p-149f, 0x1p-145f, 1e-40f, 0x1p-149f}},
        {"an infinity", {1.0f, 2.0f, inf, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f}},
        {"both infinities", {1.0f, -inf, 2.0f, inf, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f}},
        {"the largest floats", std::vector<float>(17, std::numeric_limits<float>::max())},
    };
    for (const Case& c : cases) {
        double oneAtATime = 0.0;
        for (float x : c.values) oneAtATime += static_cast<double>(x);
        const double sum = sumInOrder(c.values);
        EXPECT_EQ(std::memcmp(&sum, &oneAtATime, sizeof(double)), 0) << c.name << ": " << sum << " " << oneAtATime;
        // And in ascending order, as a sorted population holds them.
        std::vector<float> ascending = c.values;
        std::sort(ascending.begin(), ascending.end());
        double inOrder = 0.0;
        for (float x : ascending) inOrder += static_cast<double>(x);
        const double sorted = sumAscending(ascending);
        EXPECT_EQ(std::memcmp(&sorted, &inOrder, sizeof(double)), 0)
            << c.name << ", ascending: " << sorted << " " << inOrder;
    }
}

// Explicit inputs and the window's command: the same results, the stream
// advanced alike, and the process-wide record and stream not touched.
TEST_F(SolverTest, ExplicitInputsGiveTheWindowsResults)
{
    problem.n = 9;
    problem.populationSize = 400;
    problem.parentPoolSize = 80;
    problem.generationCount = 5;
    problem.pmxStart = 3;
    problem.pmxEnd = 5;
    problem.e[4] = 3;
    const ProblemState start = problem;

    useClockReadings({0});
    RecordingOutput window;
    computeCommand(session, window);
    const std::uint32_t windowAfter = randomState();

    problem = ProblemState{};
    setRandomState(42);
    RandomStream stream;  // the start state, as the window's at start
    RecordingOutput explicitRun;
    const ComputeResult r = computeRun(instanceOf(start), runParametersOf(start), stream, explicitRun, session.clock);
    EXPECT_TRUE(sameResultsHandedOut(explicitRun, window));
    EXPECT_EQ(stream.state(), windowAfter);
    EXPECT_EQ(r.genetic.trace.size(), 6u);
    EXPECT_EQ(randomState(), 42u);
    EXPECT_EQ(problem.n, 10);
    EXPECT_EQ(problem.bestSeq, ProblemState{}.bestSeq);

    RecordingOutput enumeration;
    const EnumerationResult explicitOptimum = enumerationRun(instanceOf(start), enumeration);
    problem = start;
    RecordingOutput windowEnumeration;
    const EnumerationResult windowOptimum = enumerationCommand(session, windowEnumeration);
    EXPECT_EQ(enumeration.parts, std::vector<std::string>{"enumeration"});
    EXPECT_TRUE(sameResultsHandedOut(enumeration, windowEnumeration, false));
    EXPECT_EQ(explicitOptimum.value, windowOptimum.value);
    EXPECT_LE(explicitOptimum.value, r.descent.value);
}

namespace {
// Asks to stop at every poll and counts the polls.
struct StopAtOnce final : CommandOutput {
    int polls = 0;
    std::vector<Phase> phases;
    void progress(Phase phase, std::int64_t, std::int64_t) override { phases.push_back(phase); }
    bool cancelRequested() override
    {
        ++polls;
        return true;
    }
};
}  // namespace

// Every long loop polls: the initial population, both sorts, the breeding
// of a generation, the descent and both enumerations each answer a cancel
// on their own.
// ctest-labels: threads
TEST_F(SolverTest, EveryPhaseAnswersACancel)
{
    problem.populationSize = 20000;
    problem.parentPoolSize = 4000;
    const Evaluator evaluate(problem);
    std::vector<Individual> population(20000);
    {
        StopAtOnce out;
        ProgressGate gate(&out);
        EXPECT_THROW(buildInitialPopulation(problem, session.random, population, evaluate, &gate), CommandCancelled);
        EXPECT_EQ(out.phases, std::vector<Phase>{Phase::InitialPopulation});
    }
    setRandomState(kRandomStartState);
    buildInitialPopulation(problem, session.random, population, evaluate);
    {
        StopAtOnce out;
        CancelPoll poll(&out);
        std::vector<Individual> copy = population;
        EXPECT_THROW(sortPopulation(copy, 0, 19999, &poll), CommandCancelled);
        copy = population;
        FastPopulationSorter sorter;
        EXPECT_THROW(sorter.sort(copy, 0, 19999, &poll), CommandCancelled);
        fastSortPopulation(population, 0, 19999);
        EXPECT_THROW(evolveGeneration(problem, session.random, population, evaluate, GeneticParts::reference(), nullptr, &poll), CommandCancelled);
    }
    {
        StopAtOnce out;
        problem.n = 20;
        const DescentStart start{evaluateSequence(session, problem.bestSeq), {}};
        EXPECT_THROW(swapDescent(problem, start, out, evaluate), CommandCancelled);
        EXPECT_EQ(out.phases, std::vector<Phase>{Phase::Descent});
    }
    {
        StopAtOnce out;
        problem.n = 8;
        EXPECT_THROW(enumerateReference(problem, session.clock, out, nullptr), CommandCancelled);
        problem.n = 16;
        EXPECT_THROW(enumerateFast(problem, session.clock, out), CommandCancelled);
    }
}

// Runs on explicit inputs share nothing: four at once on four threads, one
// of them on an instance whose evaluations report, give what each gives
// alone.
// ctest-labels: threads
TEST_F(SolverTest, RunsOnSeveralThreadsAtOnceGiveWhatEachGivesAlone)
{
    Instance reporting = defaultInstance();
    reporting.n = 7;
    reporting.e[0] = -1;
    reporting.L[0] = 0.5f;  // every order starting with job 0 reports a domain error
    const RunParameters p{300, 60, 4, 2, 4, 100};
    const std::vector<Instance> instances = {defaultInstance(), reporting, defaultInstance(), reporting};
    auto runOne = [&](std::size_t k, RecordingOutput& out) {
        RandomStream stream(static_cast<std::uint32_t>(1000 + k % 2));
        try {
            computeRun(instances[k], p, stream, out);
        } catch (const Error& e) {
            out.reports.push_back(std::string("error: ") + e.what());
        }
    };
    std::vector<RecordingOutput> alone(4), together(4);
    for (std::size_t k = 0; k < 4; ++k) runOne(k, alone[k]);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < 4; ++k) threads.emplace_back([&, k] { runOne(k, together[k]); });
    for (std::thread& t : threads) t.join();
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_TRUE(sameResultsHandedOut(together[k], alone[k], false)) << k;
        EXPECT_EQ(together[k].reports, alone[k].reports) << k;
    }
    EXPECT_FALSE(alone[1].reports.empty());
    EXPECT_TRUE(alone[0].reports.empty());
}
