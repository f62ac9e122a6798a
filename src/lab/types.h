// The lab's records: an instance with its identity, a configuration of the
// genetic algorithm's parameters, the key of one run and what one run gives.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/problem_state.h"

namespace learnsched::lab {

// The job data of one instance: n and the first n jobs (slots n..19 zero).
struct JobData {
    std::int32_t n = 10;
    std::array<float, kMaxJobs> a{}, b{}, L{};
    std::array<std::int32_t, kMaxJobs> e{};
    bool operator==(const JobData&) const = default;
};

struct LabInstance {
    std::string id;      // unique within the experiment; names its exported file
    std::string source;  // "gen seed=7 preset=1 n=20 k=3" or the file's path
    JobData jobs;
};

// The window's parameter fields as a run uses them. pmx1 < 0 means the
// window's own cut points for the instance's n (n div 2 - 1), which the
// job-count field sets whenever it is left.
struct Configuration {
    std::string id;  // "c1", "c2", ... in the file's order, or the name given
    std::int32_t los = 5000, lpokolen = 20, prodzicielska = 1000, pmx1 = -1, pmutacji = 10;
    std::int32_t pmxStartFor(std::int32_t n) const { return pmx1 >= 0 ? pmx1 : n / 2 - 1; }
    // "los=5000 lpokolen=20 prodzicielska=1000 pmx1=auto pmutacji=10"
    std::string describe() const;
    bool sameParameters(const Configuration& o) const
    {
        return los == o.los && lpokolen == o.lpokolen && prodzicielska == o.prodzicielska && pmx1 == o.pmx1 &&
               pmutacji == o.pmutacji;
    }
};

// One run of the design: indices into the experiment's instances and
// configurations, and the replicate 0..replications-1.
struct RunKey {
    std::int32_t instance = 0, config = 0, replicate = 0;
};

struct TraceRow {
    std::int32_t generation = 0;
    float best = 0;
    double mean = 0;
    float worst = 0;
};

// What one run gives: the three Cmax values of the first compute command,
// the orders, and the convergence trace of the genetic run.
struct RunOutcome {
    float heuristicCmax = 0, gaCmax = 0, hybridCmax = 0;
    std::string heuristicOrder, gaOrder, hybridOrder;
    std::vector<TraceRow> trace;
    double timeS = 0;  // wall time of the run, filled by the runner
};

// One run on an instance with a configuration from the 32-bit random state
// `seed`. Called from many threads at once.
using RunFunction = std::function<RunOutcome(const JobData&, const Configuration&, std::uint32_t seed)>;

struct Optimum {
    float cmax = 0;
    std::string order;
};
// The exact optimum of an instance (the complete enumeration).
using OptimumFunction = std::function<Optimum(const JobData&)>;

}  // namespace learnsched::lab
