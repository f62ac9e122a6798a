#include "lab/store.h"

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <stdexcept>

#include "model/errors.h"

namespace learnsched::lab {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS experiment (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  name TEXT NOT NULL,
  fingerprint TEXT NOT NULL,
  master_seed INTEGER NOT NULL,
  replications INTEGER NOT NULL,
  file_path TEXT NOT NULL,
  file_text TEXT NOT NULL,
  created TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
CREATE TABLE IF NOT EXISTS instances (
  ordinal INTEGER NOT NULL UNIQUE,
  id TEXT PRIMARY KEY,
  source TEXT NOT NULL,
  n INTEGER NOT NULL,
  optimum REAL,
  optimum_order TEXT
);
CREATE TABLE IF NOT EXISTS jobs (
  instance TEXT NOT NULL REFERENCES instances(id),
  job INTEGER NOT NULL,
  a REAL NOT NULL, b REAL NOT NULL, e INTEGER NOT NULL, L REAL NOT NULL,
  PRIMARY KEY (instance, job)
);
CREATE TABLE IF NOT EXISTS configurations (
  ordinal INTEGER NOT NULL UNIQUE,
  id TEXT PRIMARY KEY,
  los INTEGER NOT NULL, lpokolen INTEGER NOT NULL, prodzicielska INTEGER NOT NULL,
  pmx1 INTEGER,            -- NULL: the window's cut points for the instance's n
  pmutacji INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS runs (
  instance TEXT NOT NULL REFERENCES instances(id),
  config TEXT NOT NULL REFERENCES configurations(id),
  replicate INTEGER NOT NULL,
  seed INTEGER NOT NULL,
  los INTEGER NOT NULL, lpokolen INTEGER NOT NULL, prodzicielska INTEGER NOT NULL,
  pmx1 INTEGER NOT NULL, pmx2 INTEGER NOT NULL, pmutacji INTEGER NOT NULL,
  heuristic_cmax REAL NOT NULL, ga_cmax REAL NOT NULL, hybrid_cmax REAL NOT NULL,
  heuristic_order TEXT NOT NULL, ga_order TEXT NOT NULL, hybrid_order TEXT NOT NULL,
  time_s REAL NOT NULL,
  PRIMARY KEY (instance, config, replicate)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS traces (
  instance TEXT NOT NULL, config TEXT NOT NULL, replicate INTEGER NOT NULL,
  generation INTEGER NOT NULL,
  best REAL NOT NULL, mean REAL NOT NULL, worst REAL NOT NULL,
  PRIMARY KEY (instance, config, replicate, generation)
) WITHOUT ROWID;
)sql";

class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) : db_(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK)
            throw Error(std::string("SQLite: ") + sqlite3_errmsg(db));
    }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt& bind(int i, std::int64_t v) { return check(sqlite3_bind_int64(s_, i, v)); }
    Stmt& bind(int i, double v) { return check(sqlite3_bind_double(s_, i, v)); }
    Stmt& bind(int i, const std::string& v)
    {
        return check(sqlite3_bind_text(s_, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    }
    Stmt& bindNull(int i) { return check(sqlite3_bind_null(s_, i)); }
    bool step()
    {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw Error(std::string("SQLite: ") + sqlite3_errmsg(db_));
    }
    void run()
    {
        step();
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    std::int64_t i64(int c) const { return sqlite3_column_int64(s_, c); }
    double dbl(int c) const { return sqlite3_column_double(s_, c); }
    bool isNull(int c) const { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
    std::string text(int c) const
    {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
        return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(s_, c))) : std::string();
    }

private:
    Stmt& check(int rc)
    {
        if (rc != SQLITE_OK) throw Error(std::string("SQLite: ") + sqlite3_errmsg(db_));
        return *this;
    }
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

// Rolls back unless committed, so an error in the middle of a batch leaves
// the store as it was before the batch.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db) { exec("BEGIN IMMEDIATE"); }
    ~Transaction()
    {
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        exec("COMMIT");
        done_ = true;
    }

private:
    void exec(const char* sql)
    {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string m = err ? err : "?";
            sqlite3_free(err);
            throw Error("SQLite: " + m);
        }
    }
    sqlite3* db_;
    bool done_ = false;
};

}  // namespace

Store::Store(const std::string& path) : path_(path)
{
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string m = db_ ? sqlite3_errmsg(db_) : "?";
        sqlite3_close(db_);
        throw Error(path + ": nie można otworzyć bazy wyników: " + m);
    }
    sqlite3_busy_timeout(db_, 60000);
    try {
        // The rollback journal with full syncs: a batch is on disk when its
        // commit returns, a kill at any other moment rolls the open batch
        // back at the next open, and, unlike the write-ahead log, it needs
        // no shared memory, so stores on a cluster's network disk work too.
        exec("PRAGMA journal_mode=DELETE");
        exec("PRAGMA synchronous=FULL");
        exec("PRAGMA foreign_keys=ON");
        exec(kSchema);
    } catch (const Error& e) {
        sqlite3_close(db_);
        throw Error(path + ": " + e.what());
    }
}

Store::~Store() { sqlite3_close(db_); }

void Store::exec(const char* sql) const
{
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw Error("SQLite: " + m);
    }
}

std::optional<StoredExperiment> Store::experiment() const
{
    Stmt s(db_, "SELECT name, fingerprint, master_seed, replications, file_text FROM experiment WHERE id = 1");
    if (!s.step()) return std::nullopt;
    StoredExperiment e;
    e.name = s.text(0);
    e.fingerprint = s.text(1);
    e.masterSeed = static_cast<std::uint64_t>(s.i64(2));
    e.replications = static_cast<std::int32_t>(s.i64(3));
    e.fileText = s.text(4);
    return e;
}

void Store::bindExperiment(const Experiment& ex, const std::string& experimentPath)
{
    const std::string fp = ex.fingerprint();
    if (auto have = experiment()) {
        if (have->fingerprint != fp)
            throw Error(path_ + ": baza zawiera wyniki innego eksperymentu (\"" + have->name + "\", " +
                        have->fingerprint + ") niż " + experimentPath + " (\"" + ex.name + "\", " + fp +
                        "); podaj inny plik --db albo poprzedni plik eksperymentu");
        return;
    }
    Transaction t(db_);
    Stmt e(db_, "INSERT INTO experiment (id, name, fingerprint, master_seed, replications, file_path, file_text) "
                "VALUES (1, ?, ?, ?, ?, ?, ?)");
    e.bind(1, ex.name).bind(2, fp).bind(3, static_cast<std::int64_t>(ex.masterSeed));
    e.bind(4, static_cast<std::int64_t>(ex.replications)).bind(5, experimentPath).bind(6, ex.fileText).run();
    Stmt i(db_, "INSERT INTO instances (ordinal, id, source, n) VALUES (?, ?, ?, ?)");
    Stmt j(db_, "INSERT INTO jobs (instance, job, a, b, e, L) VALUES (?, ?, ?, ?, ?, ?)");
    for (std::size_t k = 0; k < ex.instances.size(); ++k) {
        const auto& li = ex.instances[k];
        i.bind(1, static_cast<std::int64_t>(k)).bind(2, li.id).bind(3, li.source).bind(4, std::int64_t{li.jobs.n}).run();
        for (int q = 0; q < li.jobs.n; ++q)
            j.bind(1, li.id).bind(2, std::int64_t{q}).bind(3, double{li.jobs.a[q]}).bind(4, double{li.jobs.b[q]})
                .bind(5, std::int64_t{li.jobs.e[q]}).bind(6, double{li.jobs.L[q]}).run();
    }
    Stmt c(db_, "INSERT INTO configurations (ordinal, id, los, lpokolen, prodzicielska, pmx1, pmutacji) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (std::size_t k = 0; k < ex.configurations.size(); ++k) {
        const auto& cf = ex.configurations[k];
        c.bind(1, static_cast<std::int64_t>(k)).bind(2, cf.id).bind(3, std::int64_t{cf.los});
        c.bind(4, std::int64_t{cf.lpokolen}).bind(5, std::int64_t{cf.prodzicielska});
        if (cf.pmx1 >= 0) c.bind(6, std::int64_t{cf.pmx1});
        else c.bindNull(6);
        c.bind(7, std::int64_t{cf.pmutacji}).run();
    }
    t.commit();
}

std::vector<StoredInstance> Store::instances() const
{
    std::vector<StoredInstance> out;
    std::map<std::string, std::size_t> at;
    Stmt s(db_, "SELECT id, source, n, optimum, optimum_order FROM instances ORDER BY ordinal");
    while (s.step()) {
        StoredInstance i;
        i.id = s.text(0);
        i.source = s.text(1);
        i.jobs.n = static_cast<std::int32_t>(s.i64(2));
        if (!s.isNull(3)) i.optimum = Optimum{static_cast<float>(s.dbl(3)), s.text(4)};
        at[i.id] = out.size();
        out.push_back(std::move(i));
    }
    Stmt j(db_, "SELECT instance, job, a, b, e, L FROM jobs");
    while (j.step()) {
        auto& d = out[at.at(j.text(0))].jobs;
        const auto q = static_cast<std::size_t>(j.i64(1));
        d.a[q] = static_cast<float>(j.dbl(2));
        d.b[q] = static_cast<float>(j.dbl(3));
        d.e[q] = static_cast<std::int32_t>(j.i64(4));
        d.L[q] = static_cast<float>(j.dbl(5));
    }
    return out;
}

std::vector<Configuration> Store::configurations() const
{
    std::vector<Configuration> out;
    Stmt s(db_, "SELECT id, los, lpokolen, prodzicielska, pmx1, pmutacji FROM configurations ORDER BY ordinal");
    while (s.step()) {
        Configuration c;
        c.id = s.text(0);
        c.los = static_cast<std::int32_t>(s.i64(1));
        c.lpokolen = static_cast<std::int32_t>(s.i64(2));
        c.prodzicielska = static_cast<std::int32_t>(s.i64(3));
        c.pmx1 = s.isNull(4) ? -1 : static_cast<std::int32_t>(s.i64(4));
        c.pmutacji = static_cast<std::int32_t>(s.i64(5));
        out.push_back(c);
    }
    return out;
}

void Store::putOptimum(const std::string& instanceId, const Optimum& o)
{
    Stmt s(db_, "UPDATE instances SET optimum = ?, optimum_order = ? WHERE id = ?");
    s.bind(1, double{o.cmax}).bind(2, o.order).bind(3, instanceId).run();
}

std::vector<bool> Store::storedRuns(const Experiment& ex) const
{
    std::vector<bool> done(static_cast<std::size_t>(ex.runCount()), false);
    std::map<std::string, std::int32_t> inst, cfg;
    for (std::size_t i = 0; i < ex.instances.size(); ++i) inst[ex.instances[i].id] = static_cast<std::int32_t>(i);
    for (std::size_t i = 0; i < ex.configurations.size(); ++i)
        cfg[ex.configurations[i].id] = static_cast<std::int32_t>(i);
    Stmt s(db_, "SELECT instance, config, replicate FROM runs");
    while (s.step()) {
        RunKey k{inst.at(s.text(0)), cfg.at(s.text(1)), static_cast<std::int32_t>(s.i64(2))};
        if (k.replicate < ex.replications) done[static_cast<std::size_t>(ex.indexOf(k))] = true;
    }
    return done;
}

void Store::putRuns(const Experiment& ex, const std::vector<RunRecord>& batch)
{
    if (batch.empty()) return;
    Transaction t(db_);
    Stmt r(db_, "INSERT OR IGNORE INTO runs (instance, config, replicate, seed, los, lpokolen, prodzicielska, pmx1, "
                "pmx2, pmutacji, heuristic_cmax, ga_cmax, hybrid_cmax, heuristic_order, ga_order, hybrid_order, time_s) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Stmt tr(db_, "INSERT OR IGNORE INTO traces (instance, config, replicate, generation, best, mean, worst) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const auto& rec : batch) {
        const auto& inst = ex.instances[rec.key.instance].id;
        const auto& c = ex.configurations[rec.key.config];
        const auto& o = rec.outcome;
        r.bind(1, inst).bind(2, c.id).bind(3, std::int64_t{rec.key.replicate}).bind(4, std::int64_t{rec.seed});
        r.bind(5, std::int64_t{c.los}).bind(6, std::int64_t{c.lpokolen}).bind(7, std::int64_t{c.prodzicielska});
        r.bind(8, std::int64_t{rec.pmx1}).bind(9, std::int64_t{rec.pmx2}).bind(10, std::int64_t{c.pmutacji});
        r.bind(11, double{o.heuristicCmax}).bind(12, double{o.gaCmax}).bind(13, double{o.hybridCmax});
        r.bind(14, o.heuristicOrder).bind(15, o.gaOrder).bind(16, o.hybridOrder).bind(17, o.timeS).run();
        for (const auto& p : o.trace)
            tr.bind(1, inst).bind(2, c.id).bind(3, std::int64_t{rec.key.replicate}).bind(4, std::int64_t{p.generation})
                .bind(5, double{p.best}).bind(6, p.mean).bind(7, double{p.worst}).run();
    }
    t.commit();
}

std::vector<RunRow> Store::runs() const
{
    std::vector<RunRow> out;
    Stmt s(db_, "SELECT r.instance, r.config, i.n, r.replicate, r.seed, r.los, r.lpokolen, r.prodzicielska, r.pmx1, "
                "r.pmx2, r.pmutacji, r.heuristic_cmax, r.ga_cmax, r.hybrid_cmax, i.optimum, r.time_s "
                "FROM runs r JOIN instances i ON i.id = r.instance JOIN configurations c ON c.id = r.config "
                "ORDER BY i.ordinal, c.ordinal, r.replicate");
    while (s.step()) {
        RunRow r;
        r.instance = s.text(0);
        r.config = s.text(1);
        r.n = static_cast<std::int32_t>(s.i64(2));
        r.replicate = static_cast<std::int32_t>(s.i64(3));
        r.seed = static_cast<std::uint32_t>(s.i64(4));
        r.los = static_cast<std::int32_t>(s.i64(5));
        r.lpokolen = static_cast<std::int32_t>(s.i64(6));
        r.prodzicielska = static_cast<std::int32_t>(s.i64(7));
        r.pmx1 = static_cast<std::int32_t>(s.i64(8));
        r.pmx2 = static_cast<std::int32_t>(s.i64(9));
        r.pmutacji = static_cast<std::int32_t>(s.i64(10));
        r.heuristicCmax = static_cast<float>(s.dbl(11));
        r.gaCmax = static_cast<float>(s.dbl(12));
        r.hybridCmax = static_cast<float>(s.dbl(13));
        r.hasOptimum = !s.isNull(14);
        r.optimum = static_cast<float>(s.dbl(14));
        r.timeS = s.dbl(15);
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<Store::TraceOut> Store::traces() const
{
    std::vector<TraceOut> out;
    Stmt s(db_, "SELECT t.instance, t.config, t.replicate, t.generation, t.best, t.mean, t.worst FROM traces t "
                "JOIN instances i ON i.id = t.instance JOIN configurations c ON c.id = t.config "
                "ORDER BY i.ordinal, c.ordinal, t.replicate, t.generation");
    while (s.step()) {
        TraceOut t;
        t.instance = s.text(0);
        t.config = s.text(1);
        t.replicate = static_cast<std::int32_t>(s.i64(2));
        t.row.generation = static_cast<std::int32_t>(s.i64(3));
        t.row.best = static_cast<float>(s.dbl(4));
        t.row.mean = s.dbl(5);
        t.row.worst = static_cast<float>(s.dbl(6));
        out.push_back(t);
    }
    return out;
}

std::int64_t Store::mergeFrom(const std::string& otherPath)
{
    if (!std::filesystem::is_regular_file(otherPath)) throw Error(otherPath + ": nie ma takiego pliku bazy wyników");
    std::optional<StoredExperiment> theirs;
    {
        Store other(otherPath);
        theirs = other.experiment();
    }
    if (!theirs) throw Error(otherPath + ": baza nie zawiera eksperymentu");
    const auto mine = experiment();
    if (mine && mine->fingerprint != theirs->fingerprint)
        throw Error(otherPath + ": wyniki innego eksperymentu (\"" + theirs->name + "\", " + theirs->fingerprint +
                    ") niż " + path_ + " (\"" + mine->name + "\", " + mine->fingerprint + ")");
    {
        Stmt a(db_, "ATTACH DATABASE ? AS other");
        a.bind(1, otherPath).run();
    }
    std::int64_t added = 0;
    try {
        Transaction t(db_);
        if (!mine) {
            exec("INSERT INTO experiment SELECT * FROM other.experiment;"
                 "INSERT INTO instances SELECT * FROM other.instances;"
                 "INSERT INTO jobs SELECT * FROM other.jobs;"
                 "INSERT INTO configurations SELECT * FROM other.configurations;");
        }
        exec("UPDATE instances SET (optimum, optimum_order) = (SELECT o.optimum, o.optimum_order FROM other.instances o "
             "WHERE o.id = instances.id) WHERE optimum IS NULL");
        const auto before = sqlite3_total_changes64(db_);
        exec("INSERT OR IGNORE INTO runs SELECT * FROM other.runs");
        added = sqlite3_total_changes64(db_) - before;
        exec("INSERT OR IGNORE INTO traces SELECT * FROM other.traces");
        t.commit();
    } catch (...) {
        sqlite3_exec(db_, "DETACH DATABASE other", nullptr, nullptr, nullptr);
        throw;
    }
    exec("DETACH DATABASE other");
    return added;
}

std::string storeDifference(const Store& a, const Store& b)
{
    const auto ea = a.experiment(), eb = b.experiment();
    if (!ea || !eb) return !ea && !eb ? std::string() : "tylko jedna baza zawiera eksperyment";
    if (ea->fingerprint != eb->fingerprint) return "inne eksperymenty: " + ea->fingerprint + " i " + eb->fingerprint;
    const auto ia = a.instances(), ib = b.instances();
    for (std::size_t i = 0; i < ia.size() && i < ib.size(); ++i) {
        const bool same = ia[i].optimum.has_value() == ib[i].optimum.has_value() &&
                          (!ia[i].optimum || (ia[i].optimum->cmax == ib[i].optimum->cmax &&
                                              ia[i].optimum->order == ib[i].optimum->order));
        if (!same) return "instancja " + ia[i].id + ": inne optimum";
    }
    const auto ra = a.runs(), rb = b.runs();
    auto key = [](const RunRow& r) { return r.instance + " " + r.config + " " + std::to_string(r.replicate); };
    for (std::size_t i = 0; i < ra.size() || i < rb.size(); ++i) {
        if (i >= ra.size()) return "przebieg " + key(rb[i]) + " tylko w " + b.path();
        if (i >= rb.size()) return "przebieg " + key(ra[i]) + " tylko w " + a.path();
        const RunRow &x = ra[i], &y = rb[i];
        if (key(x) != key(y)) return "przebieg " + key(x) + " w " + a.path() + ", " + key(y) + " w " + b.path();
        if (x.seed != y.seed || x.heuristicCmax != y.heuristicCmax || x.gaCmax != y.gaCmax ||
            x.hybridCmax != y.hybridCmax || x.pmx1 != y.pmx1 || x.pmx2 != y.pmx2)
            return "przebieg " + key(x) + ": inne wyniki";
    }
    const auto ta = a.traces(), tb = b.traces();
    if (ta.size() != tb.size()) return "inna liczba punktów zbieżności";
    for (std::size_t i = 0; i < ta.size(); ++i) {
        const auto &x = ta[i], &y = tb[i];
        if (x.instance != y.instance || x.config != y.config || x.replicate != y.replicate ||
            x.row.generation != y.row.generation || x.row.best != y.row.best || x.row.mean != y.row.mean ||
            x.row.worst != y.row.worst)
            return "zbieżność przebiegu " + x.instance + " " + x.config + " " + std::to_string(x.replicate) + ": inna";
    }
    return {};
}

}  // namespace learnsched::lab
