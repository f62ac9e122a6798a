// What the results browser shows of a store, without a toolkit: a
// consistent picture of a store that a run may still be writing, read
// without keeping the writer waiting; which runs a filter keeps; and the
// cells of the runs table (a Cmax as the window's result fields write it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lab/plot_data.h"
#include "lab/report.h"
#include "lab/store.h"

namespace learnsched::lab {

// The size and modification time of a file: a writer's every commit
// changes them, so a browser rereads only when they differ.
struct FileStamp {
    std::int64_t size = 0, modifiedNs = 0, inode = 0;
    bool operator==(const FileStamp&) const = default;
};
// None when the file cannot be looked at.
std::optional<FileStamp> fileStamp(const std::string& path);

// Everything the browser shows, read from one moment of the store.
struct StoreView {
    std::string path;
    StoredExperiment experiment;
    std::vector<StoredInstance> instances;
    std::vector<Configuration> configurations;
    std::vector<RunRow> runs;  // ordered by instance, configuration, replicate
    Report report;
    PlotData plots;
    const StoredInstance* instance(const std::string& id) const;
    const Configuration* configuration(const std::string& id) const;
};

// Reads the store at `path` (opened for reading only, as every reader of
// the lab does, so a file that is not a store, or of a newer schema, is
// refused with the store's own message): first a copy of it through
// SQLite's online backup into a file inside `scratchDir`, a few pages a
// step, each step holding the store's read lock for a moment only (a
// writer that commits between steps makes the copy start again, so the
// copy is one moment of the store), then everything from the copy, which
// is removed again. Messages name `path`, never the copy.
StoreView readStoreView(const std::string& path, const std::string& scratchDir);

// Which runs the runs table shows: every run where a part is not set.
struct RunFilter {
    std::optional<std::string> instance, config, solver;
    std::optional<RunStatus> status;
    bool keeps(const RunRow& run) const;
};

// The runs table: its columns and a run's cells (texts, and the numbers
// they sort by). The three Cmax of the window's result fields for the
// built-in runs; the Cmax and order of every run that has one.
std::vector<ReportColumn> runColumns();
std::vector<ReportCell> runCells(const RunRow& run);

}  // namespace learnsched::lab
