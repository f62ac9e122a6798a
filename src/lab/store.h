// The results store: one SQLite file holding the experiment (with the text
// of its file), its instances with their optimum, its configurations, the
// runs in long format and their convergence traces.
//
// A store is a file people send each other, so it is read as untrusted
// input: it must carry the store's application id and a schema version this
// program knows (today's stores of the first version, without either, are
// recognised by their tables), and every value read back is checked before
// it is used, a refusal naming the table and the row. Opening for reading
// never writes, not even to migrate an older store (that happens on a copy
// in memory); only a writer creates, migrates or changes a store, and one
// writer at a time: it holds an advisory lock for its whole life.
//
// Runs are written in batches, each inside one transaction, so a process
// killed at any moment leaves every batch either whole or absent.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "lab/experiment.h"
#include "lab/types.h"

struct sqlite3;

namespace learnsched::lab {

// The store's mark in the SQLite header ("LSCH") and its schema version.
inline constexpr std::int32_t kStoreApplicationId = 0x4C534348;
inline constexpr std::int32_t kStoreSchemaVersion = 2;

// One finished run as the runner hands it to the store.
struct RunRecord {
    std::string instance, config;
    std::int32_t replicate = 0;
    std::uint32_t seed = 0;
    std::int32_t pmx1 = 0, pmx2 = 0;  // the cut points a built-in run used
    RunOutcome outcome;
    bool replaces = false;  // a run again: the stored one (not ok) gives way, in the same transaction
};

// A run as read back, every column, with its instance's n and optimum.
struct RunRow {
    std::string instance, config, solver;
    std::int32_t n = 0, replicate = 0;
    std::uint32_t seed = 0;
    // The built-in run's parameters, as the run used them.
    std::int32_t los = 0, lpokolen = 0, prodzicielska = 0, pmx1 = 0, pmx2 = 0, pmutacji = 0;
    RunOutcome outcome;
    std::optional<float> optimum;
    bool builtIn() const { return solver == kBuiltInSolver; }
    bool ok() const { return outcome.status == RunStatus::Ok; }
    // Cmax of the genetic best (built-in) or of the solver's order; the
    // heuristic and hybrid values are the built-in runs' only.
    float gaCmax() const { return outcome.cmax; }
    // A claimed Cmax further than 1e-6 relative from the evaluated one.
    bool mismatch() const;
};

struct StoredInstance {
    std::string id, source;
    Instance jobs;
    std::optional<Optimum> optimum;
};

struct StoredExperiment {
    std::string name, fingerprint, filePath, fileText;
    std::uint64_t masterSeed = 0;
    std::int32_t replications = 0;
};

// The key of a run in the store.
using RunId = std::tuple<std::string, std::string, std::int32_t>;  // instance, configuration, replicate

class Store {
public:
    enum class Mode {
        Read,  // an existing store, never written
        Write  // created when missing; locked against other writers
    };
    Store(const std::string& path, Mode mode);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Writes the experiment, its instances and configurations into an empty
    // store, or adds what the file adds to the experiment the store holds:
    // new instances, configurations and replications. A store of another
    // experiment (another master seed, an instance or a configuration of
    // the same name with other values) is refused, naming what differs.
    void bindExperiment(const Experiment& ex, const std::string& experimentPath);
    std::optional<StoredExperiment> experiment() const;

    std::vector<StoredInstance> instances() const;
    std::vector<Configuration> configurations() const;
    // The grid combinations the experiment file leaves out, with their rules.
    std::vector<SkippedConfiguration> skipped() const;
    void putOptimum(const std::string& instanceId, const Optimum& o);

    // The runs already stored.
    std::set<RunId> storedRuns() const;
    // One transaction: every run of the batch with its trace, or none. The
    // instances and configurations must be bound.
    void putRuns(const std::vector<RunRecord>& batch);
    // Removes the runs named (to run them again); one transaction.
    void removeRuns(const std::vector<RunId>& runs);

    std::vector<RunRow> runs() const;  // ordered by instance, configuration, replicate
    // The run with this key, if stored.
    std::optional<RunRow> run(const RunId& id) const;
    struct TraceOut {
        std::string instance, config;
        std::int32_t replicate = 0;
        TraceRow row;
    };
    std::vector<TraceOut> traces() const;  // built-in runs, by generation
    struct TimeTraceOut {
        std::string instance, config;
        std::int32_t replicate = 0;
        TimePoint point;
    };
    std::vector<TimeTraceOut> timeTraces() const;  // external runs, by time

    const std::string& path() const { return path_; }
    Mode mode() const { return mode_; }

private:
    friend class StoreAccess;
    void exec(const char* sql) const;
    void openFile(const std::string& path, Mode mode);
    void checkRecognisedAndMigrate();
    void loadCatalogue() const;

    sqlite3* db_ = nullptr;
    std::string path_;
    Mode mode_;
    int lockFd_ = -1;
    // Checked instances and configurations, read once.
    mutable bool catalogueLoaded_ = false;
    mutable std::vector<StoredInstance> instances_;
    mutable std::vector<Configuration> configurations_;
    mutable std::map<std::string, std::size_t> instanceAt_, configAt_;
};

// Joins the stores `inputs` (each opened for reading) into `output`, which
// is replaced whole once every input has been read and checked: a bad input
// leaves the output as it was. Inputs must hold the same experiment, or
// parts of it that agree. The output may not be one of the inputs. Returns
// the number of runs added per input.
std::vector<std::int64_t> mergeStores(const std::string& output, const std::vector<std::string>& inputs);

// The first difference between two stores in everything but the times of
// the runs (experiment, instances with their jobs and optimum,
// configurations, every column of every run, traces), or an empty text when
// they hold the same results.
std::string storeDifference(const Store& a, const Store& b);

}  // namespace learnsched::lab
