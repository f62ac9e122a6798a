// What a genetic run will allocate, and what the process can get: checked
// before a run obtains anything, so that a run that cannot fit is refused
// at once instead of after minutes of work, or of being ended by the
// system's out-of-memory killer with everything the user had typed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/problem_state.h"

namespace learnsched {

// The storage of one run of the first compute command, in bytes.
struct RunMemory {
    std::uint64_t population = 0;   // the records, one contiguous array
    std::uint64_t sorter = 0;       // the fast sorter's tree and list of moved positions
    std::uint64_t trace = 0;        // the convergence trace, a record per generation and one at the start
    std::uint64_t costTable = 0;    // the evaluation's table of job costs, where it is built
    std::uint64_t smallPieces = 0;  // texts, the descent and the other small pieces
    std::uint64_t total() const { return population + sorter + trace + costTable + smallPieces; }
};

// The storage of a run of that population and generation count; the cost
// table's size is given (see runMemoryNeed of a state for the window's).
RunMemory runMemoryNeed(std::int32_t populationSize, std::int32_t generationCount, std::uint64_t costTableBytes);
// The storage of a run on the state's instance with its run parameters.
RunMemory runMemoryNeed(const ProblemState& s);

// What this process can still obtain, in bytes: the smallest of what its
// address-space limit and its data limit leave beside what it uses already,
// and the machine's available memory plus free swap. Nothing when none of
// them is known (no /proc, no limit).
std::optional<std::uint64_t> memoryAvailable();
// The value of the line "Name:   1234 kB" of a /proc text such as
// /proc/meminfo, in bytes; nothing when no line has that name or its value
// is not a number.
std::optional<std::uint64_t> procBytes(std::string_view text, std::string_view name);

// Refuses, by throwing learnsched::Error with a message that names the
// population, the bytes needed and available and what to change, a run on
// the state that needs more than `available` (or than memoryAvailable()).
// Changes nothing.
void checkRunMemory(const ProblemState& s);
void checkRunMemory(const ProblemState& s, std::optional<std::uint64_t> available);

// The message of that refusal.
std::string runMemoryRefusal(const ProblemState& s, std::uint64_t available);

// The message when the system refuses `bytes` of a run's storage after the
// check let it through (the machine's memory taken meanwhile by others).
std::string runAllocationRefusal(std::int32_t populationSize, std::uint64_t bytes);

}  // namespace learnsched
