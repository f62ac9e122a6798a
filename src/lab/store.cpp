/*
 * Keeps one experiment's instances, configurations, runs and convergence points in an SQLite file,
 * and merges or compares such files. Opening a Store takes the writer's lock when writing, tells a
 * results file from other databases, and creates or migrates the tables. The instances and
 * configurations form a catalogue in memory, kept until a change clears it; runs and their points
 * are checked against it. bindExperiment has to come before putRuns, which refuses a run whose
 * instance or configuration the catalogue lacks. A merge reads whole stores through the checked
 * readers, fills a temporary file through the same writing methods, then renames it over the
 * output.
 */
#include "lab/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>

#include "lab/text.h"
#include "model/errors.h"
#include "model/files.h"

namespace learnsched::lab {

namespace {

// The columns of the tables that changed since the first version.
constexpr const char* kConfigurationColumns = R"sql(
  ordinal INTEGER NOT NULL UNIQUE,
  id TEXT PRIMARY KEY,
  solver TEXT NOT NULL DEFAULT 'genetic',
  los INTEGER, lpokolen INTEGER, prodzicielska INTEGER,
  pmx1 INTEGER,            -- NULL: the window's cut points for the instance's n
  pmutacji INTEGER,
  command TEXT,            -- an external solver's argv, each word quoted for the shell
  time_limit REAL,         -- its seconds of wall time per run
  parameters TEXT          -- its "--NAME VALUE" words, quoted for the shell
)sql";
// Used both by schema() and by migrationFromFirst(), so a new store and a migrated one get the
// same columns. The columns that only one kind of solver fills have to stay nullable, since
// putRuns writes NULL there for the other kind.
constexpr const char* kRunColumnsSql = R"sql(
  instance TEXT NOT NULL REFERENCES instances(id),
  config TEXT NOT NULL REFERENCES configurations(id),
  replicate INTEGER NOT NULL,
  seed INTEGER NOT NULL,
  los INTEGER, lpokolen INTEGER, prodzicielska INTEGER,
  pmx1 INTEGER, pmx2 INTEGER, pmutacji INTEGER,
  heuristic_cmax REAL, ga_cmax REAL, hybrid_cmax REAL,
  heuristic_order TEXT, ga_order TEXT, hybrid_order TEXT,
  time_s REAL NOT NULL,
  solver TEXT NOT NULL,
  status TEXT NOT NULL,
  cmax REAL,
  rpd REAL,
  claimed_cmax REAL,
  exit_code INTEGER,       -- the exit code, or minus the signal that ended the solver
  cpu_s REAL,
  stderr_tail TEXT,
  "order" TEXT,
  message TEXT,            -- why a run is not ok, in the lab's words
  PRIMARY KEY (instance, config, replicate)
)sql";
// Also shared by schema() and the migration: these two tables are the ones the first version
// lacks, so the migration creates them empty.
constexpr const char* kSolverTraces = R"sql(
CREATE TABLE solver_traces (
  instance TEXT NOT NULL, config TEXT NOT NULL, replicate INTEGER NOT NULL,
  point INTEGER NOT NULL,
  seconds REAL NOT NULL, cmax REAL NOT NULL,
  PRIMARY KEY (instance, config, replicate, point)
) WITHOUT ROWID;
CREATE TABLE skipped_configurations (
  ordinal INTEGER PRIMARY KEY,
  parameters TEXT NOT NULL,   -- a grid combination left out by infeasible = "skip"
  rule TEXT NOT NULL          -- the field rule it breaks
);
)sql";

// The tables of today's version.
std::string schema()
{
    // Glued from pieces: the raw text ends in the opening bracket of `configurations`, and the
    // shared column lists follow. The CHECK on experiment.id limits that table to one row, which
    // experiment() and the UPDATE in bindExperiment rely on.
    return std::string(R"sql(
CREATE TABLE experiment (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  name TEXT NOT NULL,
  fingerprint TEXT NOT NULL,
  master_seed INTEGER NOT NULL,
  replications INTEGER NOT NULL,
  file_path TEXT NOT NULL,
  file_text TEXT NOT NULL,
  created TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
CREATE TABLE instances (
  ordinal INTEGER NOT NULL UNIQUE,
  id TEXT PRIMARY KEY,
  source TEXT NOT NULL,
  n INTEGER NOT NULL,
  optimum REAL,
  optimum_order TEXT
);
CREATE TABLE jobs (
  instance TEXT NOT NULL REFERENCES instances(id),
  job INTEGER NOT NULL,
  a REAL NOT NULL, b REAL NOT NULL, e INTEGER NOT NULL, L REAL NOT NULL,
  PRIMARY KEY (instance, job)
);
CREATE TABLE traces (
  instance TEXT NOT NULL, config TEXT NOT NULL, replicate INTEGER NOT NULL,
  generation INTEGER NOT NULL,
  best REAL NOT NULL, mean REAL NOT NULL, worst REAL NOT NULL,
  PRIMARY KEY (instance, config, replicate, generation)
) WITHOUT ROWID;
CREATE TABLE configurations ()sql") +
           kConfigurationColumns + ");\nCREATE TABLE runs (" + kRunColumnsSql + ") WITHOUT ROWID;\n" + kSolverTraces;
}

// The first version had neither the application id nor a schema version;
// it is recognised by its tables and their columns.
const std::vector<std::string> kTables = {"configurations", "experiment", "instances", "jobs", "runs",
                                          "skipped_configurations", "solver_traces", "traces"};
// Both table lists are in alphabetical order, because they are compared whole with what tablesOf
// returns, and that is sorted by name. A new table has to go in at its sorted place.
const std::vector<std::string> kFirstVersionTables = {"configurations", "experiment", "instances", "jobs", "runs",
                                                      "traces"};
// In the order of the table's definition, as columnsOf returns them. The comparison is exact, so a
// store whose runs table has one column more or less is not taken for the first version.
const std::vector<std::string> kFirstVersionRunColumns = {
    "instance", "config", "replicate", "seed", "los", "lpokolen", "prodzicielska", "pmx1", "pmx2", "pmutacji",
    "heuristic_cmax", "ga_cmax", "hybrid_cmax", "heuristic_order", "ga_order", "hybrid_order", "time_s"};

// From the first version: the tables that gained columns are made anew
// (their old columns could not be null), every built-in run gets its
// solver, status, Cmax, order and RPD.
std::string migrationFromFirst()
{
    // Old runs are copied as 'genetic' and 'ok', with ga_cmax and ga_order also serving as the
    // run's cmax and order. The closing UPDATE gives 10 for a cmax of 110 and an optimum of 100;
    // where the optimum is NULL the arithmetic gives NULL, which is how a run without RPD is
    // stored. The new tables are filled before the old ones are dropped, then take over their
    // names.
    return std::string("CREATE TABLE configurations_new (") + kConfigurationColumns + R"sql();
INSERT INTO configurations_new (ordinal, id, solver, los, lpokolen, prodzicielska, pmx1, pmutacji)
  SELECT ordinal, id, 'genetic', los, lpokolen, prodzicielska, pmx1, pmutacji FROM configurations;
CREATE TABLE runs_new ()sql" + kRunColumnsSql + R"sql() WITHOUT ROWID;
INSERT INTO runs_new (instance, config, replicate, seed, los, lpokolen, prodzicielska, pmx1, pmx2, pmutacji,
                      heuristic_cmax, ga_cmax, hybrid_cmax, heuristic_order, ga_order, hybrid_order, time_s,
                      solver, status, cmax, "order")
  SELECT instance, config, replicate, seed, los, lpokolen, prodzicielska, pmx1, pmx2, pmutacji,
         heuristic_cmax, ga_cmax, hybrid_cmax, heuristic_order, ga_order, hybrid_order, time_s,
         'genetic', 'ok', ga_cmax, ga_order FROM runs;
DROP TABLE runs;
DROP TABLE configurations;
ALTER TABLE configurations_new RENAME TO configurations;
ALTER TABLE runs_new RENAME TO runs;
)sql" + kSolverTraces + R"sql(
UPDATE runs SET rpd = (SELECT 100.0 * (runs.cmax - i.optimum) / i.optimum FROM instances i WHERE i.id = runs.instance);
)sql";
}

// The bytes of the store file at this offset, far beyond SQLite's own lock
// bytes, carry the writer's lock.
constexpr off_t kWriterLockOffset = off_t{1} << 62;

// The text is that of the connection's latest failed call, so this has to be called before
// anything else is done on the connection.
[[noreturn]] void sqliteFailure(sqlite3* db)
{
    throw Error(std::string("SQLite: ") + (db ? sqlite3_errmsg(db) : "?"));
}

// Owns one prepared statement for its lifetime. Parameters are numbered from 1, result columns
// from 0, as in SQLite itself. The bind calls return the statement so that they can be chained;
// each SQLite error becomes an Error at the call that met it. The connection has to outlive the
// object.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) : db_(db)
    {
        // A constructor that throws gets no destructor call, but nothing leaks: SQLite leaves the
        // handle null when preparing fails.
        if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) sqliteFailure(db);
    }
    ~Stmt() { sqlite3_finalize(s_); }
    // A copy would finalize the same handle a second time.
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    Stmt& bind(int i, std::int64_t v) { return check(sqlite3_bind_int64(s_, i, v)); }
    Stmt& bind(int i, double v) { return check(sqlite3_bind_double(s_, i, v)); }
    Stmt& bind(int i, const std::string& v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text at once. The callers need that:
        // bindConfiguration binds the temporary result of shellJoin, which is gone by the time the
        // statement runs.
        return check(sqlite3_bind_text(s_, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    }
    Stmt& bindNull(int i) { return check(sqlite3_bind_null(s_, i)); }
    template <typename T>
    Stmt& bindOptional(int i, const std::optional<T>& v)
    {
        // Widens the value to one of the two number types that bind takes, 64-bit integer or
        // double; an empty optional becomes NULL.
        return v ? bind(i, static_cast<std::conditional_t<std::is_integral_v<T>, std::int64_t, double>>(*v))
                 : bindNull(i);
    }
    // True while there is a row to read, false at the end. The column readers below are meant for
    // the time after a true result, and the next step replaces the row.
    bool step()
    {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        sqliteFailure(db_);
    }
    // For statements that return no rows and are used again for the next record. Clearing the
    // bindings means that a parameter not bound for the next record goes in as NULL and not with
    // the previous record's value.
    void run()
    {
        step();
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    int type(int c) const { return sqlite3_column_type(s_, c); }
    bool isNull(int c) const { return type(c) == SQLITE_NULL; }
    std::int64_t i64(int c) const { return sqlite3_column_int64(s_, c); }
    double dbl(int c) const { return sqlite3_column_double(s_, c); }
    std::string text(int c) const
    {
        // The text is asked for before its length, so the length is that of the UTF-8 text just
        // produced. Using it keeps text with a zero byte whole. NULL becomes an empty string, so a
        // caller that must tell them apart asks isNull or type first.
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
        return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(s_, c))) : std::string();
    }

private:
    Stmt& check(int rc)
    {
        if (rc != SQLITE_OK) sqliteFailure(db_);
        return *this;
    }
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

// Rolls back unless committed, so an error in the middle of a batch leaves
// the store as it was before the batch.
class Transaction {
public:
    // IMMEDIATE takes SQLite's write lock at the start, so a clash with another connection shows
    // up here and not halfway through the batch.
    explicit Transaction(sqlite3* db) : db_(db) { exec("BEGIN IMMEDIATE"); }
    ~Transaction()
    {
        // The result is ignored because a destructor that runs during an exception must not throw
        // another. Statements declared after the transaction are destroyed before it, so they are
        // already finalized when the rollback runs.
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        exec("COMMIT");
        // Set only after COMMIT succeeded: when it throws, the destructor still rolls back.
        done_ = true;
    }

private:
    void exec(const char* sql)
    {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            // Copied before the buffer is freed, because the exception needs the text afterwards.
            std::string m = err ? err : "?";
            sqlite3_free(err);
            throw Error("SQLite: " + m);
        }
    }
    sqlite3* db_;
    bool done_ = false;
};

// Reads the columns of one row of a store that may have been made by
// anybody: each value is checked for its type and range, and a refusal
// names the file, the table and the row.
class RowReader {
public:
    // Keeps references to the statement and the file name, so both have to outlive the reader. One
    // reader serves a whole result: the caller steps the statement and names each new row with
    // setRow, and the getters read the row the statement is on.
    RowReader(const Stmt& s, const std::string& file, const char* table) : s_(s), file_(file), table_(table) {}
    void setRow(std::string row) { row_ = std::move(row); }

    [[noreturn]] void refuse(const std::string& what) const
    {
        throw Error(shownText(file_) + ": tabela " + table_ + ", wiersz " + row_ + ": " + what);
    }
    // Both bounds are included. The stored type is checked first because SQLite would convert on
    // reading: a text such as "abc" would come out as the number 0 and could pass the range check.
    std::int64_t integer(int c, const char* column, std::int64_t lo, std::int64_t hi) const
    {
        if (s_.type(c) != SQLITE_INTEGER) refuse(std::string(column) + ": oczekiwano liczby całkowitej");
        const std::int64_t v = s_.i64(c);
        if (v < lo || v > hi)
            refuse(std::string(column) + " = " + std::to_string(v) + " poza zakresem " + std::to_string(lo) + ".." +
                   std::to_string(hi));
        return v;
    }
    std::optional<std::int64_t> optionalInteger(int c, const char* column, std::int64_t lo, std::int64_t hi) const
    {
        if (s_.isNull(c)) return std::nullopt;
        return integer(c, column, lo, hi);
    }
    double real(int c, const char* column) const
    {
        // An integer is a valid number here too; text, blobs and NULL are not.
        if (s_.type(c) != SQLITE_FLOAT && s_.type(c) != SQLITE_INTEGER)
            refuse(std::string(column) + ": oczekiwano liczby");
        const double v = s_.dbl(c);
        // SQLite can store an infinity, which would spoil later comparisons and averages, so it is
        // refused here.
        if (!std::isfinite(v)) refuse(std::string(column) + ": oczekiwano skończonej liczby");
        return v;
    }
    std::optional<double> optionalReal(int c, const char* column) const
    {
        if (s_.isNull(c)) return std::nullopt;
        return real(c, column);
    }
    // A value that the lab stored from single precision.
    float single(int c, const char* column) const
    {
        // The value has to survive the trip to float and back. 0.5 does; the double 0.1 does not,
        // since the nearest float is about 0.1000000015. putRuns and bindExperiment widen floats
        // to double when storing, so their own values pass.
        const double v = real(c, column);
        const auto f = static_cast<float>(v);
        if (static_cast<double>(f) != v || !std::isfinite(f))
            refuse(std::string(column) + " = " + std::to_string(v) + ": to nie jest liczba pojedynczej precyzji");
        return f;
    }
    std::optional<float> optionalSingle(int c, const char* column) const
    {
        if (s_.isNull(c)) return std::nullopt;
        return single(c, column);
    }
    std::string text(int c, const char* column) const
    {
        if (s_.type(c) != SQLITE_TEXT) refuse(std::string(column) + ": oczekiwano tekstu");
        return s_.text(c);
    }
    std::optional<std::string> optionalText(int c, const char* column) const
    {
        if (s_.isNull(c)) return std::nullopt;
        return text(c, column);
    }
    // Parsing serves only as the check: the stored text itself is returned, so it can be compared
    // and written again unchanged. n has to be the job count of the row's own instance, already
    // checked.
    std::string order(int c, const char* column, int n) const
    {
        const std::string t = text(c, column);
        if (!parseOrder(t, n))
            refuse(std::string(column) + " = \u201e" + shownText(t, 80) + "\u201d: to nie jest permutacja 0.." +
                   std::to_string(n - 1));
        return t;
    }

private:
    const Stmt& s_;
    const std::string& file_;
    const char* table_;
    std::string row_;
};

// A run's key as the refusals print it, for example (i1, c1, 3).
std::string rowOf(const std::string& instance, const std::string& config, std::int64_t replicate)
{
    return "(" + shownText(instance, 60) + ", " + shownText(config, 60) + ", " + std::to_string(replicate) + ")";
}

// Sorted by name for the comparison with the fixed lists above. SQLite's internal tables are left
// out; the underscore in the pattern is escaped because LIKE takes a bare one for any character,
// which would also hide a table called sqlitex.
std::vector<std::string> tablesOf(sqlite3* db)
{
    std::vector<std::string> names;
    Stmt s(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
               "ORDER BY name");
    while (s.step()) names.push_back(s.text(0));
    return names;
}

// The name is pasted into the SQL text, so it has to be a constant of the program and not
// something read from a file; the one caller passes "runs".
std::vector<std::string> columnsOf(sqlite3* db, const std::string& table)
{
    std::vector<std::string> names;
    Stmt s(db, ("SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid").c_str());
    while (s.step()) names.push_back(s.text(1 - 1));
    return names;
}

std::int64_t pragmaValue(sqlite3* db, const char* pragma)
{
    Stmt s(db, pragma);
    return s.step() ? s.i64(0) : 0;
}

// How far cmax lies above the optimum, in percent: 105 against 100 gives 5. The subtraction is
// done in double. The migration and putOptimum have the same formula in SQL, so a change here has
// to be made there too.
double rpdOf(float cmax, float optimum)
{
    return 100.0 * (static_cast<double>(cmax) - static_cast<double>(optimum)) / static_cast<double>(optimum);
}

// At most eight names, then an ellipsis, so a foreign database with hundreds of tables still gives
// a readable message.
std::string joinNames(const std::vector<std::string>& names)
{
    std::string s;
    for (std::size_t i = 0; i < names.size() && i < 8; ++i) s += (i ? ", " : "") + shownText(names[i], 40);
    if (names.size() > 8) s += ", …";
    return s;
}

// Device and inode together identify a file whatever path leads to it, so links and different
// spellings of one path are recognised.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

// Compares what an external solver claims with the cmax of its order. The tolerance is relative:
// with 1000 as the own value, a claim up to 0.001 away agrees. The comparison is negated so that a
// NAN claim counts as a mismatch. Without a claim, or for a run that is not ok, there is nothing
// to compare.
bool RunRow::mismatch() const
{
    if (!outcome.claimedCmax || outcome.status != RunStatus::Ok) return false;
    const double own = outcome.cmax;
    return !(std::fabs(*outcome.claimedCmax - own) <= 1e-6 * std::fabs(own));
}

// ------------------------------------------------------------------ opening

Store::Store(const std::string& path, Mode mode) : path_(path), mode_(mode)
{
    // The destructor does not run for a constructor that throws, so the connection and the lock
    // are released here, in the destructor's order: the connection first, then the lock's
    // descriptor.
    try {
        openFile(path, mode);
        checkRecognisedAndMigrate();
    } catch (...) {
        if (db_) sqlite3_close(db_);
        if (lockFd_ >= 0) ::close(lockFd_);
        db_ = nullptr;
        lockFd_ = -1;
        throw;
    }
}

Store::~Store()
{
    sqlite3_close(db_);
    // Only now: closing any descriptor of the file would drop SQLite's own
    // locks on it while the connection lived.
    if (lockFd_ >= 0) ::close(lockFd_);
}

// In write mode the writer's lock comes before the SQLite connection, so two writers never get as
// far as creating or migrating the same file together. Reading requires the file to exist and
// takes no lock of this kind.
void Store::openFile(const std::string& path, Mode mode)
{
    const std::string shown = shownText(path);
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // A missing file passes this check: reading refuses it just below, writing creates it.
    if (exists && !S_ISREG(st.st_mode)) throw Error(shown + ": to nie jest plik bazy wyników (katalog albo urządzenie)");
    int flags = SQLITE_OPEN_FULLMUTEX;
    if (mode == Mode::Read) {
        if (!exists) throw Error(shown + ": nie ma takiego pliku bazy wyników");
        flags |= SQLITE_OPEN_READONLY;
    } else {
        // One writer at a time, for its whole life: a lock of its own on the
        // file, which readers never take, so they keep reading meanwhile.
        lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        // The open creates a missing file empty, and checkRecognisedAndMigrate then fills it as an
        // empty database. With O_NOFOLLOW a path whose last part is a symbolic link fails here.
        if (lockFd_ < 0) throw Error(shown + ": nie można otworzyć bazy wyników: " + std::strerror(errno));
        // The braces also zero l_pid, which the open-file-description commands require. Such a
        // lock belongs to this one open descriptor, so a second Store on the file conflicts even
        // within the same process, and the lock ends with the descriptor or the process.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kWriterLockOffset;
        lock.l_len = 1;
        // Does not wait: when another writer holds the byte, the call fails at once, and the
        // caller gets a message it can act on.
        if (::fcntl(lockFd_, F_OFD_SETLK, &lock) != 0) {
            if (errno == EAGAIN || errno == EACCES)
                throw Error(shown + ": baza wyników jest w użyciu: zapisuje do niej inny proces (run albo merge); "
                                    "poczekaj, aż skończy, albo podaj inny plik");
            throw Error(shown + ": nie można zablokować bazy wyników: " + std::strerror(errno));
        }
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    }
    // After a failure SQLite usually still hands back a connection, which holds the error text. It
    // stays in db_, and the constructor closes it.
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        const std::string m = db_ ? sqlite3_errmsg(db_) : "?";
        throw Error(shown + ": nie można otworzyć bazy wyników: " + m);
    }
    // Error codes now carry details in their upper bits, so checkRecognisedAndMigrate masks them
    // with 0xff when it wants the general kind.
    sqlite3_extended_result_codes(db_, 1);
    // Milliseconds: a statement that finds SQLite's own lock taken retries for up to a minute. A
    // reader can hit this while a writer commits.
    sqlite3_busy_timeout(db_, 60000);
}

// Decides by application id, schema version and table names what the file is: a current store, an
// older one to migrate, an empty database to fill, or something else, which is refused. Nothing is
// written before the file has been recognised. Afterwards db_ is a connection to a store of
// today's schema, in either mode.
void Store::checkRecognisedAndMigrate()
{
    const std::string shown = shownText(path_);
    std::int64_t applicationId = 0, version = 0;
    std::vector<std::string> tables;
    // SQLite reads the file only when first asked for something, so a file that is no database is
    // found out here and not when it was opened.
    try {
        applicationId = pragmaValue(db_, "PRAGMA application_id");
        version = pragmaValue(db_, "PRAGMA user_version");
        tables = tablesOf(db_);
    } catch (const Error& e) {
        const int code = sqlite3_errcode(db_);
        if (code == SQLITE_NOTADB) throw Error(shown + ": to nie jest baza wyników learnsched (to nie jest plik SQLite)");
        // The lower eight bits are the general error code: 776, a read-only database whose journal
        // must be rolled back, gives 8, SQLITE_READONLY. A reader cannot do that rollback, hence
        // the advice to open the store for writing first.
        if ((code & 0xff) == SQLITE_READONLY || (code & 0xff) == SQLITE_CANTOPEN)
            throw Error(shown + ": bazy nie można odczytać bez zmieniania jej (została przerwana w połowie zapisu?); "
                                "otwórz ją najpierw poleceniem run: " + e.what());
        throw Error(shown + ": " + e.what());
    }
    std::int64_t from = 0;  // the version to migrate from; 0: none
    if (applicationId == kStoreApplicationId) {
        // Tested before the table names, since a newer version may have other tables and would
        // then be reported as damaged.
        if (version > kStoreSchemaVersion)
            throw Error(shown + ": baza wyników w wersji " + std::to_string(version) +
                        ", nowszej niż ta, którą zna ten program (" + std::to_string(kStoreSchemaVersion) +
                        "); potrzebny nowszy learnsched-lab");
        // The first version carried no application id, so this id with a version below 2
        // contradicts itself.
        if (version < 2)
            throw Error(shown + ": uszkodzona baza wyników (wersja schematu " + std::to_string(version) + ")");
        if (tables != kTables)
            throw Error(shown + ": uszkodzona baza wyników: tabele " + joinNames(tables) + " zamiast " +
                        joinNames(kTables));
        from = version < kStoreSchemaVersion ? version : 0;
    } else if (applicationId == 0) {
        // Covers both a file that openFile has just created and an existing empty one. Only a
        // writer may turn it into a store.
        if (tables.empty()) {
            if (mode_ == Mode::Read)
                throw Error(shown + ": to nie jest baza wyników learnsched (pusta baza albo pusty plik)");
            // The application id and the version live in the database header and are part of the
            // transaction. A kill in the middle leaves an empty database, which the next writer
            // fills again, and not a store with half its tables.
            Transaction t(db_);
            exec(schema().c_str());
            exec(("PRAGMA application_id = " + std::to_string(kStoreApplicationId)).c_str());
            exec(("PRAGMA user_version = " + std::to_string(kStoreSchemaVersion)).c_str());
            t.commit();
        } else if (tables == kFirstVersionTables && columnsOf(db_, "runs") == kFirstVersionRunColumns) {
            // The first version has no number of its own in the file, so it is recognised by the
            // exact list of tables and the exact columns of `runs`.
            from = 1;
        } else {
            throw Error(shown + ": to nie jest baza wyników learnsched (zawiera tabele: " + joinNames(tables) + ")");
        }
    } else {
        char id[16];
        std::snprintf(id, sizeof id, "0x%08llX", static_cast<unsigned long long>(applicationId));
        throw Error(shown + ": to nie jest baza wyników learnsched (baza innego programu, application_id " + id + ")");
    }
    if (from == 0) {
        if (mode_ == Mode::Write) {
            // The rollback journal with full syncs: a batch is on disk when
            // its commit returns, a kill at any other moment rolls the open
            // batch back at the next open, and, unlike the write-ahead log,
            // it needs no shared memory, so stores on a cluster's network
            // disk work too.
            exec("PRAGMA journal_mode=DELETE");
            exec("PRAGMA synchronous=FULL");
        }
        exec("PRAGMA foreign_keys=ON");
        return;
    }
    if (mode_ == Mode::Read) {
        // Read as it would be after the migration, from a copy in memory:
        // the file itself stays as it is.
        sqlite3* memory = nullptr;
        // A failed open may still return a connection, so it is closed here too.
        if (sqlite3_open(":memory:", &memory) != SQLITE_OK) {
            sqlite3_close(memory);
            throw Error(shown + ": brak pamięci na kopię bazy");
        }
        sqlite3_backup* b = sqlite3_backup_init(memory, "main", db_, "main");
        // -1 copies all pages in one step, so the copy shows a single state of the file. A result
        // other than SQLITE_DONE means that the copy is incomplete.
        const int rc = b ? sqlite3_backup_step(b, -1) : SQLITE_ERROR;
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE) {
            // The backup leaves its errors on the destination connection, so the text is read from
            // there, before that connection is closed.
            const std::string m = sqlite3_errmsg(memory);
            sqlite3_close(memory);
            throw Error(shown + ": nie można odczytać bazy: " + m);
        }
        // From here on db_ is the copy in memory, and the destructor closes it like any other
        // connection. The transaction below then runs on the copy, so reading an old store needs
        // no right to write to it.
        sqlite3_close(db_);
        db_ = memory;
    } else {
        exec("PRAGMA journal_mode=DELETE");
        exec("PRAGMA synchronous=FULL");
    }
    // Tables, id and version change together: an interrupted migration rolls back to the first
    // version and is done again at the next opening.
    Transaction t(db_);
    exec(migrationFromFirst().c_str());
    exec(("PRAGMA application_id = " + std::to_string(kStoreApplicationId)).c_str());
    exec(("PRAGMA user_version = " + std::to_string(kStoreSchemaVersion)).c_str());
    t.commit();
    exec("PRAGMA foreign_keys=ON");
}

// For statements without parameters and results; a single text may hold several statements, as the
// schema and the migration do. Outside a Transaction each one commits by itself.
void Store::exec(const char* sql) const
{
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw Error("SQLite: " + m);
    }
}

// ------------------------------------------------------------------ reading

std::optional<StoredExperiment> Store::experiment() const
{
    // Empty for a store whose tables exist but which bindExperiment has not filled yet; the
    // callers take that as "no experiment", not as damage.
    Stmt s(db_, "SELECT name, fingerprint, master_seed, replications, file_path, file_text, id FROM experiment");
    RowReader r(s, path_, "experiment");
    if (!s.step()) return std::nullopt;
    r.setRow("1");
    r.integer(6, "id", 1, 1);
    StoredExperiment e;
    e.name = r.text(0, "name");
    e.fingerprint = r.text(1, "fingerprint");
    // SQLite's integers are signed, so the seed is limited to the non-negative half of 64 bits.
    e.masterSeed = static_cast<std::uint64_t>(r.integer(2, "master_seed", 0, std::numeric_limits<std::int64_t>::max()));
    e.replications = static_cast<std::int32_t>(r.integer(3, "replications", 1, kMaxReplications));
    e.filePath = r.text(4, "file_path");
    e.fileText = r.text(5, "file_text");
    // The table's CHECK forbids a second row, but the file may have been made with other table
    // definitions, so it is tested again.
    if (s.step()) r.refuse("więcej niż jeden eksperyment");
    return e;
}

// Reads and checks instances, jobs and configurations, once until something clears
// catalogueLoaded_. All is built in local variables and moved into the members at the end, so a
// refusal in the middle leaves the object as it was. The two maps give each id's position in its
// vector, through which the run readers and putRuns find their rows.
void Store::loadCatalogue() const
{
    if (catalogueLoaded_) return;
    std::vector<StoredInstance> insts;
    std::map<std::string, std::size_t> instAt;
    {
        Stmt s(db_, "SELECT id, source, n, optimum, optimum_order, ordinal FROM instances ORDER BY ordinal");
        RowReader r(s, path_, "instances");
        while (s.step()) {
            // Until the id has been read and shown to be text, the row's number names it in a
            // refusal.
            r.setRow("#" + std::to_string(insts.size() + 1));
            StoredInstance i;
            i.id = r.text(0, "id");
            r.setRow(shownText(i.id, 60));
            if (!isPlainName(i.id))
                r.refuse("identyfikator instancji \u201e" + shownText(i.id, 60) +
                         "\u201d nie jest prostą nazwą (litery, cyfry, -, _, ., nie od kropki, do 100 bajtów)");
            i.source = r.text(1, "source");
            // Checked before any job is read: n bounds the job numbers below, which index the
            // arrays of the instance.
            i.jobs.n = static_cast<std::int32_t>(r.integer(2, "n", 6, kMaxJobs));
            r.integer(5, "ordinal", 0, std::numeric_limits<std::int32_t>::max());
            // The optimum and its order belong together: a value without a valid permutation of
            // this instance's jobs is refused, and without a value the order is not read.
            if (const auto opt = r.optionalSingle(3, "optimum")) i.optimum = Optimum{*opt, r.order(4, "optimum_order", i.jobs.n)};
            instAt[i.id] = insts.size();
            insts.push_back(std::move(i));
        }
    }
    {
        Stmt s(db_, "SELECT instance, job, a, b, e, L FROM jobs ORDER BY instance, job");
        RowReader r(s, path_, "jobs");
        // One flag for each job of each instance: it catches a repeated job during the loop and a
        // missing one after it.
        std::vector<std::vector<bool>> seen(insts.size(), std::vector<bool>(kMaxJobs, false));
        while (s.step()) {
            const std::string id = r.text(0, "instance");
            // The job number is not checked yet, so the label shows it only when it is an integer
            // and "?" otherwise.
            r.setRow("(" + shownText(id, 60) + ", " + (s.type(1) == SQLITE_INTEGER ? std::to_string(s.i64(1)) : "?") + ")");
            const auto at = instAt.find(id);
            if (at == instAt.end()) r.refuse("zadanie instancji, której nie ma w tabeli instances");
            Instance& d = insts[at->second].jobs;
            // For n = 8 the valid numbers are 0..7. This check has to come before q is used as an
            // index in the lines below.
            const auto q = static_cast<std::size_t>(r.integer(1, "job", 0, d.n - 1));
            if (seen[at->second][q]) r.refuse("zadanie powtórzone");
            seen[at->second][q] = true;
            d.a[q] = r.single(2, "a");
            d.b[q] = r.single(3, "b");
            d.e[q] = static_cast<std::int32_t>(r.integer(4, "e", std::numeric_limits<std::int32_t>::min(), 100));
            d.L[q] = r.single(5, "L");
            // Negated so that anything but a number of at least 0 is refused.
            if (!(d.a[q] >= 0)) r.refuse("a = " + std::to_string(d.a[q]) + ": oczekiwano liczby nieujemnej");
        }
        // Only after the last row can a gap be seen. With n = 8 and seven rows, the job without a
        // row is named; without this check it would enter the instance with values that nobody
        // stored.
        for (std::size_t i = 0; i < insts.size(); ++i)
            for (int q = 0; q < insts[i].jobs.n; ++q)
                if (!seen[i][static_cast<std::size_t>(q)])
                    throw Error(shownText(path_) + ": tabela jobs: brak zadania " + std::to_string(q) + " instancji " +
                                insts[i].id + " (n = " + std::to_string(insts[i].jobs.n) + ")");
    }
    std::vector<Configuration> cfgs;
    std::map<std::string, std::size_t> cfgAt;
    {
        // The configurations are checked against the smallest instance, since a cut point that
        // fits 20 jobs may be out of range for 6. Without instances the limit kMaxJobs stands in.
        std::int32_t smallestN = kMaxJobs;
        for (const auto& i : insts) smallestN = std::min(smallestN, i.jobs.n);
        Stmt s(db_, "SELECT id, solver, los, lpokolen, prodzicielska, pmx1, pmutacji, command, time_limit, parameters, "
                    "ordinal FROM configurations ORDER BY ordinal");
        RowReader r(s, path_, "configurations");
        while (s.step()) {
            r.setRow("#" + std::to_string(cfgs.size() + 1));
            Configuration c;
            c.id = r.text(0, "id");
            r.setRow(shownText(c.id, 60));
            if (!isShowableName(c.id)) r.refuse("nazwa konfiguracji: pusta, za długa albo ze znakami sterującymi");
            if (cfgAt.count(c.id)) r.refuse("nazwa konfiguracji powtórzona");
            c.solver = r.text(1, "solver");
            r.integer(10, "ordinal", 0, std::numeric_limits<std::int32_t>::max());
            constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
            // Only the columns of the configuration's own kind are read: the integer fields for
            // the built-in solver, the command, time limit and parameters for an external one. The
            // other kind's columns are ignored, whatever they hold.
            if (c.builtIn()) {
                c.los = static_cast<std::int32_t>(r.integer(2, "los", lo, hi));
                c.lpokolen = static_cast<std::int32_t>(r.integer(3, "lpokolen", lo, hi));
                c.prodzicielska = static_cast<std::int32_t>(r.integer(4, "prodzicielska", lo, hi));
                if (const auto p = r.optionalInteger(5, "pmx1", lo, hi)) c.pmx1 = static_cast<std::int32_t>(*p);
                c.pmutacji = static_cast<std::int32_t>(r.integer(6, "pmutacji", lo, hi));
            } else {
                const std::string command = r.text(7, "command");
                // Undoes the shellJoin of bindConfiguration, so words with spaces or quotes come
                // back as they were given. At least one word is needed, the program itself.
                const auto words = shellSplit(command);
                if (!words || words->empty()) r.refuse("command: to nie jest polecenie zapisane przez learnsched-lab");
                c.command = *words;
                c.timeLimit = r.real(8, "time_limit");
                const std::string parameters = r.optionalText(9, "parameters").value_or("");
                // NULL and empty text both mean no parameters; they are settled here without
                // asking shellSplit.
                const auto pw = parameters.empty() ? std::optional<std::vector<std::string>>(std::vector<std::string>{})
                                                   : shellSplit(parameters);
                if (!pw || pw->size() % 2 != 0)
                    r.refuse("parameters: to nie są pary --NAZWA WARTOŚĆ zapisane przez learnsched-lab");
                // The words come in pairs, an even number as checked above: "--size" and "10"
                // become the parameter (size, 10). The length test refuses a bare "--", which
                // would give a parameter without a name.
                for (std::size_t k = 0; k < pw->size(); k += 2) {
                    const std::string& flag = (*pw)[k];
                    if (flag.size() < 3 || flag.compare(0, 2, "--") != 0) r.refuse("parameters: oczekiwano --NAZWA");
                    c.parameters.emplace_back(flag.substr(2), (*pw)[k + 1]);
                }
            }
            // The rules for single fields and their combinations are checked once the whole
            // configuration has been read, through a function that returns the reason, or empty
            // text when there is none.
            if (const std::string why = configurationProblem(c, smallestN); !why.empty()) r.refuse(why);
            cfgAt[c.id] = cfgs.size();
            cfgs.push_back(std::move(c));
        }
    }
    // Nothing below can refuse the data any more, so the four members change together and the flag
    // is set last.
    instances_ = std::move(insts);
    configurations_ = std::move(cfgs);
    instanceAt_ = std::move(instAt);
    configAt_ = std::move(cfgAt);
    catalogueLoaded_ = true;
}

std::vector<StoredInstance> Store::instances() const
{
    loadCatalogue();
    return instances_;
}

// Read from the table at each call, not kept with the catalogue. The limits on the number of rows
// and on the texts' lengths keep a store of unknown origin from filling the memory.
std::vector<SkippedConfiguration> Store::skipped() const
{
    std::vector<SkippedConfiguration> out;
    Stmt s(db_, "SELECT parameters, rule FROM skipped_configurations ORDER BY ordinal");
    RowReader r(s, path_, "skipped_configurations");
    while (s.step()) {
        r.setRow("#" + std::to_string(out.size() + 1));
        // Tested before the row is added, so the result never holds more than kMaxConfigurations
        // entries.
        if (static_cast<std::int64_t>(out.size()) >= kMaxConfigurations) r.refuse("za wiele wierszy");
        SkippedConfiguration k{r.text(0, "parameters"), r.text(1, "rule")};
        if (k.parameters.size() > 1000 || k.rule.size() > 1000) r.refuse("tekst dłuższy niż 1000 bajtów");
        out.push_back(std::move(k));
    }
    return out;
}

std::vector<Configuration> Store::configurations() const
{
    loadCatalogue();
    return configurations_;
}

namespace {

// readRun takes these columns by position, from instance at 0 through seed at 3 and status at 18
// to message at 26. A column put in the middle shifts all the later numbers. "order" is quoted
// because it is an SQL keyword.
constexpr const char* kRunColumns =
    "r.instance, r.config, r.replicate, r.seed, r.los, r.lpokolen, r.prodzicielska, r.pmx1, r.pmx2, r.pmutacji, "
    "r.heuristic_cmax, r.ga_cmax, r.hybrid_cmax, r.heuristic_order, r.ga_order, r.hybrid_order, r.time_s, "
    "r.solver, r.status, r.cmax, r.rpd, r.claimed_cmax, r.exit_code, r.cpu_s, r.stderr_tail, r.\"order\", "
    "r.message";

}  // namespace

// One run's row, checked against its instance and configuration.
class StoreAccess {
public:
    // Needs the catalogue loaded and the statement on a row of a query with exactly the columns of
    // kRunColumns. The instance and the configuration are looked up first, because the checks
    // after them depend on n and on the kind of solver.
    static RunRow readRun(const Store& store, const Stmt& s)
    {
        RowReader r(s, store.path_, "runs");
        RunRow row;
        row.instance = r.text(0, "instance");
        row.config = r.text(1, "config");
        // Serves the label only: a value that is not an integer shows as -1. The proper check of
        // the same column comes below, once a refusal can name the row.
        row.replicate = static_cast<std::int32_t>(s.type(2) == SQLITE_INTEGER ? s.i64(2) : -1);
        r.setRow(rowOf(row.instance, row.config, s.type(2) == SQLITE_INTEGER ? s.i64(2) : -1));
        const auto ia = store.instanceAt_.find(row.instance);
        if (ia == store.instanceAt_.end()) r.refuse("przebieg instancji, której nie ma w tabeli instances");
        const auto ca = store.configAt_.find(row.config);
        if (ca == store.configAt_.end()) r.refuse("przebieg konfiguracji, której nie ma w tabeli configurations");
        const StoredInstance& inst = store.instances_[ia->second];
        const Configuration& cfg = store.configurations_[ca->second];
        const int n = inst.jobs.n;
        row.n = n;
        row.optimum = inst.optimum ? std::optional<float>(inst.optimum->cmax) : std::nullopt;
        row.replicate = static_cast<std::int32_t>(r.integer(2, "replicate", 0, kMaxReplications - 1));
        row.seed = static_cast<std::uint32_t>(r.integer(3, "seed", 0, 0xFFFFFFFFll));
        row.solver = r.text(17, "solver");
        // The solver is stored twice, with the run and with its configuration; the two have to
        // agree, since the rest of the row is read according to it.
        if (row.solver != cfg.solver) r.refuse("solver " + shownText(row.solver, 60) + " inny niż konfiguracji (" + cfg.solver + ")");
        const auto status = statusByName(r.text(18, "status"));
        if (!status) r.refuse("status: oczekiwano ok, failed, timeout albo invalid");
        RunOutcome& o = row.outcome;
        o.status = *status;
        o.timeS = r.real(16, "time_s");
        if (o.timeS < 0) r.refuse("time_s ujemny");
        if (const auto cpu = r.optionalReal(23, "cpu_s")) o.cpuS = *cpu;
        if (o.cpuS < 0) r.refuse("cpu_s ujemny");
        if (row.builtIn()) {
            // The built-in algorithm has no failed runs: each of its rows has to carry a complete
            // result.
            if (o.status != RunStatus::Ok) r.refuse("przebieg algorytmu genetycznego ze statusem " + std::string(statusName(o.status)));
            constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
            row.los = static_cast<std::int32_t>(r.integer(4, "los", lo, hi));
            row.lpokolen = static_cast<std::int32_t>(r.integer(5, "lpokolen", lo, hi));
            row.prodzicielska = static_cast<std::int32_t>(r.integer(6, "prodzicielska", lo, hi));
            // The second cut is exactly two after the first, and both stay within the instance:
            // for n = 10, pmx1 is 0..7 and pmx2 is 2..9. Equal lower and upper bounds leave pmx2 a
            // single valid value.
            row.pmx1 = static_cast<std::int32_t>(r.integer(7, "pmx1", 0, n - 3));
            row.pmx2 = static_cast<std::int32_t>(r.integer(8, "pmx2", row.pmx1 + 2, row.pmx1 + 2));
            row.pmutacji = static_cast<std::int32_t>(r.integer(9, "pmutacji", lo, hi));
            o.heuristicCmax = r.single(10, "heuristic_cmax");
            o.gaCmax = r.single(11, "ga_cmax");
            o.hybridCmax = r.single(12, "hybrid_cmax");
            o.heuristicOrder = r.order(13, "heuristic_order", n);
            o.gaOrder = r.order(14, "ga_order", n);
            o.hybridOrder = r.order(15, "hybrid_order", n);
            o.cmax = r.single(19, "cmax");
            o.order = r.order(25, "order", n);
        } else {
            if (o.status == RunStatus::Ok) {
                o.cmax = r.single(19, "cmax");
                o.order = r.order(25, "order", n);
            } else {
                // A run that timed out or failed may still have brought an order, and then the
                // order has to be a valid one. Without a stored cmax the field is 0, so callers
                // have to look at the status or the order before using it.
                o.cmax = r.optionalSingle(19, "cmax").value_or(0.0f);
                if (const auto t = r.optionalText(25, "order"); t && !t->empty()) o.order = r.order(25, "order", n);
            }
            o.claimedCmax = r.optionalReal(21, "claimed_cmax");
            // The negative half is for solvers ended by a signal: -9 means signal 9. Exit codes
            // proper are 0..255.
            if (const auto code = r.optionalInteger(22, "exit_code", -128, 255)) o.exitCode = static_cast<std::int32_t>(*code);
            o.stderrTail = r.optionalText(24, "stderr_tail").value_or("");
            // The length limits here and below are counted in bytes of the stored text and hold
            // whatever the row's status.
            if (o.stderrTail.size() > 4096) r.refuse("stderr_tail dłuższy niż 4 KiB");
            o.message = r.optionalText(26, "message").value_or("");
            if (o.message.size() > 4096) r.refuse("message dłuższy niż 4 KiB");
        }
        return row;
    }
};

// LEFT JOIN keeps a run whose instance or configuration is missing, so readRun can refuse it; an
// inner join would drop it without a word. The order, by the ordinals of instance and
// configuration and then by replicate, is what storeDifference relies on when it walks two lists
// side by side.
std::vector<RunRow> Store::runs() const
{
    loadCatalogue();
    std::vector<RunRow> out;
    Stmt s(db_, (std::string("SELECT ") + kRunColumns +
                 " FROM runs r LEFT JOIN instances i ON i.id = r.instance LEFT JOIN configurations c ON c.id = r.config "
                 "ORDER BY i.ordinal, c.ordinal, r.replicate")
                    .c_str());
    while (s.step()) out.push_back(StoreAccess::readRun(*this, s));
    return out;
}

std::optional<RunRow> Store::run(const RunId& id) const
{
    loadCatalogue();
    Stmt s(db_, (std::string("SELECT ") + kRunColumns +
                 " FROM runs r WHERE r.instance = ? AND r.config = ? AND r.replicate = ?")
                    .c_str());
    // The key's parts are bound as parameters, in the order of the question marks, so names with
    // quotes need no escaping. A run that is not stored gives nullopt; one that is stored passes
    // the same checks as in runs().
    s.bind(1, std::get<0>(id)).bind(2, std::get<1>(id)).bind(3, std::int64_t{std::get<2>(id)});
    if (!s.step()) return std::nullopt;
    return StoreAccess::readRun(*this, s);
}

std::set<RunId> Store::storedRuns() const
{
    // Whatever the runs hold is checked before the set is believed.
    std::set<RunId> done;
    for (const auto& r : runs()) done.emplace(r.instance, r.config, r.replicate);
    return done;
}

// Returns the points of the built-in runs, each checked against its run. runs() is read first for
// the keys and the generation limits, so a broken run is refused here as well.
std::vector<Store::TraceOut> Store::traces() const
{
    loadCatalogue();
    std::map<RunId, std::int32_t> generations;  // of the stored built-in runs
    for (const auto& r : runs())
        if (r.builtIn()) generations[{r.instance, r.config, r.replicate}] = r.lpokolen;
    std::vector<TraceOut> out;
    Stmt s(db_, "SELECT t.instance, t.config, t.replicate, t.generation, t.best, t.mean, t.worst FROM traces t "
                "LEFT JOIN instances i ON i.id = t.instance LEFT JOIN configurations c ON c.id = t.config "
                "ORDER BY i.ordinal, c.ordinal, t.replicate, t.generation");
    RowReader r(s, path_, "traces");
    // A run's points come in one piece, generation 0, 1, ...: the
    // generations of a trace never outnumber its rows, whatever the run's
    // lpokolen says.
    std::optional<RunId> previous;
    std::int32_t nextGeneration = 0;
    while (s.step()) {
        TraceOut t;
        t.instance = r.text(0, "instance");
        t.config = r.text(1, "config");
        r.setRow(rowOf(t.instance, t.config, s.type(2) == SQLITE_INTEGER ? s.i64(2) : -1));
        t.replicate = static_cast<std::int32_t>(r.integer(2, "replicate", 0, kMaxReplications - 1));
        const RunId id{t.instance, t.config, t.replicate};
        const auto run = generations.find(id);
        // Covers points of a run that is not stored and points of an external solver's run, which
        // have no place in this table.
        if (run == generations.end()) r.refuse("punkt zbieżności przebiegu, którego nie ma w tabeli runs");
        // The rows are sorted by run, so a changed key means that a new trace begins, and it has
        // to begin at generation 0.
        if (previous != id) nextGeneration = 0;
        previous = id;
        t.row.generation = static_cast<std::int32_t>(r.integer(3, "generation", 0, run->second));
        // Generations 0, 1, 3 are refused at the 3, and the message names the missing 2. A trace
        // that ends before the run's last generation is accepted.
        if (t.row.generation != nextGeneration)
            r.refuse("generation = " + std::to_string(t.row.generation) + ": brak punktu zbieżności pokolenia " +
                     std::to_string(nextGeneration));
        ++nextGeneration;
        t.row.best = r.single(4, "best");
        t.row.mean = r.real(5, "mean");
        t.row.worst = r.single(6, "worst");
        out.push_back(t);
    }
    return out;
}

// The counterpart of traces() for external solvers: the points carry a time in place of a
// generation, and only runs that are not built-in may have them.
std::vector<Store::TimeTraceOut> Store::timeTraces() const
{
    loadCatalogue();
    std::set<RunId> external;
    for (const auto& r : runs())
        if (!r.builtIn()) external.emplace(r.instance, r.config, r.replicate);
    std::vector<TimeTraceOut> out;
    Stmt s(db_, "SELECT t.instance, t.config, t.replicate, t.point, t.seconds, t.cmax FROM solver_traces t "
                "LEFT JOIN instances i ON i.id = t.instance LEFT JOIN configurations c ON c.id = t.config "
                "ORDER BY i.ordinal, c.ordinal, t.replicate, t.point");
    RowReader r(s, path_, "solver_traces");
    while (s.step()) {
        TimeTraceOut t;
        t.instance = r.text(0, "instance");
        t.config = r.text(1, "config");
        r.setRow(rowOf(t.instance, t.config, s.type(2) == SQLITE_INTEGER ? s.i64(2) : -1));
        t.replicate = static_cast<std::int32_t>(r.integer(2, "replicate", 0, kMaxReplications - 1));
        if (!external.count({t.instance, t.config, t.replicate}))
            r.refuse("punkt przebiegu rozwiązywacza, którego nie ma w tabeli runs");
        // The number only orders the points and is not returned; it is still checked, which also
        // limits the table to the numbers that a trace can have.
        r.integer(3, "point", 0, kMaxTracePoints - 1);
        t.point.seconds = r.real(4, "seconds");
        t.point.cmax = r.real(5, "cmax");
        if (t.point.seconds < 0) r.refuse("seconds ujemne");
        out.push_back(t);
    }
    return out;
}

// ------------------------------------------------------------------ writing

namespace {

// Each method that changes data calls this first, so a Store opened for reading gives a clear
// message and not an SQLite error halfway through.
void requireWriter(const Store& s)
{
    if (s.mode() != Store::Mode::Write) throw Error(shownText(s.path()) + ": baza otwarta tylko do odczytu");
}

// The columns of a configuration's row.
void bindConfiguration(Stmt& c, std::int64_t ordinal, const Configuration& cf)
{
    c.bind(1, ordinal).bind(2, cf.id).bind(3, cf.solver);
    // The numbers follow the column list of kInsertConfiguration. The other kind's columns are
    // bound as NULL explicitly, so each row says which kind of solver it describes.
    if (cf.builtIn()) {
        c.bind(4, std::int64_t{cf.los}).bind(5, std::int64_t{cf.lpokolen}).bind(6, std::int64_t{cf.prodzicielska});
        c.bindOptional(7, cf.pmx1).bind(8, std::int64_t{cf.pmutacji});
        c.bindNull(9).bindNull(10).bindNull(11);
    } else {
        c.bindNull(4).bindNull(5).bindNull(6).bindNull(7).bindNull(8);
        std::vector<std::string> words;
        // Each parameter becomes two words, which loadCatalogue takes apart again: (size, 10) is
        // stored as --size 10, quoted where needed.
        for (const auto& [name, value] : cf.parameters) {
            words.push_back("--" + name);
            words.push_back(value);
        }
        c.bind(9, shellJoin(cf.command)).bind(10, cf.timeLimit).bind(11, shellJoin(words));
    }
}

// Eleven columns and eleven question marks; bindConfiguration binds by number, so the list and its
// numbers have to change together.
constexpr const char* kInsertConfiguration =
    "INSERT INTO configurations (ordinal, id, solver, los, lpokolen, prodzicielska, pmx1, pmutacji, command, "
    "time_limit, parameters) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// What of a configuration differs, for the refusal.
std::string configurationChange(const Configuration& stored, const Configuration& now)
{
    // Goes from the widest difference to the narrowest and stops at the first: two configurations
    // with different solvers have no common fields worth listing.
    if (stored.solver != now.solver) return "rozwiązywacz " + stored.solver + " → " + now.solver;
    if (stored.builtIn()) return stored.describe() + " → " + now.describe();
    if (stored.command != now.command) return "command " + shellJoin(stored.command) + " → " + shellJoin(now.command);
    if (stored.timeLimit != now.timeLimit)
        return "time_limit " + exactText(stored.timeLimit) + " → " + exactText(now.timeLimit);
    return stored.describe() + " → " + now.describe();
}

}  // namespace

// Ties the store to an experiment: fills an empty store, or extends one that holds the same
// experiment with what the file has gained. Instances and configurations already stored have to be
// unchanged under their names, and those that the file no longer lists stay in the store with
// their runs. Calling it again with the same file adds no rows to either.
void Store::bindExperiment(const Experiment& ex, const std::string& experimentPath)
{
    requireWriter(*this);
    const std::string fp = ex.fingerprint();
    const std::string shown = shownText(path_);
    const auto have = experiment();
    if (have) {
        // The same experiment, perhaps grown: the seed and everything the
        // store holds under a name must be what the file says.
        if (have->masterSeed != ex.masterSeed)
            throw Error(shown + ": baza zawiera wyniki eksperymentu \"" + have->name + "\" o ziarnie głównym " +
                        std::to_string(have->masterSeed) + ", a " + shownText(experimentPath) + " ma ziarno " +
                        std::to_string(ex.masterSeed) + "; podaj inny plik --db albo poprzednie ziarno");
        loadCatalogue();
        for (const auto& li : ex.instances) {
            const auto at = instanceAt_.find(li.id);
            // Only ids present in both are compared; a new one is added further down. Stored runs
            // belong to exactly these jobs, so other jobs under an old name would make them false.
            if (at != instanceAt_.end() && !instances_[at->second].jobs.sameJobs(li.jobs))
                throw Error(shown + ": instancja " + li.id + " w bazie ma inne zadania niż w " +
                            shownText(experimentPath) + "; zmienionej instancji nadaj nową nazwę albo podaj inny plik --db");
        }
        for (const auto& c : ex.configurations) {
            const auto at = configAt_.find(c.id);
            // The same rule for configurations: the stored runs were made with the stored
            // parameters, and the message says which of them differs.
            if (at != configAt_.end() && !configurations_[at->second].sameParameters(c))
                throw Error(shown + ": konfiguracja " + c.id + " w bazie ma inne parametry niż w " +
                            shownText(experimentPath) + " (" + configurationChange(configurations_[at->second], c) +
                            "); zmienionej konfiguracji nadaj nową nazwę albo podaj inny plik --db");
        }
    }
    // All refusals above come before the transaction, so a file that does not fit changes nothing.
    Transaction t(db_);
    if (!have) {
        Stmt e(db_, "INSERT INTO experiment (id, name, fingerprint, master_seed, replications, file_path, file_text) "
                    "VALUES (1, ?, ?, ?, ?, ?, ?)");
        e.bind(1, ex.name).bind(2, fp).bind(3, static_cast<std::int64_t>(ex.masterSeed));
        e.bind(4, static_cast<std::int64_t>(ex.replications)).bind(5, experimentPath).bind(6, ex.fileText).run();
    } else {
        // The number of replications only grows: a store with 10 bound to a file with 5 keeps 10,
        // since it may already hold runs with higher replicate numbers. The name, fingerprint and
        // file text become those of the latest file.
        Stmt e(db_, "UPDATE experiment SET name = ?, fingerprint = ?, replications = max(replications, ?), "
                    "file_path = ?, file_text = ? WHERE id = 1");
        e.bind(1, ex.name).bind(2, fp).bind(3, static_cast<std::int64_t>(ex.replications)).bind(4, experimentPath);
        e.bind(5, ex.fileText).run();
    }
    std::int64_t nextInstance = 0, nextConfig = 0;
    {
        // New rows continue after the highest ordinal: with 0..2 stored the next is 3, and an
        // empty table starts at 0. Existing rows keep their places, so the order of the reports
        // only grows at its end.
        Stmt s(db_, "SELECT coalesce(max(ordinal) + 1, 0) FROM instances");
        if (s.step()) nextInstance = s.i64(0);
        Stmt c(db_, "SELECT coalesce(max(ordinal) + 1, 0) FROM configurations");
        if (c.step()) nextConfig = c.i64(0);
    }
    Stmt i(db_, "INSERT INTO instances (ordinal, id, source, n) VALUES (?, ?, ?, ?)");
    Stmt j(db_, "INSERT INTO jobs (instance, job, a, b, e, L) VALUES (?, ?, ?, ?, ?, ?)");
    for (const auto& li : ex.instances) {
        if (instanceAt_.count(li.id)) continue;
        // The instance goes in before its jobs, because the foreign key from `jobs` is checked at
        // each insert.
        i.bind(1, nextInstance++).bind(2, li.id).bind(3, li.source).bind(4, std::int64_t{li.jobs.n}).run();
        for (int q = 0; q < li.jobs.n; ++q)
            j.bind(1, li.id).bind(2, std::int64_t{q}).bind(3, double{li.jobs.a[q]}).bind(4, double{li.jobs.b[q]})
                .bind(5, std::int64_t{li.jobs.e[q]}).bind(6, double{li.jobs.L[q]}).run();
    }
    Stmt c(db_, kInsertConfiguration);
    for (const auto& cf : ex.configurations) {
        if (configAt_.count(cf.id)) continue;
        bindConfiguration(c, nextConfig++, cf);
        c.run();
    }
    // What the file leaves out now.
    exec("DELETE FROM skipped_configurations");
    // The list is rewritten whole at each call: it describes the latest file and is not a history,
    // so unlike instances and configurations nothing of it is kept.
    Stmt k(db_, "INSERT INTO skipped_configurations (ordinal, parameters, rule) VALUES (?, ?, ?)");
    for (std::size_t q = 0; q < ex.skipped.size(); ++q)
        k.bind(1, static_cast<std::int64_t>(q)).bind(2, ex.skipped[q].parameters).bind(3, ex.skipped[q].rule).run();
    t.commit();
    // Cleared only after the commit, since the old catalogue holds until then. Loading it at once
    // puts the new rows through the same checks as any stored ones.
    catalogueLoaded_ = false;
    loadCatalogue();
}

// Stores the optimum and its order and brings the RPD of the runs already present up to date; runs
// stored later get theirs in putRuns. An id that the store lacks changes no row.
void Store::putOptimum(const std::string& instanceId, const Optimum& o)
{
    requireWriter(*this);
    Stmt s(db_, "UPDATE instances SET optimum = ?, optimum_order = ? WHERE id = ?");
    s.bind(1, double{o.cmax}).bind(2, o.order).bind(3, instanceId).run();
    // The runs stored before the optimum was known get their RPD now.
    Stmt r(db_, "UPDATE runs SET rpd = 100.0 * (cmax - ?) / ? WHERE instance = ? AND cmax IS NOT NULL");
    // The optimum is bound twice because the formula uses it twice. Runs without a cmax are left
    // out and keep their NULL.
    r.bind(1, double{o.cmax}).bind(2, double{o.cmax}).bind(3, instanceId).run();
    // The catalogue holds the optima, and putRuns computes the RPD from it, so an old copy would
    // leave the next runs without one.
    catalogueLoaded_ = false;
}

// Stores the batch whole or not at all. A run already stored is left as it is, except where the
// record says that it replaces it; then the old row and its points go first. The instance and the
// configuration of each run have to be in the store already.
void Store::putRuns(const std::vector<RunRecord>& batch)
{
    requireWriter(*this);
    if (batch.empty()) return;
    loadCatalogue();
    Transaction t(db_);
    // The numbers bound below are the positions in this list, one higher than the column numbers
    // that readRun uses: rpd is 21 here and 20 there.
    Stmt r(db_, "INSERT OR IGNORE INTO runs (instance, config, replicate, seed, los, lpokolen, prodzicielska, pmx1, "
                "pmx2, pmutacji, heuristic_cmax, ga_cmax, hybrid_cmax, heuristic_order, ga_order, hybrid_order, time_s, "
                "solver, status, cmax, rpd, claimed_cmax, exit_code, cpu_s, stderr_tail, \"order\", message) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Stmt tr(db_, "INSERT OR IGNORE INTO traces (instance, config, replicate, generation, best, mean, worst) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)");
    Stmt st(db_, "INSERT OR IGNORE INTO solver_traces (instance, config, replicate, point, seconds, cmax) "
                 "VALUES (?, ?, ?, ?, ?, ?)");
    // A Stmt can be neither copied nor moved, so the vector holds pointers to them.
    std::vector<std::unique_ptr<Stmt>> drop;
    for (const char* table : {"runs", "traces", "solver_traces"})
        drop.push_back(std::make_unique<Stmt>(
            db_, (std::string("DELETE FROM ") + table + " WHERE instance = ? AND config = ? AND replicate = ?").c_str()));
    for (const auto& rec : batch) {
        // Points are deleted along with the run: otherwise the inserts below, which ignore
        // existing keys, would leave old points mixed in with the new run's.
        if (rec.replaces)
            for (auto& d : drop) d->bind(1, rec.instance).bind(2, rec.config).bind(3, std::int64_t{rec.replicate}).run();
        const auto ia = instanceAt_.find(rec.instance);
        const auto ca = configAt_.find(rec.config);
        // The exception leaves the transaction open, so its destructor undoes the records of this
        // batch that were already inserted or deleted.
        if (ia == instanceAt_.end() || ca == configAt_.end())
            throw Error(shownText(path_) + ": przebieg " + rowOf(rec.instance, rec.config, rec.replicate) +
                        " instancji albo konfiguracji, której baza nie ma");
        const StoredInstance& inst = instances_[ia->second];
        const Configuration& c = configurations_[ca->second];
        const auto& o = rec.outcome;
        const bool ok = o.status == RunStatus::Ok;
        r.bind(1, rec.instance).bind(2, rec.config).bind(3, std::int64_t{rec.replicate}).bind(4, std::int64_t{rec.seed});
        if (c.builtIn()) {
            // The parameters come from the stored configuration, the cut points from the record: a
            // configuration may leave pmx1 empty, and the cut then depends on the instance's n.
            r.bind(5, std::int64_t{c.los}).bind(6, std::int64_t{c.lpokolen}).bind(7, std::int64_t{c.prodzicielska});
            r.bind(8, std::int64_t{rec.pmx1}).bind(9, std::int64_t{rec.pmx2}).bind(10, std::int64_t{c.pmutacji});
            r.bind(11, double{o.heuristicCmax}).bind(12, double{o.gaCmax}).bind(13, double{o.hybridCmax});
            r.bind(14, o.heuristicOrder).bind(15, o.gaOrder).bind(16, o.hybridOrder);
        } else {
            // 5..16 are the twelve columns from los to hybrid_order, which only the built-in
            // algorithm fills.
            for (int k = 5; k <= 16; ++k) r.bindNull(k);
        }
        r.bind(17, o.timeS).bind(18, c.solver).bind(19, std::string(statusName(o.status)));
        // cmax, rpd and the order are stored together: for a run that is ok, and for one that is
        // not but still brought an order. Otherwise they are NULL, so that no 0 passes for a
        // result.
        if (ok || !o.order.empty()) r.bind(20, double{o.cmax});
        else r.bindNull(20);
        // Without a known optimum the RPD stays NULL until putOptimum fills it in.
        if ((ok || !o.order.empty()) && inst.optimum) r.bind(21, rpdOf(o.cmax, inst.optimum->cmax));
        else r.bindNull(21);
        r.bindOptional(22, o.claimedCmax).bindOptional(23, o.exitCode).bind(24, o.cpuS);
        // The end of stderr is kept only to explain a run that went wrong.
        if (c.builtIn() || ok) r.bindNull(25);
        else r.bind(25, o.stderrTail);
        if (ok || !o.order.empty()) r.bind(26, o.order);
        else r.bindNull(26);
        if (o.message.empty()) r.bindNull(27);
        else r.bind(27, o.message);
        r.run();
        for (const auto& p : o.trace)
            tr.bind(1, rec.instance).bind(2, rec.config).bind(3, std::int64_t{rec.replicate})
                .bind(4, std::int64_t{p.generation}).bind(5, double{p.best}).bind(6, p.mean).bind(7, double{p.worst}).run();
        // The position in the trace becomes the point's number, so the points come back in the
        // order in which they were recorded.
        for (std::size_t k = 0; k < o.timeTrace.size(); ++k)
            st.bind(1, rec.instance).bind(2, rec.config).bind(3, std::int64_t{rec.replicate})
                .bind(4, static_cast<std::int64_t>(k)).bind(5, o.timeTrace[k].seconds).bind(6, o.timeTrace[k].cmax).run();
    }
    t.commit();
}

// Removes runs together with their points, all ids in one transaction. An id that is not stored is
// passed over.
void Store::removeRuns(const std::vector<RunId>& ids)
{
    requireWriter(*this);
    if (ids.empty()) return;
    Transaction t(db_);
    // The two trace tables have no foreign key to `runs`, so SQLite would not remove their rows by
    // itself.
    for (const char* table : {"runs", "traces", "solver_traces"}) {
        Stmt d(db_, (std::string("DELETE FROM ") + table + " WHERE instance = ? AND config = ? AND replicate = ?").c_str());
        for (const auto& [i, c, r] : ids) d.bind(1, i).bind(2, c).bind(3, std::int64_t{r}).run();
    }
    t.commit();
}

// ------------------------------------------------------------------ merging

namespace {

// Everything one store holds, read through the checked readers.
struct StoreContent {
    // Kept for the messages of a merge, which name the input a conflict came from after its Store
    // has been closed.
    std::string path;
    StoredExperiment experiment;
    std::vector<StoredInstance> instances;
    std::vector<Configuration> configurations;
    std::vector<SkippedConfiguration> skipped;
    std::vector<RunRow> runs;
    std::vector<Store::TraceOut> traces;
    std::vector<Store::TimeTraceOut> timeTraces;
};

// Copies everything out, so the Store may be closed afterwards. nullopt means a store without an
// experiment, which a merge refuses as an input but accepts as an output.
std::optional<StoreContent> contentOf(const Store& s)
{
    const auto ex = s.experiment();
    if (!ex) return std::nullopt;
    StoreContent c;
    c.path = s.path();
    c.experiment = *ex;
    c.instances = s.instances();
    c.configurations = s.configurations();
    c.skipped = s.skipped();
    c.runs = s.runs();
    c.traces = s.traces();
    c.timeTraces = s.timeTraces();
    return c;
}

// Adds what `in` holds to `out`: its instances and configurations where
// `out` lacks them (and agrees on the rest), its optima, and the runs `out`
// does not have yet. Returns the number of runs added.
std::int64_t absorb(Store& out, const StoreContent& in)
{
    // Rebuilds an Experiment from what was stored, so that bindExperiment applies its usual rules:
    // the same master seed, the same jobs and parameters under the same names. Name, file text and
    // the skipped list end up as those of the store absorbed last.
    Experiment e;
    e.name = in.experiment.name;
    e.masterSeed = in.experiment.masterSeed;
    e.replications = in.experiment.replications;
    e.fileText = in.experiment.fileText;
    for (const auto& i : in.instances) e.instances.push_back({i.id, i.source, i.jobs});
    e.configurations = in.configurations;
    e.skipped = in.skipped;
    out.bindExperiment(e, in.experiment.filePath);
    // Read after bindExperiment, so the instances just added are in the list and can receive their
    // optima.
    const auto mine = out.instances();
    for (const auto& i : in.instances) {
        if (!i.optimum) continue;
        for (const auto& m : mine) {
            if (m.id != i.id) continue;
            // An optimum missing on one side is filled in; two different ones cannot both be
            // right, so the merge stops. The order is compared as well as the value.
            if (!m.optimum) out.putOptimum(i.id, *i.optimum);
            else if (m.optimum->cmax != i.optimum->cmax || m.optimum->order != i.optimum->order)
                throw Error("instancja " + i.id + ": inne optimum niż w pozostałych bazach");
        }
    }
    // Taken before anything is added: a run that `out` already has is skipped together with its
    // points, so of two stores with the same run the one absorbed first wins.
    const auto before = out.storedRuns();
    std::map<RunId, RunRecord> records;
    for (const auto& r : in.runs) {
        const RunId id{r.instance, r.config, r.replicate};
        if (before.count(id)) continue;
        RunRecord rec;
        rec.instance = r.instance;
        rec.config = r.config;
        rec.replicate = r.replicate;
        rec.seed = r.seed;
        rec.pmx1 = r.pmx1;
        rec.pmx2 = r.pmx2;
        rec.outcome = r.outcome;
        records.emplace(id, std::move(rec));
    }
    for (const auto& t : in.traces) {
        // Points of a skipped run find no record and are left out. The readers return points in
        // order, so appending keeps each trace's sequence.
        auto it = records.find({t.instance, t.config, t.replicate});
        if (it != records.end()) it->second.outcome.trace.push_back(t.row);
    }
    for (const auto& t : in.timeTraces) {
        auto it = records.find({t.instance, t.config, t.replicate});
        if (it != records.end()) it->second.outcome.timeTrace.push_back(t.point);
    }
    std::vector<RunRecord> batch;
    batch.reserve(records.size());
    // A map's values come out sorted by key; the records are moved, not copied, because traces can
    // be large.
    for (auto& [id, rec] : records) batch.push_back(std::move(rec));
    out.putRuns(batch);
    return static_cast<std::int64_t>(batch.size());
}

}  // namespace

// Merges the inputs into the output, keeping what the output already holds, and returns for each
// input, in the order given, how many runs it added. Until the rename at the end the output file
// keeps its runs, so a failure on the way costs none of them.
std::vector<std::int64_t> mergeStores(const std::string& output, const std::vector<std::string>& inputs)
{
    struct stat outStat {};
    const bool outExists = ::stat(output.c_str(), &outStat) == 0;
    for (const auto& in : inputs) {
        struct stat st {};
        // An output that does not exist yet cannot be one of the inputs, so there is nothing to
        // compare.
        if (outExists && ::stat(in.c_str(), &st) == 0 && sameFile(st, outStat))
            throw Error(shownText(in) + ": to ten sam plik co wyjście " + shownText(output) +
                        "; wyjście nie może być zarazem wejściem");
    }
    // The output's writer lock for the whole merge, then every input read
    // and checked before anything is written.
    std::optional<Store> current;
    // Lives to the end of the function, so no other writer can add runs to the old file between
    // reading it and replacing it.
    if (outExists) current.emplace(output, Store::Mode::Write);
    std::vector<StoreContent> read;
    for (const auto& path : inputs) {
        // Each input is closed again at the end of its turn; only its content stays in memory.
        Store s(path, Store::Mode::Read);
        auto c = contentOf(s);
        if (!c) throw Error(shownText(path) + ": baza nie zawiera eksperymentu");
        read.push_back(std::move(*c));
    }
    const auto existing = current ? contentOf(*current) : std::nullopt;

    // The output is built on a copy beside it, which replaces it whole. The
    // copy's name is random and made here, never one someone could have
    // prepared (a link to another file).
    const auto parent = std::filesystem::path(output).parent_path().string();
    // In the output's own directory, because a rename replaces a file in one step only within one
    // file system. For out/lab.db the name is out/.lab.db. followed by 16 hexadecimal digits and
    // .merge.tmp.
    const std::string prefix = (parent.empty() ? std::string(".") : parent) + "/." +
                               std::filesystem::path(output).filename().string() + ".";
    std::string temporary;
    std::random_device random;
    // A name already taken is the only reason for another try; any other error, such as a
    // directory without write permission, ends the merge at once.
    for (int attempt = 0; attempt < 100 && temporary.empty(); ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
        const std::string name = prefix + suffix + ".merge.tmp";
        // O_EXCL succeeds only if the call itself creates the file. It stays empty until the Store
        // below finds an empty database in it and creates the tables.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            temporary = name;
        } else if (errno != EEXIST) {
            throw Error(shownText(output) + ": nie można zapisać: " + std::strerror(errno));
        }
    }
    if (temporary.empty()) throw Error(shownText(output) + ": nie można utworzyć pliku tymczasowego");
    std::vector<std::int64_t> added;
    // An interrupted write can leave SQLite's journal beside the file, so both go. Errors are
    // ignored, since this runs while another error is on its way to the caller.
    auto removeTemporary = [&] {
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        std::filesystem::remove(temporary + "-journal", ec);
    };
    try {
        {
            Store out(temporary, Store::Mode::Write);
            // The output's own content goes in first, so its instances keep their places ahead of
            // new ones and its runs win over equal ones in the inputs. Its count is not part of
            // the result.
            if (existing) absorb(out, *existing);
            for (const auto& in : read) {
                try {
                    added.push_back(absorb(out, in));
                } catch (const Error& e) {
                    // Adds the path of the input that does not fit, since the message from absorb
                    // speaks only of the temporary store.
                    throw Error(shownText(in.path) + ": nie pasuje do " + shownText(output) + ": " + e.what());
                }
            }
        }
        // Whole on the disk before it takes the output's name.
        const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
        // The inner block has ended by now, so SQLite has closed the file and its journal is gone
        // before the file is synced and renamed.
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        // Saved at once, because the close below may overwrite errno.
        const int error = errno;
        if (fd >= 0) ::close(fd);
        if (!synced) throw Error(shownText(output) + ": nie można zapisać: " + std::strerror(error));
        // The new file gets the permission bits of the one it replaces; the mask drops the bits of
        // st_mode that give the file type.
        if (outExists) ::chmod(temporary.c_str(), outStat.st_mode & 07777);
        // Replaces the output in one step: whoever opens the path gets either the old store or the
        // complete new one, and a reader that has the old file open keeps reading it.
        if (::rename(temporary.c_str(), output.c_str()) != 0)
            throw Error(shownText(output) + ": nie można zapisać: " + std::strerror(errno));
    } catch (...) {
        removeTemporary();
        throw;
    }
    return added;
}

// ------------------------------------------------------------------ comparing

std::string storeDifference(const Store& a, const Store& b)
{
    // Both stores are read and checked whole before they are compared: a
    // broken store is refused, not reported as a difference.
    const auto ea = a.experiment(), eb = b.experiment();
    // The instances and configurations come in the order of their ordinals, so the comparisons
    // below go by position: the same content stored in another order counts as a difference.
    const auto ia = a.instances(), ib = b.instances();
    const auto ca = a.configurations(), cb = b.configurations();
    const auto ra = a.runs(), rb = b.runs();
    const auto ta = a.traces(), tb = b.traces();
    const auto sa = a.timeTraces(), sb = b.timeTraces();
    // Two stores without an experiment are equal; with only one of them empty the comparison ends
    // here, before ea and eb are used.
    if (!ea || !eb) return !ea && !eb ? std::string() : "tylko jedna baza zawiera eksperyment";
    if (ea->masterSeed != eb->masterSeed)
        return "ziarno główne: " + std::to_string(ea->masterSeed) + " i " + std::to_string(eb->masterSeed);
    if (ea->replications != eb->replications)
        return "liczba powtórzeń: " + std::to_string(ea->replications) + " i " + std::to_string(eb->replications);
    // A different seed or number of replications has already been reported by name above, so this
    // catches the remaining differences.
    if (ea->fingerprint != eb->fingerprint) return "inne eksperymenty: " + ea->fingerprint + " i " + eb->fingerprint;
    if (ia.size() != ib.size()) return "liczba instancji: " + std::to_string(ia.size()) + " i " + std::to_string(ib.size());
    for (std::size_t i = 0; i < ia.size(); ++i) {
        const auto &x = ia[i], &y = ib[i];
        if (x.id != y.id) return "instancja nr " + std::to_string(i + 1) + ": " + x.id + " i " + y.id;
        if (x.source != y.source) return "instancja " + x.id + ": inne źródło";
        if (!x.jobs.sameJobs(y.jobs)) return "instancja " + x.id + ": inne zadania";
        // Equal when both lack an optimum, or when both have the same value with the same order.
        const bool same = x.optimum.has_value() == y.optimum.has_value() &&
                          (!x.optimum || (x.optimum->cmax == y.optimum->cmax && x.optimum->order == y.optimum->order));
        if (!same) return "instancja " + x.id + ": inne optimum";
    }
    if (ca.size() != cb.size())
        return "liczba konfiguracji: " + std::to_string(ca.size()) + " i " + std::to_string(cb.size());
    for (std::size_t i = 0; i < ca.size(); ++i) {
        if (ca[i].id != cb[i].id) return "konfiguracja nr " + std::to_string(i + 1) + ": " + ca[i].id + " i " + cb[i].id;
        if (!ca[i].sameParameters(cb[i])) return "konfiguracja " + ca[i].id + ": " + configurationChange(ca[i], cb[i]);
    }
    auto key = [](const RunRow& r) { return r.instance + " " + r.config + " " + std::to_string(r.replicate); };
    // Runs up to the longer list. Instances and configurations agree by now, so both lists are
    // sorted alike and the first position where they part shows the run that differs.
    for (std::size_t i = 0; i < ra.size() || i < rb.size(); ++i) {
        if (i >= ra.size()) return "przebieg " + key(rb[i]) + " tylko w " + shownText(b.path());
        if (i >= rb.size()) return "przebieg " + key(ra[i]) + " tylko w " + shownText(a.path());
        const RunRow &x = ra[i], &y = rb[i];
        if (key(x) != key(y))
            return "przebieg " + key(x) + " w " + shownText(a.path()) + ", " + key(y) + " w " + shownText(b.path());
        const RunOutcome &p = x.outcome, &q = y.outcome;
        // Names the first group of fields that differs. The wall and CPU times are left out, since
        // they change from run to run even when the results are the same.
        const char* what = nullptr;
        if (x.seed != y.seed) what = "ziarno";
        else if (x.solver != y.solver) what = "rozwiązywacz";
        else if (x.los != y.los || x.lpokolen != y.lpokolen || x.prodzicielska != y.prodzicielska ||
                 x.pmx1 != y.pmx1 || x.pmx2 != y.pmx2 || x.pmutacji != y.pmutacji)
            what = "parametry";
        else if (p.status != q.status) what = "status";
        else if (p.cmax != q.cmax || p.order != q.order) what = "cmax albo kolejność";
        else if (p.heuristicCmax != q.heuristicCmax || p.heuristicOrder != q.heuristicOrder) what = "wynik heurystyki";
        else if (p.gaCmax != q.gaCmax || p.gaOrder != q.gaOrder) what = "wynik algorytmu genetycznego";
        else if (p.hybridCmax != q.hybridCmax || p.hybridOrder != q.hybridOrder) what = "wynik hybrydy";
        else if (p.claimedCmax != q.claimedCmax) what = "deklarowane cmax";
        else if (p.exitCode != q.exitCode) what = "kod wyjścia";
        else if (p.stderrTail != q.stderrTail) what = "koniec stderr";
        else if (p.message != q.message) what = "komunikat";
        if (what) return "przebieg " + key(x) + ": inne wyniki (" + what + ")";
    }
    if (ta.size() != tb.size()) return "inna liczba punktów zbieżności";
    // The counts are equal, so one index serves both lists; key and values are compared exactly,
    // without a tolerance.
    for (std::size_t i = 0; i < ta.size(); ++i) {
        const auto &x = ta[i], &y = tb[i];
        if (x.instance != y.instance || x.config != y.config || x.replicate != y.replicate ||
            x.row.generation != y.row.generation || x.row.best != y.row.best || x.row.mean != y.row.mean ||
            x.row.worst != y.row.worst)
            return "zbieżność przebiegu " + x.instance + " " + x.config + " " + std::to_string(x.replicate) + ": inna";
    }
    // An external solver's trace is by time, which differs between runs
    // like every time; its values are compared.
    if (sa.size() != sb.size()) return "inna liczba punktów przebiegów rozwiązywaczy";
    for (std::size_t i = 0; i < sa.size(); ++i) {
        const auto &x = sa[i], &y = sb[i];
        if (x.instance != y.instance || x.config != y.config || x.replicate != y.replicate || x.point.cmax != y.point.cmax)
            return "przebieg rozwiązywacza " + x.instance + " " + x.config + " " + std::to_string(x.replicate) +
                   ": inne punkty";
    }
    // Empty text means no difference; every other return above is a message for the user.
    return {};
}

}  // namespace learnsched::lab
