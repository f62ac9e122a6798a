/*
 * Reads a results store that another process may still be writing and turns its runs into table
 * cells. The reader first opens the original only to let it be refused, then copies it into a
 * scratch file through SQLite's backup and fills the whole view from that copy, so lists, report
 * and plots agree with each other. The scratch file and both connections are owned by small
 * scope-bound types, so an exception at any step still closes and deletes them. Filtering and cell
 * building work on the loaded runs and touch no file.
 */
#include "lab/browse.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "lab/text.h"
#include "model/errors.h"
#include "model/files.h"
#include "model/number_text.h"

namespace learnsched::lab {

std::optional<FileStamp> fileStamp(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{static_cast<std::int64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     static_cast<std::int64_t>(st.st_ino)};
}

const StoredInstance* StoreView::instance(const std::string& id) const
{
    for (const auto& i : instances)
        if (i.id == id) return &i;
    return nullptr;
}

const Configuration* StoreView::configuration(const std::string& id) const
{
    for (const auto& c : configurations)
        if (c.id == id) return &c;
    return nullptr;
}

namespace {

// The copy, removed whatever happens.
class ScratchFile {
public:
    // The process id keeps two programs sharing one directory apart, the atomic counter two copies
    // made inside one program. A leftover of an earlier process with the same id is deleted first,
    // because SQLite would otherwise open it as an existing database.
    explicit ScratchFile(const std::string& dir)
    {
        static std::atomic<unsigned> counter{0};
        path_ = (std::filesystem::path(dir) /
                 ("snapshot-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".sqlite"))
                    .string();
        std::filesystem::remove(path_);
    }
    ~ScratchFile()
    {
        // A destructor must not throw, so failures to delete are dropped here, unlike in the
        // constructor.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        std::filesystem::remove(path_ + "-journal", ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct Connection {
    sqlite3* db = nullptr;
    // sqlite3_open_v2 usually hands back a handle even when it fails, and that handle must be
    // closed too; closing a null one does nothing.
    ~Connection() { sqlite3_close(db); }
};

// The online backup, a few pages a step. SQLite starts the copy again by
// itself when another process commits between two steps.
void copyStore(const std::string& source, const std::string& target)
{
    const std::string shown = shownText(source);
    Connection from, to;
    if (sqlite3_open_v2(source.c_str(), &from.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw Error(shown + ": nie można otworzyć bazy wyników: " + (from.db ? sqlite3_errmsg(from.db) : "?"));
    if (sqlite3_open_v2(target.c_str(), &to.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        throw Error(shownText(target) + ": nie można utworzyć kopii bazy: " + (to.db ? sqlite3_errmsg(to.db) : "?"));
    sqlite3_backup* b = sqlite3_backup_init(to.db, "main", from.db, "main");
    // SQLite records a failed backup_init in the destination connection, so the text is taken from
    // there although the message names the source.
    if (!b) throw Error(shown + ": nie można odczytać bazy: " + sqlite3_errmsg(to.db));
    constexpr int kPagesPerStep = 256;
    constexpr auto kWait = std::chrono::milliseconds(5);
    constexpr int kBusyTries = 2000;  // ten seconds of a writer holding its lock
    int busy = 0, rc = SQLITE_OK;
    while (true) {
        rc = sqlite3_backup_step(b, kPagesPerStep);
        if (rc == SQLITE_DONE) break;
        if (rc == SQLITE_OK) continue;
        // The counter covers the whole copy and is not reset by a successful step: 2000 tries of 5
        // ms give the ten seconds. Errors other than busy or locked end the loop at once.
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++busy < kBusyTries) {
            std::this_thread::sleep_for(kWait);
            continue;
        }
        break;
    }
    // Finished before the throw, so the backup is released while both connections are still open.
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw Error(shown + ": nie można odczytać bazy: " + (rc == SQLITE_BUSY ? std::string("zajęta przez zapis")
                                                                               : std::string(sqlite3_errstr(rc))));
}

void replaceAll(std::string& s, const std::string& from, const std::string& to)
{
    if (from.empty()) return;
    // The search goes on after the inserted text, so a replacement that contains the searched text
    // cannot loop for ever.
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
}

// As the window's result fields write a Cmax (with a point).
std::string cmaxText(float v) { return numberText(v); }

ReportCell numberCell(double v, const std::string& text) { return {text, NAN, v}; }
ReportCell textCell(const std::string& text) { return {text, NAN, NAN}; }
ReportCell none() { return {"–", NAN, NAN}; }

}  // namespace

StoreView readStoreView(const std::string& path, const std::string& scratchDir)
{
    // The store's own checks on the file itself: not a store, a newer
    // schema, a run broken off in the middle of a commit.
    { Store probe(path, Store::Mode::Read); }
    ScratchFile copy(scratchDir);
    copyStore(path, copy.path());
    try {
        // Declared inside the try block, so the store is closed before the scratch file is
        // deleted, on return as well as on an error.
        const Store store(copy.path(), Store::Mode::Read);
        StoreView v;
        v.path = path;
        if (auto e = store.experiment()) v.experiment = *e;
        v.instances = store.instances();
        v.configurations = store.configurations();
        v.runs = store.runs();
        v.report = buildReport(store);
        v.plots = plotData(store);
        return v;
    } catch (const Error& e) {
        std::string m = e.what();
        replaceAll(m, shownText(copy.path()), shownText(path));
        throw Error(m);
    }
}

bool RunFilter::keeps(const RunRow& run) const
{
    // An unset part matches every run; the parts that are set must all match.
    return (!instance || *instance == run.instance) && (!config || *config == run.config) &&
           (!solver || *solver == run.solver) && (!status || *status == run.outcome.status);
}

std::vector<ReportColumn> runColumns()
{
    // The order here is the order of the cells in runCells; a column added to one must be added at
    // the same place in the other.
    return {{"instancja", 0, false},    {"konfiguracja", 0, false}, {"powtórzenie", 0}, {"ziarno", 0},
            {"rozwiązywacz", 0, false}, {"status", 0, false},       {"HCmax", 0},       {"GCmax", 0},
            {"SGCmax", 0},              {"Cmax", 0},                {"RPD", 0},         {"czas [s]", 0},
            {"kolejność", 0, false}};
}

std::vector<ReportCell> runCells(const RunRow& run)
{
    const bool builtIn = run.builtIn();
    const bool ok = run.ok();
    auto cmax = [&](float v) { return builtIn && ok ? numberCell(v, cmaxText(v)) : none(); };
    // RPD needs both a successful run and a known optimum. NAN stands for either one missing and
    // becomes the dash cell below.
    const double r = ok && run.optimum ? rpd(run.outcome.cmax, *run.optimum) : NAN;
    return {textCell(run.instance),
            textCell(run.config),
            numberCell(run.replicate, std::to_string(run.replicate)),
            numberCell(run.seed, std::to_string(run.seed)),
            textCell(run.solver),
            textCell(statusName(run.outcome.status)),
            cmax(run.outcome.heuristicCmax),
            cmax(run.outcome.gaCmax),
            cmax(run.outcome.hybridCmax),
            ok ? numberCell(run.outcome.cmax, cmaxText(run.outcome.cmax)) : none(),
            std::isnan(r) ? none() : numberCell(r, significant(r)),
            numberCell(run.outcome.timeS, significant(run.outcome.timeS)),
            ok ? textCell(run.outcome.order) : none()};
}

}  // namespace learnsched::lab
