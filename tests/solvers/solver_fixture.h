// What the solver tests share: a fresh session (problem state, random
// stream, clock) for every test, an output that records what a command
// hands out, and small helpers to build sequences and replay the random
// source.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/clock.h"
#include "model/power.h"
#include "model/problem_state.h"
#include "model/random_source.h"
#include "model/session.h"
#include "solvers/commands.h"
#include "solvers/descent.h"
#include "solvers/enumeration.h"
#include "solvers/genetic.h"
#include "solvers/heuristic.h"

namespace learnsched::testing {

// Records the results handed out, in order, the power reports and the
// progress calls; can ask for cancellation from a given progress call on.
class RecordingOutput : public CommandOutput {
public:
    struct Progress {
        Phase phase;
        std::int64_t done;
        std::int64_t total;
    };

    void heuristicFound(const HeuristicResult& r) override { parts.push_back("heuristic"), heuristic = r; }
    void geneticFound(const GeneticReport& r) override { parts.push_back("genetic"), genetic = r; }
    void descentFound(const DescentResult& r) override { parts.push_back("descent"), descent = r; }
    void enumerationFound(const EnumerationResult& r) override { parts.push_back("enumeration"), enumeration = r; }
    void powReport(const std::string& text) override { reports.push_back(text); }
    void progress(Phase phase, std::int64_t done, std::int64_t total) override
    {
        progressCalls.push_back({phase, done, total});
    }
    bool cancelRequested() override
    {
        ++cancelPolls;
        return cancelFromProgressCall >= 0 && static_cast<int>(progressCalls.size()) > cancelFromProgressCall;
    }

    // "heuristic", "genetic", "descent", "enumeration", as handed out.
    std::vector<std::string> parts;
    HeuristicResult heuristic{};
    GeneticReport genetic{};
    DescentResult descent{};
    EnumerationResult enumeration{};
    std::vector<std::string> reports;
    std::vector<Progress> progressCalls;
    int cancelPolls = 0;
    // -1: never; k: cancel once more than k progress calls have arrived.
    int cancelFromProgressCall = -1;
};

// Whether two populations hold the same records in the same order, genes
// and cmax bit for bit.
inline bool sameRecords(const std::vector<Individual>& x, const std::vector<Individual>& y)
{
    if (x.size() != y.size()) return false;
    for (std::size_t k = 0; k < x.size(); ++k)
        if (x[k].genes != y[k].genes || std::bit_cast<std::uint32_t>(x[k].cmax) != std::bit_cast<std::uint32_t>(y[k].cmax))
            return false;
    return true;
}

// Whether two outputs were handed the same results in the same order, bit
// for bit; the genetic algorithm's time is compared only when asked.
inline bool sameResultsHandedOut(const RecordingOutput& x, const RecordingOutput& y, bool compareTime = true)
{
    auto same = [](auto a, auto b) {
        static_assert(sizeof a == sizeof b);
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    if (x.parts != y.parts) return false;
    if (!same(x.heuristic.value, y.heuristic.value) || x.heuristic.order != y.heuristic.order) return false;
    if (compareTime && !(x.genetic.elapsedSeconds == y.genetic.elapsedSeconds)) return false;
    for (int row = 0; row < 4; ++row) {
        const ShownRecord &a = x.genetic.shown[row], &b = y.genetic.shown[row];
        if (a.rank != b.rank || !same(a.cmax, b.cmax) || a.genes != b.genes) return false;
    }
    if (!same(x.descent.value, y.descent.value) || x.descent.seq != y.descent.seq) return false;
    return same(x.enumeration.value, y.enumeration.value) && x.enumeration.order == y.enumeration.order;
}

// Fixed clock readings, served in turn (the last one repeats), also to the
// copies a command takes of the clock.
inline void useClockReadings(MillisecondClock& clock, std::vector<std::int32_t> readings)
{
    auto served = std::make_shared<std::pair<std::vector<std::int32_t>, std::size_t>>(std::move(readings), 0);
    clock.setMillisSource([served]() -> std::int32_t {
        auto& [r, i] = *served;
        const std::int32_t value = r[i < r.size() ? i : r.size() - 1];
        ++i;
        return value;
    });
}

// Every test works on a session of its own, as a freshly started program
// has it; the members give its parts the names the tests use.
struct SolverTest : ::testing::Test {
    Session session;
    ProblemState& problem = session.problem;

    void fresh() { session = Session{}; }
    std::uint32_t randomState() const { return session.random.state(); }
    void setRandomState(std::uint32_t state) { session.random.setState(state); }
    void useClockReadings(std::vector<std::int32_t> readings)
    {
        testing::useClockReadings(session.clock, std::move(readings));
    }
};

// The random source's generator, counted independently: the state after
// `draws` further draws.
inline std::uint32_t advancedState(std::uint32_t state, std::int64_t draws)
{
    for (std::int64_t k = 0; k < draws; ++k) state = state * 22695477u + 1u;
    return state;
}
inline std::int32_t drawAfter(std::uint32_t& state)
{
    state = state * 22695477u + 1u;
    return static_cast<std::int32_t>((state >> 16) & 0x7FFFu);
}

template <typename Seq>
Seq sequenceOf(std::initializer_list<int> jobs)
{
    Seq s = identitySequence<Seq>();
    int v = 0;
    for (int j : jobs) s[v++] = static_cast<typename Seq::value_type>(j);
    return s;
}

inline std::vector<int> firstN(const Genes& g, int n) { return {g.begin(), g.begin() + n}; }
template <typename Seq>
std::vector<int> firstNOf(const Seq& s, int n)
{
    return {s.begin(), s.begin() + n};
}

// "  7  1  3" for {7, 1, 3} after the start text.
inline std::string joined(const std::string& start, const std::vector<int>& jobs)
{
    std::string s = start;
    for (int j : jobs) s += "  " + std::to_string(j);
    return s;
}

}  // namespace learnsched::testing
