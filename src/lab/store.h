// The results store: one SQLite file holding the experiment (with the text
// of its file), its instances with their optimum, its configurations, the
// runs in long format and their convergence traces. Runs are written in
// batches, each inside one transaction, so a process killed at any moment
// leaves every batch either whole or absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lab/experiment.h"
#include "lab/types.h"

struct sqlite3;

namespace learnsched::lab {

// One finished run as stored.
struct RunRecord {
    RunKey key;
    std::uint32_t seed = 0;
    std::int32_t pmx1 = 0, pmx2 = 0;  // the cut points the run used
    RunOutcome outcome;
};

// A run as the report and the exporter read it back.
struct RunRow {
    std::string instance, config;
    std::int32_t n = 0, replicate = 0;
    std::uint32_t seed = 0;
    std::int32_t los = 0, lpokolen = 0, prodzicielska = 0, pmx1 = 0, pmx2 = 0, pmutacji = 0;
    float heuristicCmax = 0, gaCmax = 0, hybridCmax = 0, optimum = 0;
    double timeS = 0;
    bool hasOptimum = false;
};

struct StoredInstance {
    std::string id, source;
    JobData jobs;
    std::optional<Optimum> optimum;
};

struct StoredExperiment {
    std::string name, fingerprint, fileText;
    std::uint64_t masterSeed = 0;
    std::int32_t replications = 0;
};

class Store {
public:
    explicit Store(const std::string& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Writes the experiment, its instances and configurations into an empty
    // store, or checks that the store already holds this very experiment;
    // a store of another one is refused with an error naming both files.
    void bindExperiment(const Experiment& ex, const std::string& experimentPath);
    std::optional<StoredExperiment> experiment() const;

    std::vector<StoredInstance> instances() const;
    std::vector<Configuration> configurations() const;
    void putOptimum(const std::string& instanceId, const Optimum& o);

    // Canonical indices of the runs already stored for this experiment.
    std::vector<bool> storedRuns(const Experiment& ex) const;
    // One transaction: every run of the batch with its trace, or none.
    void putRuns(const Experiment& ex, const std::vector<RunRecord>& batch);

    std::vector<RunRow> runs() const;  // ordered by instance, configuration, replicate
    struct TraceOut {
        std::string instance, config;
        std::int32_t replicate = 0;
        TraceRow row;
    };
    std::vector<TraceOut> traces() const;

    // Joins the runs of another store of the same experiment into this one;
    // runs already here are kept. Returns the number of runs added.
    std::int64_t mergeFrom(const std::string& otherPath);

    const std::string& path() const { return path_; }

private:
    void exec(const char* sql) const;
    sqlite3* db_ = nullptr;
    std::string path_;
};

// The first difference between two stores in everything but the times of
// the runs (experiment, instances with their optimum, runs, traces), or an
// empty text when they hold the same results.
std::string storeDifference(const Store& a, const Store& b);

}  // namespace learnsched::lab
