// The population sort that skips the records that do not move: the same
// arrangement, ties included, as sortPopulation on every kind of
// population, and the same error, after the same exchanges, where a
// not-a-number is compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/errors.h"
#include "fast_test_instances.h"
#include "solver_fixture.h"
#include "solvers/fast_sort.h"
#include "solvers/genetic.h"
#include "solvers/kernels.h"

using namespace learnsched;
using namespace learnsched::testing;

namespace {

using FastSort = SolverTest;

// Records tagged in genes 0..2 with their starting position, so that every
// arrangement of equal values shows.
std::vector<Individual> tagged(const std::vector<float>& cmax)
{
    std::vector<Individual> p(cmax.size());
    for (std::size_t k = 0; k < cmax.size(); ++k) {
        p[k].genes[0] = static_cast<std::int8_t>(k & 0x7F);
        p[k].genes[1] = static_cast<std::int8_t>((k >> 7) & 0x7F);
        p[k].genes[2] = static_cast<std::int8_t>((k >> 14) & 0x7F);
        p[k].cmax = cmax[k];
    }
    return p;
}

// The records in rank order as a sorter that keeps their order has them;
// the records themselves must not have moved.
std::vector<Individual> byRank(const FastPopulationSorter& sorter, const std::vector<Individual>& records)
{
    std::vector<Individual> ranked(records.size());
    for (std::size_t r = 0; r < records.size(); ++r) {
        ranked[r] = records[static_cast<std::size_t>(sorter.slotOf(static_cast<std::int32_t>(r)))];
        EXPECT_EQ(std::memcmp(&sorter.cmaxByRank()[r], &ranked[r].cmax, sizeof(float)), 0) << "rank " << r;
    }
    return ranked;
}

// Sorts copies with both sorts over lo..hi and compares whole records,
// everything outside the range included; a whole range also by the order
// the sorter keeps.
void expectSameArrangement(const std::vector<float>& cmax, std::int32_t lo, std::int32_t hi, const std::string& what)
{
    std::vector<Individual> literal = tagged(cmax);
    sortPopulation(literal, lo, hi);
    // Both engines this processor can run.
    for (SimdLevel level : {SimdLevel::Portable, SimdLevel::Avx512}) {
        if (!simdLevelSupported(level)) continue;
        std::vector<Individual> fast = tagged(cmax);
        FastPopulationSorter sorter(kernelsOf(level));
        sorter.sort(fast, lo, hi);
        EXPECT_TRUE(sameRecords(literal, fast)) << what << ", " << simdLevelName(level);
        if (lo != 0 || hi != static_cast<std::int32_t>(cmax.size()) - 1) continue;
        const std::vector<Individual> unsorted = tagged(cmax);
        std::vector<Individual> kept = unsorted;
        FastPopulationSorter order(kernelsOf(level));
        order.adopt(kept);
        order.sortOrder(kept);
        EXPECT_TRUE(sameRecords(unsorted, kept)) << what << ", " << simdLevelName(level) << ": records moved";
        EXPECT_TRUE(sameRecords(literal, byRank(order, kept))) << what << ", " << simdLevelName(level) << ", order";
    }
}

// The same for records given whole.
void expectSameArrangementOf(const std::vector<Individual>& records, const std::string& what)
{
    std::vector<Individual> literal = records;
    sortPopulation(literal, 0, static_cast<std::int32_t>(records.size()) - 1);
    for (SimdLevel level : {SimdLevel::Portable, SimdLevel::Avx512}) {
        if (!simdLevelSupported(level)) continue;
        std::vector<Individual> fast = records;
        FastPopulationSorter sorter(kernelsOf(level));
        sorter.sort(fast, 0, static_cast<std::int32_t>(records.size()) - 1);
        EXPECT_TRUE(sameRecords(literal, fast)) << what << ", " << simdLevelName(level);
    }
}

std::vector<float> randomValues(std::mt19937& g, std::size_t count, unsigned distinct)
{
    std::vector<float> v(count);
    for (float& x : v) x = 4000.0f + static_cast<float>(g() % distinct) * 0.25f;
    return v;
}

TEST_F(FastSort, WorkedExampleOfTies)
{
    // P, A, B, Q hold 4, 5, 5, 1 and sort to Q, P, B, A.
    std::vector<Individual> p = tagged({4, 5, 5, 1});
    fastSortPopulation(p, 0, 3);
    std::vector<int> tags;
    for (const Individual& r : p) tags.push_back(r.genes[0]);
    EXPECT_EQ(tags, (std::vector<int>{3, 0, 2, 1}));
}

TEST_F(FastSort, SameArrangementAsTheQuicksort)
{
    std::mt19937 g(99);
    for (std::size_t size : {1u, 2u, 3u, 47u, 48u, 49u, 50u, 200u, 1000u, 5000u}) {
        const std::string at = " of " + std::to_string(size);
        const auto hi = static_cast<std::int32_t>(size) - 1;
        expectSameArrangement(randomValues(g, size, 1u << 20), 0, hi, "random" + at);
        expectSameArrangement(randomValues(g, size, 3), 0, hi, "three values" + at);
        expectSameArrangement(randomValues(g, size, 40), 0, hi, "many ties" + at);
        expectSameArrangement(std::vector<float>(size, 4591.5f), 0, hi, "all equal" + at);

        std::vector<float> sorted = randomValues(g, size, 1000);
        std::sort(sorted.begin(), sorted.end());
        expectSameArrangement(sorted, 0, hi, "sorted with ties" + at);
        std::vector<float> reversed(sorted.rbegin(), sorted.rend());
        expectSameArrangement(reversed, 0, hi, "descending" + at);
        std::vector<float> nearly = sorted;
        for (std::size_t k = 0; k < size / 10; ++k) nearly[g() % size] = 4000.0f + static_cast<float>(g() % 1000) * 0.25f;
        expectSameArrangement(nearly, 0, hi, "nearly sorted" + at);

        // Special values that are not a not-a-number: both zeros (equal),
        // infinities, negative values.
        std::vector<float> special = randomValues(g, size, 7);
        const float specials[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), -1.5f};
        for (float& x : special)
            if (g() % 2u) x = specials[g() % 5u];
        expectSameArrangement(special, 0, hi, "zeros and infinities" + at);
    }
}

// Equal values held by records alike to the byte may end in any order;
// those held by different records end where the exchanges put them. Mixes
// of both, where whole ranges of the quicksort hold no value of the second
// kind and others do.
TEST_F(FastSort, EqualValuesOfRecordsAlikeAndUnlike)
{
    std::mt19937 g(2024);
    // Records whose genes follow their value, except that values whose
    // index is a multiple of `unlikeEvery` also carry the record's own tag.
    const auto population = [&](std::size_t size, unsigned distinct, unsigned unlikeEvery, bool nearlySorted) {
        std::vector<unsigned> index(size);
        for (unsigned& i : index) i = g() % distinct;
        if (nearlySorted) {
            std::sort(index.begin(), index.end());
            for (std::size_t k = 0; k < size / 10; ++k) index[g() % size] = g() % distinct;
        }
        std::vector<Individual> p(size);
        for (std::size_t k = 0; k < size; ++k) {
            p[k].cmax = 4000.0f + static_cast<float>(index[k]) * 0.5f;
            p[k].genes[0] = static_cast<std::int8_t>(index[k] % 100);
            p[k].genes[1] = static_cast<std::int8_t>(index[k] / 100);
            if (unlikeEvery > 0 && index[k] % unlikeEvery == 0) {
                p[k].genes[2] = static_cast<std::int8_t>(1 + (k & 0x3F));
                p[k].genes[3] = static_cast<std::int8_t>((k >> 6) & 0x7F);
            }
        }
        return p;
    };
    struct Case {
        const char* name;
        std::size_t size;
        unsigned distinct, unlikeEvery;
        bool nearlySorted;
    };
    const Case cases[] = {
        {"all alike within a value", 3000, 40, 0, false},
        {"one value in seven unlike", 3000, 200, 7, false},
        {"one value in ninety unlike", 5000, 900, 90, false},
        {"every value unlike", 2000, 300, 1, false},
        {"nearly sorted, one value in fifty unlike", 5000, 1500, 50, true},
        {"nearly sorted, all alike", 1000, 400, 0, true},
        {"two values, one unlike", 600, 2, 2, false},
    };
    for (const Case& c : cases) expectSameArrangementOf(population(c.size, c.distinct, c.unlikeEvery, c.nearlySorted), c.name);

    // Both zeros are equal values of records that differ in their cmax's
    // bits, and records alike except for one gene past the first.
    std::vector<Individual> zeros = population(500, 30, 0, false);
    for (std::size_t k = 0; k < zeros.size(); k += 3) {
        zeros[k].cmax = (k % 2) ? 0.0f : -0.0f;
        zeros[k].genes = Genes{};
    }
    expectSameArrangementOf(zeros, "both zeros");
    std::vector<Individual> lastGene = population(500, 30, 0, false);
    lastGene[250].genes[19] = 1;
    expectSameArrangementOf(lastGene, "one record differing in its last gene");
}

TEST_F(FastSort, OnlyTheRangeIsSorted)
{
    std::mt19937 g(5);
    const std::vector<float> v = randomValues(g, 3000, 50);
    const std::pair<std::int32_t, std::int32_t> ranges[] = {{0, 2999}, {100, 2899}, {1500, 1400}, {7, 7},
                                                            {2950, 2999}, {0, 60}, {1000, 1999}};
    for (auto [lo, hi] : ranges)
        expectSameArrangement(v, lo, hi, std::to_string(lo) + ".." + std::to_string(hi));
}

// Populations exactly as a run sorts them: after the initial population,
// and after each generation's pairs, before the generation's sort.
TEST_F(FastSort, SameArrangementOnTheSortsOfARealRun)
{
    struct Case {
        int n;
        std::int32_t size, pool;
        int generations;
        std::optional<Kind> drawn = std::nullopt;  // the default instance where none
    };
    // (The drawn instances, with few equal cmax values, are where the
    // ranking pays and a sort of few changed records merges them in.)
    std::mt19937 g(21);
    for (const Case c : {Case{10, 5000, 1000, 20}, Case{20, 5000, 1000, 20}, Case{6, 600, 100, 20},
                         Case{20, 10000, 200, 5}, Case{20, 5000, 200, 12, Kind::Par1},
                         Case{13, 2000, 100, 12, Kind::Par3}}) {
        fresh();
        if (c.drawn) problem = makeInstance(*c.drawn, c.n, g);
        problem.n = c.n;
        problem.populationSize = c.size;
        problem.parentPoolSize = c.pool;
        std::vector<Individual> population(static_cast<std::size_t>(c.size));
        buildInitialPopulation(problem, session.random, population, Evaluator(problem));
        FastPopulationSorter sorter;  // reused from one sort to the next, as a run would
        // The order kept by a sorter over records that stay where they are:
        // what the generation changed at a rank is written to that rank's
        // slot, as a run's pairs write their children.
        FastPopulationSorter order;
        std::vector<Individual> kept = population;
        order.adopt(kept);
        for (int generation = 0; generation <= c.generations; ++generation) {
            if (generation > 0) {
                breedGeneration(problem, session.random, population, Evaluator(problem));
                for (std::int32_t r = 0; r < c.size; ++r) {
                    Individual& slot = kept[static_cast<std::size_t>(order.slotOf(r))];
                    const Individual& now = population[static_cast<std::size_t>(r)];
                    if (std::memcmp(&slot, &now, sizeof(Individual)) == 0) continue;
                    slot = now;
                    order.setCmax(r, now.cmax);
                }
            }
            std::vector<Individual> fast = population;
            std::vector<Individual> portable = population;
            sortPopulation(population, 0, c.size - 1);
            sorter.sort(fast, 0, c.size - 1);
            ASSERT_TRUE(sameRecords(population, fast))
                << "n = " << c.n << ", population " << c.size << ", sort " << generation;
            FastPopulationSorter portableSorter(kernelsOf(SimdLevel::Portable));
            portableSorter.sort(portable, 0, c.size - 1);
            ASSERT_TRUE(sameRecords(population, portable))
                << "n = " << c.n << ", population " << c.size << ", sort " << generation << ", portable";
            order.sortOrder(kept);
            ASSERT_TRUE(sameRecords(population, byRank(order, kept)))
                << "n = " << c.n << ", population " << c.size << ", sort " << generation << ", order";
        }
    }
}

// From 2^16 records on, the records are gathered to their places instead of
// moved along the permutation's cycles.
TEST_F(FastSort, SameArrangementPastTheCaches)
{
    std::mt19937 g(65536);
    for (const std::size_t size : {std::size_t{65536}, std::size_t{70001}}) {
        const std::vector<float> v = randomValues(g, size, 900);
        expectSameArrangement(v, 0, static_cast<std::int32_t>(size) - 1, "whole, " + std::to_string(size));
        expectSameArrangement(v, 3, static_cast<std::int32_t>(size) - 2, "inner, " + std::to_string(size));
    }
}

// A not-a-number in the range: the quicksort compares it in its first
// partition. Both sorts must raise, and leave the population alike.
TEST_F(FastSort, NotANumberRaisesAsTheQuicksortDoes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<std::int32_t> nanAt;
        std::int32_t lo, hi;
        bool raises;
    };
    const Case cases[] = {
        {"pivot", {0}, 0, 299, true},
        {"second record", {1}, 0, 299, true},
        {"middle", {150}, 0, 299, true},
        {"last", {299}, 0, 299, true},
        {"several", {40, 41, 200}, 0, 299, true},
        {"in a short range", {12}, 10, 20, true},
        {"range of one record", {77}, 77, 77, false},
        {"outside the range", {5, 290}, 10, 280, false},
        {"empty range", {3}, 5, 4, false},
    };
    std::mt19937 g(3);
    for (const Case& c : cases) {
        std::vector<float> v = randomValues(g, 300, 60);
        for (std::int32_t k : c.nanAt) v[static_cast<std::size_t>(k)] = nan;
        std::vector<Individual> literal = tagged(v);
        std::vector<Individual> fast = literal;
        bool literalRaised = false, fastRaised = false;
        try {
            sortPopulation(literal, c.lo, c.hi);
        } catch (const FloatError& e) {
            literalRaised = e.kind() == FloatErrorKind::InvalidOperation;
        }
        try {
            fastSortPopulation(fast, c.lo, c.hi);
        } catch (const FloatError& e) {
            fastRaised = e.kind() == FloatErrorKind::InvalidOperation;
            EXPECT_STREQ(e.what(), "Invalid floating point operation");
        }
        EXPECT_EQ(literalRaised, c.raises) << c.name;
        EXPECT_EQ(fastRaised, c.raises) << c.name;
        EXPECT_TRUE(sameRecords(literal, fast)) << c.name;
        // The order kept by the sorter raises alike, with the records moved
        // to where the quicksort left them.
        if (c.lo != 0 || c.hi != 299) continue;
        std::vector<Individual> kept = tagged(v);
        FastPopulationSorter order;
        order.adopt(kept);
        bool orderRaised = false;
        try {
            order.sortOrder(kept);
        } catch (const FloatError& e) {
            orderRaised = e.kind() == FloatErrorKind::InvalidOperation;
        }
        EXPECT_EQ(orderRaised, c.raises) << c.name;
        EXPECT_TRUE(sameRecords(literal, kept)) << c.name << ", order";
    }
}

}  // namespace
