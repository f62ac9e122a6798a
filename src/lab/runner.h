// The parallel runner: every run of the experiment (or of one shard of it)
// not yet in the store, on a pool of threads, written to the store in
// batches, with the progress on stderr.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "lab/experiment.h"
#include "lab/store.h"
#include "lab/types.h"

namespace learnsched::lab {

struct Shard {
    std::int32_t index = 0, count = 1;
    bool contains(std::int64_t runIndex) const { return runIndex % count == index; }
};
// "I/N" with 0 <= I < N; throws learnsched::Error otherwise.
Shard parseShard(const std::string& text);

struct RunnerOptions {
    std::int32_t jobs = 0;  // 0: every core
    Shard shard;
    std::int32_t batchRuns = 64;   // a batch is written when it holds this many runs
    double batchSeconds = 2.0;     // or when its oldest run waited this long
    bool progress = true;          // report on stderr
    // Asked to end early: no run starts after it, the runs in flight end at
    // their next cancel check and are not stored, and every run that had
    // finished is written before runExperiment returns. None: never.
    const StopToken* stop = nullptr;
    // Ends the experiment (as a stop does) once this many runs were not ok
    // (failed, timeout, invalid); 0: never.
    std::int64_t maxFailures = 0;
    // Runs again the stored runs that are not ok (they stay stored until
    // their new result replaces them).
    bool retryFailed = false;
};

struct RunnerSummary {
    std::int64_t inShard = 0;    // runs of the experiment in this shard
    std::int64_t skipped = 0;    // already stored
    std::int64_t completed = 0;  // run now
    double seconds = 0;
    bool stopped = false;        // ended early by the stop token
    std::int64_t notOk = 0;      // runs of now that were not ok
    bool failureLimit = false;   // ended early by maxFailures
};

// Progress text: a bar redrawn in place on a terminal, a plain line every
// few seconds otherwise.
class ProgressReporter {
public:
    ProgressReporter(bool enabled, bool terminal, double lineEverySeconds = 5.0);
    void update(std::int64_t done, std::int64_t total, double elapsedSeconds, bool last = false);

private:
    bool enabled_, terminal_;
    double every_, lastShown_ = -1e9;
};

std::int32_t defaultJobs();

RunnerSummary runExperiment(const Experiment& ex, const std::string& experimentPath, Store& store,
                            const RunFunction& run, const OptimumFunction& optimum, const RunnerOptions& opt);

}  // namespace learnsched::lab
