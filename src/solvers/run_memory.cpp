#include "solvers/run_memory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "model/errors.h"
#include "solvers/cost_table.h"
#include "solvers/large_buffer.h"
#include "solvers/fast_sort.h"
#include "solvers/genetic.h"

namespace learnsched {

std::optional<std::uint64_t> procBytes(std::string_view text, std::string_view name)
{
    // Read as a stream reads an unsigned number after the colon: blanks
    // skipped, a sign taken (a minus wraps round), digits up to the first
    // other character, nothing on no digit or on overflow.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.size() <= name.size() || line.compare(0, name.size(), name) != 0 || line[name.size()] != ':') continue;
        std::size_t at = name.size() + 1;
        while (at < line.size() && std::string_view(" \t\v\f\r").find(line[at]) != std::string_view::npos) ++at;
        bool negative = false;
        if (at < line.size() && (line[at] == '+' || line[at] == '-')) negative = line[at++] == '-';
        if (at >= line.size() || line[at] < '0' || line[at] > '9') return std::nullopt;
        std::uint64_t kilobytes = 0;
        for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
            const auto digit = static_cast<std::uint64_t>(line[at] - '0');
            if (kilobytes > (UINT64_MAX - digit) / 10) return std::nullopt;
            kilobytes = kilobytes * 10 + digit;
        }
        if (negative) kilobytes = 0 - kilobytes;
        return kilobytes * 1024;
    }
    return std::nullopt;
}

namespace {

// The texts the run writes, the descent's sequences, the cost table's copy
// of the instance: far below this.
constexpr std::uint64_t kSmallPieces = std::uint64_t{1} << 20;

// A small file of /proc, read whole up to a bound (they hold a few
// kilobytes); empty when it cannot be read. Plain reads, not a stream: the
// first stream of a process sets up its locale machinery, most of a
// millisecond in a process that has used no stream before.
std::string procText(const char* path)
{
    constexpr std::size_t kBound = 1 << 16;
    std::string text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    while (text.size() < kBound) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

std::optional<std::uint64_t> procKilobytes(const char* path, std::string_view name)
{
    return procBytes(procText(path), name);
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
    // The rows of each slot where every e_j is the same.
    const std::uint64_t slotRows =
        sameExperience(s) ? static_cast<std::uint64_t>(s.n) * kSlotCostStride * sizeof(double) : 0;
    return static_cast<std::uint64_t>(total + 1) * static_cast<std::uint64_t>(s.n) * (sizeof(long double) + sizeof(double)) +
           slotRows;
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
    m.population = largeAllocationBytes(static_cast<std::uint64_t>(records) * sizeof(Individual));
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
