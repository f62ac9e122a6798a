#include "solvers/run_memory.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string_view>

#include "model/errors.h"
#include "solvers/cost_table.h"
#include "solvers/fast_sort.h"
#include "solvers/genetic.h"

namespace learnsched {

namespace {

// The texts the run writes, the descent's sequences, the cost table's copy
// of the instance: far below this.
constexpr std::uint64_t kSmallPieces = std::uint64_t{1} << 20;

// A "Name:   1234 kB" line of a /proc file, in bytes.
std::optional<std::uint64_t> procKilobytes(const char* path, std::string_view name)
{
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, name.size(), name) != 0 || line.size() <= name.size() || line[name.size()] != ':')
            continue;
        std::istringstream fields(line.substr(name.size() + 1));
        std::uint64_t kilobytes = 0;
        if (fields >> kilobytes) return kilobytes * 1024;
        return std::nullopt;
    }
    return std::nullopt;
}

// What a resource limit leaves beside the part of it in use, or nothing for
// no limit.
std::optional<std::uint64_t> limitLeft(int resource, const char* statusName)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    const std::uint64_t used = procKilobytes("/proc/self/status", statusName).value_or(0);
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

void takeSmaller(std::optional<std::uint64_t>& least, std::optional<std::uint64_t> candidate)
{
    if (candidate && (!least || *candidate < *least)) least = candidate;
}

// The cost table as CostTable::build sizes it: a row of n extended values and
// n doubles for every experience sum 0..e_0+...+e_n-1. Counted wherever the table may be
// built (every e_j >= 1 and n * max e_j within its cap).
std::uint64_t costTableBytes(const ProblemState& s)
{
    std::int64_t total = 0, largest = 0;
    for (int j = 0; j < s.n && j < kMaxJobs; ++j) {
        if (s.e[j] < 1) return 0;
        total += s.e[j];
        largest = std::max<std::int64_t>(largest, s.e[j]);
    }
    if (s.n < 1 || largest * s.n > kCostTableMaxExperience) return 0;
    return static_cast<std::uint64_t>(total + 1) * static_cast<std::uint64_t>(s.n) * (sizeof(long double) + sizeof(double));
}

// Bytes for a person: "414,4 MB", "2,1 GB". Rounded up for what is needed
// and down for what is available, so the two never look the wrong way round.
std::string bytesText(std::uint64_t bytes, bool roundUp)
{
    const std::uint64_t unit = bytes >= 1'000'000'000 ? 1'000'000'000 : bytes >= 1'000'000 ? 1'000'000 : 1'000;
    const char* name = unit == 1'000'000'000 ? "GB" : unit == 1'000'000 ? "MB" : "kB";
    const std::uint64_t step = unit / 10;
    const std::uint64_t tenths = bytes / step + (roundUp && bytes % step != 0 ? 1 : 0);
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " " + name;
}

// The largest value in lo..hi for which fits holds (fits is monotone:
// true up to some point, false after), or nothing when it fails at lo.
template <typename Fits>
std::optional<std::int32_t> largestFitting(std::int32_t lo, std::int32_t hi, Fits fits)
{
    if (lo > hi || !fits(lo)) return std::nullopt;
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

}  // namespace

RunMemory runMemoryNeed(std::int32_t populationSize, std::int32_t generationCount, std::uint64_t costTableBytes)
{
    RunMemory m;
    const std::int32_t records = std::max<std::int32_t>(populationSize, 0);
    m.population = static_cast<std::uint64_t>(records) * sizeof(Individual);
    m.sorter = FastPopulationSorter::storageBytes(records);
    m.trace = (static_cast<std::uint64_t>(std::max<std::int32_t>(generationCount, 0)) + 1) * sizeof(TracePoint);
    m.costTable = costTableBytes;
    m.smallPieces = kSmallPieces;
    return m;
}

RunMemory runMemoryNeed(const ProblemState& s)
{
    return runMemoryNeed(s.populationSize, s.generationCount, costTableBytes(s));
}

std::optional<std::uint64_t> memoryAvailable()
{
    std::optional<std::uint64_t> least;
    takeSmaller(least, limitLeft(RLIMIT_AS, "VmSize"));
    // Since Linux 4.7 the data limit covers the private mappings that large
    // allocations get, too.
    takeSmaller(least, limitLeft(RLIMIT_DATA, "VmData"));
    const std::optional<std::uint64_t> memory = procKilobytes("/proc/meminfo", "MemAvailable");
    if (memory) takeSmaller(least, *memory + procKilobytes("/proc/meminfo", "SwapFree").value_or(0));
    return least;
}

std::string runMemoryRefusal(const ProblemState& s, std::uint64_t available)
{
    const std::uint64_t table = costTableBytes(s);
    const std::int32_t population = s.populationSize;
    const std::int32_t generations = s.generationCount;
    const std::uint64_t need = runMemoryNeed(population, generations, table).total();
    const std::string sizes = " nie zmieści się w pamięci: obliczenie potrzebuje " + bytesText(need, true) +
                              ", a program może dostać " + bytesText(available, false) + ".";

    // A smaller population first (at least the 2 records a run needs).
    const auto populationFits = [&](std::int32_t p) { return runMemoryNeed(p, generations, table).total() <= available; };
    if (const auto most = largestFitting(2, population - 1, populationFits)) {
        std::string advice = " Zmniejsz początkową liczbę osobników do najwyżej " + std::to_string(*most);
        // The pool must stay below a third of the population.
        const std::int64_t pool = s.parentPoolSize;
        if (3 * pool >= *most || 3 * (pool / 2) - 2 >= *most)
            advice += ", a pulę rodzicielską do najwyżej " + std::to_string((*most - 1) / 3);
        return "Populacja " + std::to_string(population) + " osobników" + sizes + advice + ".";
    }
    // Else fewer generations: the trace grows with them.
    const auto generationsFit = [&](std::int32_t g) { return runMemoryNeed(population, g, table).total() <= available; };
    if (const auto most = largestFitting(0, generations - 1, generationsFit)) {
        return "Populacja " + std::to_string(population) + " osobników przez " + std::to_string(generations) +
               " pokoleń" + sizes + " Zmniejsz liczbę pokoleń do najwyżej " + std::to_string(*most) + ".";
    }
    return "Populacja " + std::to_string(population) + " osobników" + sizes +
           " Zamknij inne programy, aby zwolnić pamięć, albo zmniejsz początkową liczbę osobników i liczbę pokoleń.";
}

void checkRunMemory(const ProblemState& s, std::optional<std::uint64_t> available)
{
    if (available && runMemoryNeed(s).total() > *available) throw Error(runMemoryRefusal(s, *available));
}

void checkRunMemory(const ProblemState& s) { checkRunMemory(s, memoryAvailable()); }

std::string runAllocationRefusal(std::int32_t populationSize, std::uint64_t bytes)
{
    return "Populacja " + std::to_string(populationSize) + " osobników nie zmieści się w pamięci: system nie przydzielił " +
           bytesText(bytes, true) + ". Zmniejsz początkową liczbę osobników albo zamknij inne programy.";
}

}  // namespace learnsched
