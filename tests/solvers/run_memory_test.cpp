// What a run needs and what the process can get: the need counts every
// byte the run obtains, all of it is obtained before the initial population
// is built, and a run that cannot fit is refused with a message that says
// what to change.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "model/errors.h"
#include "solvers/compute.h"
#include "solvers/fast_sort.h"
#include "solvers/run_memory.h"
#include "solver_fixture.h"

// Every allocation of this test program through operator new is counted, so
// that a run's real peak can be set against its computed need. A large one
// also notes the state of the random stream watched at that moment: a run
// whose storage is all had up front obtains it before its first draw.
namespace {
std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};
constexpr std::size_t kLarge = 64 * 1024;
std::atomic<bool> noteLarge{false};
const learnsched::RandomStream* watched = nullptr;  // set while noteLarge
std::atomic<std::uint32_t> stateAtLastLarge{0};
std::atomic<int> largeCount{0};

void counted(void* p)
{
    const std::int64_t live = liveBytes += static_cast<std::int64_t>(malloc_usable_size(p));
    std::int64_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
}
}  // namespace

void* operator new(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    counted(p);
    if (size >= kLarge && noteLarge) {
        stateAtLastLarge = watched->state();
        ++largeCount;
    }
    return p;
}
void operator delete(void* p) noexcept
{
    if (p == nullptr) return;
    liveBytes -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

using namespace learnsched;
using learnsched::testing::RecordingOutput;
using learnsched::testing::SolverTest;

namespace {

bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

std::string refusal(const ProblemState& s, std::uint64_t available)
{
    try {
        checkRunMemory(s, available);
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST_F(SolverTest, RunNeedCountsEveryByteTheRunObtains)
{
    struct Case {
        int n;
        std::int32_t population, pool, generations;
    };
    // Below and above the size the literal quicksort takes whole, and sizes
    // whose tree rounds up to a power of two by little and by almost double.
    for (const Case c : {Case{10, 40, 10, 2}, Case{20, 5000, 1000, 3}, Case{10, 65537, 2000, 2},
                         Case{10, 131072, 400, 1}}) {
        fresh();
        problem.n = c.n;
        for (int j = 0; j < c.n; ++j) problem.e[j] = 1 + (7 * j) % 40;  // a table of several hundred rows
        problem.populationSize = c.population;
        problem.parentPoolSize = c.pool;
        problem.generationCount = c.generations;
        const RunMemory need = runMemoryNeed(problem);
        // The records; from 2 MiB on, in whole huge pages of 2 MiB.
        const std::uint64_t records = 24u * static_cast<std::uint64_t>(c.population), huge = 2u << 20;
        ASSERT_EQ(need.population, records < huge ? records : (records + huge - 1) / huge * huge);

        DiscardOutput out;
        const std::int64_t before = liveBytes;
        peakBytes = before;
        largeCount = 0;
        watched = &session.random;
        noteLarge = true;
        (void)computeCommand(session, out);
        noteLarge = false;
        // The population is raw storage (from malloc, or mapped on its own
        // from 2 MiB on), beside operator new.
        const std::uint64_t measured = static_cast<std::uint64_t>(peakBytes - before) + need.population;

        EXPECT_LE(measured, need.total()) << "population " << c.population;
        // Nothing large is counted that the run does not obtain (the trace,
        // where a run keeps none, and the small pieces aside).
        EXPECT_LE(need.total() - measured, need.smallPieces + need.trace) << "population " << c.population;
        // Every large piece was had before the initial population's first
        // draw.
        if (largeCount > 0) {
            EXPECT_EQ(stateAtLastLarge.load(), kRandomStartState) << "population " << c.population;
        }
    }
}

TEST_F(SolverTest, SorterStorageIsHadUpFrontAndMatchesItsCount)
{
    for (const std::int32_t records : {2, 48, 49, 1000, 65536, 65537}) {
        FastPopulationSorter sorter;
        const std::int64_t before = liveBytes;
        sorter.reserve(records);
        const std::uint64_t reserved = static_cast<std::uint64_t>(liveBytes - before);
        EXPECT_GE(reserved, FastPopulationSorter::storageBytes(records)) << records;
        // At most seven blocks (the tree, the positions and, up to 65 536
        // records, the ranking's four and the changed ranks' bits), each at
        // most a page beyond its request.
        EXPECT_LE(reserved, FastPopulationSorter::storageBytes(records) + 7 * 4096) << records;

        // A sort of that many records in a scrambled order obtains nothing
        // more.
        std::vector<Individual> population(static_cast<std::size_t>(records));
        for (std::int32_t k = 0; k < records; ++k)
            population[static_cast<std::size_t>(k)].cmax = float((static_cast<std::int64_t>(k) * 7919) % records);
        const std::int64_t afterSetup = liveBytes;
        peakBytes = afterSetup;
        sorter.sort(population, 0, records - 1);
        EXPECT_EQ(peakBytes.load(), afterSetup) << records;
        for (std::int32_t k = 1; k < records; ++k)
            ASSERT_LE(population[static_cast<std::size_t>(k - 1)].cmax, population[static_cast<std::size_t>(k)].cmax);
    }
}

// The lines of /proc/meminfo and /proc/self/status, read as a stream reads
// the number after the colon.
TEST(MemoryAvailable, ProcLinesAreReadByTheirWholeName)
{
    const std::string meminfo =
        "MemTotal:       32768000 kB\nMemAvailableX:  1 kB\nMemAvailable:\t 23681640 kB\nSwapFree:              0 kB\n"
        "Odd: kB\nHuge: 18014398509481983 kB\nTooHuge: 18446744073709551616 kB\nSigned: +7 kB\nLast:5";
    struct Case {
        const char* name;
        std::optional<std::uint64_t> bytes;
    };
    const Case cases[] = {
        {"MemAvailable", 23681640ull * 1024},  // not the line whose name only begins with it
        {"MemTotal", 32768000ull * 1024},
        {"SwapFree", 0},
        {"Huge", 18014398509481983ull * 1024},
        {"Signed", 7 * 1024},
        {"Last", 5 * 1024},  // the last line, without its line end
        {"Odd", std::nullopt},
        {"TooHuge", std::nullopt},
        {"Mem", std::nullopt},
        {"VmSize", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(procBytes(meminfo, c.name), c.bytes) << c.name;
    EXPECT_EQ(procBytes("", "MemAvailable"), std::nullopt);
}

// The message names the population, what is needed and available, and the
// largest population (with the pool, where it must shrink too) or
// generation count that fits.
TEST_F(SolverTest, RefusalSaysWhatToChange)
{
    // 10 jobs with e = 1: a table of 11 rows of 10 values, extended and
    // double, and (every e alike) a row of 24 doubles for each slot.
    ProblemState s;
    const std::uint64_t table = 11 * 10 * (sizeof(long double) + sizeof(double)) + 10 * 24 * sizeof(double);
    s.populationSize = 12'000'000;
    s.parentPoolSize = 1000;
    s.generationCount = 20;
    const std::uint64_t mib350 = 350ull << 20;
    // 288 MB of records; the sorter's cmax values with the levels above
    // them (12 800 032 floats, 51.2 MB) and two positions per record (96
    // MB), each in whole huge pages of 2 MiB (138, 25 and 46 of them); 21
    // trace points, the table and 1 MiB of small pieces.
    ASSERT_EQ(runMemoryNeed(s).total(), (138u + 25u + 46u) * (2u << 20) + 21u * 24u + table + (1u << 20));
    const std::string message = refusal(s, mib350);
    // About 36.3 bytes a record, in whole huge pages: 350 MiB hold
    // 9 961 472 records (their 114 huge pages exactly) and the rest of the run.
    EXPECT_EQ(message,
              "Populacja 12000000 osobników nie zmieści się w pamięci: obliczenie potrzebuje 439,4 MB, a program "
              "może dostać 367,0 MB. Zmniejsz początkową liczbę osobników do najwyżej 9961472.");
    s.populationSize = 9'961'472;
    EXPECT_EQ(refusal(s, mib350), "");
    s.populationSize = 9'961'473;
    EXPECT_NE(refusal(s, mib350), "");

    // Where the largest population that fits is not above 3 x pool.
    s.populationSize = 100'000;
    s.parentPoolSize = 30'000;
    EXPECT_EQ(refusal(s, 2'000'000),
              "Populacja 100000 osobników nie zmieści się w pamięci: obliczenie potrzebuje 6,5 MB, a program może "
              "dostać 2,0 MB. Zmniejsz początkową liczbę osobników do najwyżej 18060, a pulę rodzicielską do "
              "najwyżej 6019.");

    // The trace alone does not fit: fewer generations.
    s.populationSize = 100;
    s.parentPoolSize = 20;
    s.generationCount = 2'000'000'000;
    EXPECT_EQ(refusal(s, 4'000'000'000),
              "Populacja 100 osobników przez 2000000000 pokoleń nie zmieści się w pamięci: obliczenie potrzebuje "
              "48,1 GB, a program może dostać 4,0 GB. Zmniejsz liczbę pokoleń do najwyżej 166622563.");

    // Nothing of the run fits.
    s.generationCount = 20;
    EXPECT_TRUE(startsWith(refusal(s, 1000), "Populacja 100 osobników nie zmieści się w pamięci: obliczenie "
                                             "potrzebuje 1,1 MB, a program może dostać 1,0 kB. Zamknij inne"));
}

TEST_F(SolverTest, MemoryRefusalComesBeforeTheRunAndKeepsTheHeuristic)
{
    // 10^9 records need 24 GB for themselves and 12.3 GB more for the sorter.
    problem.populationSize = 1'000'000'000;
    const std::optional<std::uint64_t> available = memoryAvailable();
    if (!available || runMemoryNeed(problem).total() <= *available) GTEST_SKIP() << "this machine has the memory";
    RecordingOutput out;
    try {
        (void)computeCommand(session, out);
        FAIL() << "ran";
    } catch (const FloatError&) {
        FAIL() << "not a memory refusal";
    } catch (const Error& e) {
        EXPECT_TRUE(startsWith(e.what(), "Populacja 1000000000 osobników nie zmieści się w pamięci: obliczenie "
                                         "potrzebuje 36,3 GB"))
            << e.what();
    }
    EXPECT_EQ(out.parts, std::vector<std::string>{"heuristic"});
    EXPECT_TRUE(out.progressCalls.empty());
    EXPECT_EQ(randomState(), kRandomStartState);
}

// What memoryAvailable says is what the process can in fact obtain: under an
// address-space limit, a block of nearly that size is had and one a little
// larger is refused. (In a child process, so that the limit goes with it;
// not under AddressSanitizer, whose shadow memory needs an unlimited address
// space.)
TEST(MemoryAvailable, AgreesWithWhatTheSystemGrants)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
#else
    const std::optional<std::uint64_t> unlimited = memoryAvailable();
    ASSERT_TRUE(unlimited.has_value());  // /proc/meminfo is there
    EXPECT_GT(*unlimited, 0u);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        const std::uint64_t in_use = [] {
            std::uint64_t kb = 0;
            FILE* f = std::fopen("/proc/self/status", "r");
            char line[256];
            while (f && std::fgets(line, sizeof line, f))
                if (std::sscanf(line, "VmSize: %lu kB", &kb) == 1) break;
            if (f) std::fclose(f);
            return kb * 1024;
        }();
        limit.rlim_cur = in_use + (200u << 20);
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
        const std::optional<std::uint64_t> left = memoryAvailable();
        if (!left || *left > (200u << 20) || *left < (190u << 20)) _exit(11);
        void* larger = std::malloc(*left + (16u << 20));
        if (larger != nullptr) _exit(12);
        void* nearly = std::malloc(*left - (8u << 20));
        if (nearly == nullptr) _exit(13);
        std::free(nearly);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit set, 11: limit not seen, 12: more granted, 13: less granted";
#endif
}
