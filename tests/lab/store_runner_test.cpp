/*
 * Runs small experiments into SQLite stores and checks that what is stored depends on the design
 * alone, not on job count, sharding, merging, a failure, a kill or later growth. Most tests parse
 * a TOML design, fill one store in the disturbed way and another in one go, then compare the two
 * as text. Stores used for writing mostly live in inner blocks, so that each is closed before its
 * path is opened again. Counting the calls of the fake solver shows that a resumed experiment runs
 * just what its store lacks.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <thread>

#include "fake_run.h"
#include "lab/runner.h"
#include "lab/solver_run.h"
#include "lab/store.h"
#include "temp_dir.h"

using namespace learnsched;
using namespace learnsched::lab;
using learnsched::lab::testing::FakeRun;
using learnsched::lab::testing::fakeOptimum;
using learnsched::lab::testing::TempDir;

namespace {

// Six instances (4 + 2), six configurations (3 x 1 x 1 x 2) and five replications make 180 runs.
// The tests derive other designs by searching this text for exact fragments such as "seed = 99";
// if one is reworded, find returns npos and replace throws.
const char* const kDesign = R"([experiment]
name = "fake"
seed = 99
replications = 5

[[instances]]
count = 4
n = 8
preset = 2
seed = 3

[[instances]]
count = 2
n = 6
seed = 4

[parameters]
los = [100, 300, 1000]
prodzicielska = [20]
lpokolen = [4]
pmutacji = [10, 500]
)";

RunnerOptions quiet(int jobs, Shard shard = {})
{
    RunnerOptions o;
    o.jobs = jobs;
    o.shard = shard;
    o.progress = false;
    // Small batches make a store of 180 runs take many writes: 25 full batches and a last one of
    // 5.
    o.batchRuns = 7;
    return o;
}

// Everything a store holds but the times.
std::string contentOf(const std::string& path)
{
    // The store must already hold an experiment, because its fingerprint is read without a check.
    // Comparing the resulting texts works only if the store returns its rows in an order that does
    // not depend on how they were written.
    Store s(path, Store::Mode::Read);
    std::string out = s.experiment()->fingerprint + "\n";
    for (const auto& i : s.instances())
        out += i.id + " " + (i.optimum ? std::to_string(i.optimum->cmax) + i.optimum->order : "-") + "\n";
    for (const auto& r : s.runs())
        out += r.instance + " " + r.config + " " + std::to_string(r.replicate) + " " + std::to_string(r.seed) + " " +
               std::to_string(r.outcome.gaCmax) + " " + std::to_string(r.outcome.hybridCmax) + " " + std::to_string(r.outcome.heuristicCmax) +
               " " + std::to_string(r.pmx1) + "\n";
    for (const auto& t : s.traces())
        out += t.instance + t.config + std::to_string(t.replicate) + ":" + std::to_string(t.row.generation) + "=" +
               std::to_string(t.row.best) + "\n";
    return out;
}

}  // namespace

// ctest-labels: threads
TEST(Runner, ResultsIndependentOfJobsAndShardsAndMergeJoinsThem)
{
    TempDir dir;
    const Experiment ex = parseExperiment(kDesign, "fake.toml", ".");
    ASSERT_EQ(ex.runCount(), 6 * 6 * 5);
    // Atomic because runs executed by several jobs may increment it at the same time.
    std::atomic<long> calls{0};
    {
        Store one(dir / "one.sqlite", Store::Mode::Write);
        const auto s = runExperiment(ex, "fake.toml", one, FakeRun{&calls}, fakeOptimum, quiet(1));
        EXPECT_EQ(s.completed, 180);
        EXPECT_EQ(calls, 180);
    }
    {
        Store many(dir / "many.sqlite", Store::Mode::Write);
        runExperiment(ex, "fake.toml", many, FakeRun{}, fakeOptimum, quiet(4));
    }
    const std::string reference = contentOf(dir / "one.sqlite");
    // Four jobs can finish runs in another order than one job, yet the stored content must be the
    // same.
    EXPECT_EQ(contentOf(dir / "many.sqlite"), reference);

    std::int64_t inShards = 0;
    for (int i = 0; i < 3; ++i) {
        Store part(dir / ("shard-" + std::to_string(i) + ".sqlite"), Store::Mode::Write);
        // The shard index counts from 0, so {0, 3}, {1, 3} and {2, 3} together cover each run
        // once.
        inShards += runExperiment(ex, "fake.toml", part, FakeRun{}, fakeOptimum, quiet(2, {i, 3})).completed;
    }
    EXPECT_EQ(inShards, 180);
    // The merge returns, for each source in order, how many runs it added; 180 runs split evenly
    // into 60 per shard.
    EXPECT_EQ(mergeStores(dir / "merged.sqlite", {dir / "shard-0.sqlite", dir / "shard-1.sqlite", dir / "shard-2.sqlite"}),
              (std::vector<std::int64_t>{60, 60, 60}));
    EXPECT_EQ(mergeStores(dir / "merged.sqlite", {dir / "shard-1.sqlite"}), std::vector<std::int64_t>{0});  // idempotent
    EXPECT_EQ(contentOf(dir / "merged.sqlite"), reference);

    // A finished store skips every run; a store of another design is refused,
    // by the runner and by the merge.
    calls = 0;
    {
        Store one(dir / "one.sqlite", Store::Mode::Write);
        const auto s = runExperiment(ex, "fake.toml", one, FakeRun{&calls}, fakeOptimum, quiet(2));
        EXPECT_EQ(s.skipped, 180);
        EXPECT_EQ(calls, 0);
    }
    std::string changed = kDesign;
    // The first match is the experiment's own seed; the instance seeds stay as they are.
    changed.replace(changed.find("seed = 99"), 9, "seed = 98");
    const Experiment other = parseExperiment(changed, "changed.toml", ".");
    {
        Store one(dir / "one.sqlite", Store::Mode::Write);
        // Caught by hand because the message matters too: it has to name the main seed already in
        // the store, 99.
        try {
            runExperiment(other, "changed.toml", one, FakeRun{}, fakeOptimum, quiet(1));
            ADD_FAILURE() << "a store of another experiment was accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("ziarnie głównym 99"), std::string::npos) << e.what();
        }
        Store o(dir / "other.sqlite", Store::Mode::Write);
        // One shard of 50 holds just a few of the 180 runs, enough to give the merge below a store
        // of another design.
        runExperiment(other, "changed.toml", o, FakeRun{}, fakeOptimum, quiet(2, {0, 50}));
    }
    EXPECT_THROW(mergeStores(dir / "merged.sqlite", {dir / "other.sqlite"}), Error);
    EXPECT_THROW(mergeStores(dir / "merged.sqlite", {dir / "missing.sqlite"}), Error);
    // Neither refused merge may have changed the target.
    EXPECT_EQ(contentOf(dir / "merged.sqlite"), reference);
    // SQLite creates a missing file by default when it opens one for writing, so the merge must
    // not leave an empty database under the name of a source that does not exist.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.sqlite"));
}

// ctest-labels: threads
TEST(Runner, RunsSharingTheirInstancesTablesStoreWhatRunsOnTablesOfTheirOwnStore)
{
    TempDir dir;
    const char* const design = R"([experiment]
name = "tables"
seed = 5
replications = 3

[[instances]]
count = 3
n = 20
preset = 1
seed = 7

[[instances]]
count = 2
n = 9
preset = 2
seed = 8

[parameters]
los = [200, 600]
prodzicielska = [20, 40]
lpokolen = [3]
pmutacji = [100]
)";
    // Five instances, four configurations (2 x 2) and three replications give the 60 runs expected
    // below.
    const Experiment ex = parseExperiment(design, "tables.toml", ".");
    {
        Store own(dir / "own.sqlite", Store::Mode::Write);
        EXPECT_EQ(runExperiment(ex, "tables.toml", own, labRun, solverOptimum, quiet(1)).completed, 60);
    }
    {
        // Tables are found by the identity of the Instance object, not by its contents, as the
        // copy below shows. The instances inside ex must therefore stay where they are while the
        // tables are in use.
        const InstanceTables tables(ex.instances);
        Store shared(dir / "shared.sqlite", Store::Mode::Write);
        EXPECT_EQ(runExperiment(ex, "tables.toml", shared, labRunsOn(tables), solverOptimum, quiet(3)).completed, 60);
        // One table per instance, the same for every run on it; none for
        // jobs that are not the experiment's own object.
        const CostTable* first = tables.tableFor(ex.instances[1].jobs);
        EXPECT_NE(first, nullptr);
        EXPECT_EQ(tables.tableFor(ex.instances[1].jobs), first);
        // Indices 0 to 2 are the instances with 20 jobs, 3 and 4 those with 9, so these two come
        // from different groups.
        EXPECT_NE(tables.tableFor(ex.instances[4].jobs), first);
        const Instance copy = ex.instances[1].jobs;
        EXPECT_EQ(tables.tableFor(copy), nullptr);
    }
    const Store own(dir / "own.sqlite", Store::Mode::Read), shared(dir / "shared.sqlite", Store::Mode::Read);
    // An empty text means that the stores do not differ.
    EXPECT_EQ(storeDifference(own, shared), "");
}

// ctest-labels: threads
TEST(Runner, AFailingRunKeepsTheFinishedBatchesAndTheNextRunResumes)
{
    TempDir dir;
    const Experiment ex = parseExperiment(kDesign, "fake.toml", ".");
    std::atomic<long> calls{0};
    auto failing = [&](const Instance& j, const Configuration& c, std::uint32_t seed, const StopToken&) {
        // The increment returns the new count, so exactly one call sees 50 and throws; the 49
        // calls before it succeed.
        if (++calls == 50) throw Error("Floating point overflow");
        return FakeRun{}(j, c, seed);
    };
    std::int64_t stored = 0;
    {
        Store s(dir / "r.sqlite", Store::Mode::Write);
        try {
            runExperiment(ex, "fake.toml", s, failing, fakeOptimum, quiet(1));
            ADD_FAILURE() << "the failing run was not reported";
        } catch (const Error& e) {
            // With one job the runs go in their canonical order: the 50th failed.
            EXPECT_EQ(std::string(e.what()), "przebieg " + ex.runKeyText(ex.keyOf(49)) + " (seed " +
                                                 std::to_string(ex.seedOf(ex.keyOf(49))) +
                                                 "): Floating point overflow");
        }
        stored = static_cast<std::int64_t>(s.runs().size());
    }
    // 49 is also seven full batches of 7, so no partly filled batch is pending when the failure
    // comes.
    EXPECT_EQ(stored, 49);  // with one job, the 49 before the failure
    calls = 0;
    {
        Store s(dir / "r.sqlite", Store::Mode::Write);
        // The resumed experiment uses three jobs where the first used one; the stored runs are
        // still recognised and just the other 131 are executed.
        const auto sum = runExperiment(ex, "fake.toml", s, FakeRun{&calls}, fakeOptimum, quiet(3));
        EXPECT_EQ(sum.skipped, 49);
        EXPECT_EQ(calls, 180 - 49);
    }
    Store full(dir / "full.sqlite", Store::Mode::Write);
    runExperiment(ex, "fake.toml", full, FakeRun{}, fakeOptimum, quiet(2));
    EXPECT_EQ(contentOf(dir / "r.sqlite"), contentOf(dir / "full.sqlite"));
}

// A process killed with SIGKILL in the middle of its runs leaves a sound
// store holding whole batches only, and the next run completes it.
// ctest-labels: threads
TEST(Runner, KillNineLosesOnlyTheRunsInFlight)
{
    TempDir dir;
    const Experiment ex = parseExperiment(kDesign, "fake.toml", ".");
    const std::string db = dir / "k.sqlite";
    // The fork comes before either process opens the database, because an SQLite connection must
    // not be carried across a fork.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child has to end in _exit whatever happens. If it returned or let an exception out, it
    // would go on as a second test process and destroy its copy of the TempDir while the parent
    // still uses the directory.
    if (child == 0) {
        try {
            Store s(db, Store::Mode::Write);
            RunnerOptions o = quiet(2);
            // Batches of 3 commit often, so the parent soon sees 20 stored runs while many are
            // still to come.
            o.batchRuns = 3;
            // No counter is passed, since an increment in the child's memory would never reach the
            // parent.
            runExperiment(ex, "fake.toml", s, FakeRun{nullptr, 20000}, fakeOptimum, o);
        } catch (...) {
        }
        ::_exit(0);
    }
    // Wait until some batches are in, then kill.
    std::int64_t seen = 0;
    // The pauses add up to at most 10 seconds (400 x 25 ms), so a child that stores nothing cannot
    // hang the test.
    for (int i = 0; i < 400 && seen < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (!std::filesystem::exists(db)) continue;
        sqlite3* h = nullptr;
        // Opened read-only and without Store, so that polling neither creates the file nor changes
        // what the child is writing.
        if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            // Waits up to two seconds for a lock held by the child instead of failing at once.
            sqlite3_busy_timeout(h, 2000);
            sqlite3_stmt* st = nullptr;
            // Preparing fails while the table does not exist yet; seen then keeps its value and
            // the loop tries again.
            if (sqlite3_prepare_v2(h, "SELECT count(*) FROM runs", -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                seen = sqlite3_column_int64(st, 0);
            // Finalizing a null statement does nothing, so a failed prepare needs no case of its
            // own.
            sqlite3_finalize(st);
        }
        // Called after a failed open as well, because SQLite normally hands back a handle even
        // then and it has to be released.
        sqlite3_close(h);
    }
    ::kill(child, SIGKILL);
    // Waiting reaps the child and makes sure that it is gone, and its file locks with it, before
    // the store is opened again.
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that finished all its runs would have exited normally, and the test would have shown
    // nothing about a kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child finished before it could be killed";
    ASSERT_GE(seen, 20);

    std::int64_t before = 0;
    {
        Store s(db, Store::Mode::Write);  // opening rolls back whatever batch was half written
        sqlite3* h = nullptr;
        // A second connection beside the Store, for queries on the raw tables.
        ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        // SQLite answers with the single row "ok" when it finds no damage.
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
        sqlite3_finalize(st);
        // Every stored run has its whole trace.
        ASSERT_EQ(sqlite3_prepare_v2(h,
                                     "SELECT count(*) FROM runs r WHERE (SELECT count(*) FROM traces t WHERE "
                                     "t.instance = r.instance AND t.config = r.config AND t.replicate = r.replicate) "
                                     "!= r.lpokolen + 1",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        // Counts the runs whose number of trace rows is not lpokolen + 1, which is 5 in this
        // design. Zero means that no run was stored with part of its trace.
        EXPECT_EQ(sqlite3_column_int64(st, 0), 0);
        sqlite3_finalize(st);
        sqlite3_close(h);
        before = static_cast<std::int64_t>(s.runs().size());
        // More batches may have been committed between the last poll and the kill, so the count
        // can exceed seen but must not fall below it.
        EXPECT_GE(before, seen);
        // Some runs must be left, or the resumption below would have nothing to do.
        EXPECT_LT(before, 180);
    }
    std::atomic<long> calls{0};
    {
        Store s(db, Store::Mode::Write);
        const auto sum = runExperiment(ex, "fake.toml", s, FakeRun{&calls}, fakeOptimum, quiet(2));
        EXPECT_EQ(sum.skipped, before);
        // Runs lost with the kill are executed again, and no committed run is.
        EXPECT_EQ(calls, 180 - before);
    }
    Store full(dir / "full.sqlite", Store::Mode::Write);
    runExperiment(ex, "fake.toml", full, FakeRun{}, fakeOptimum, quiet(2));
    EXPECT_EQ(contentOf(db), contentOf(dir / "full.sqlite"));
}

// An experiment grows on the same store: added replications, configurations
// and instances run just the new runs, and the store then equals one run of
// the grown experiment from scratch; a changed instance or configuration is
// refused, naming it.
// ctest-labels: threads
TEST(Runner, AGrownExperimentRunsOnlyTheNewRuns)
{
    TempDir dir;
    const Experiment ex = parseExperiment(kDesign, "fake.toml", ".");
    {
        Store s(dir / "grow.sqlite", Store::Mode::Write);
        runExperiment(ex, "fake.toml", s, FakeRun{}, fakeOptimum, quiet(2));
    }
    std::string grown = kDesign;
    grown.replace(grown.find("replications = 5"), 16, "replications = 6");
    // The new value goes at the end of los. Since pmutacji varies fastest in the numbering, the
    // existing configurations keep their ids and the two new ones follow them.
    grown.replace(grown.find("los = [100, 300, 1000]"), 22, "los = [100, 300, 1000, 3000]");
    // A [[instances]] header opens a new entry wherever it stands in TOML, so it can simply be
    // appended.
    grown += "[[instances]]\ncount = 1\nn = 7\npreset = 1\nseed = 5\n";
    const Experiment more = parseExperiment(grown, "grown.toml", ".");
    // Seven instances, eight configurations (4 x 2) and six replications make 336 runs, 156 of
    // them new.
    ASSERT_EQ(more.runCount(), 7 * 8 * 6);
    std::atomic<long> calls{0};
    {
        Store s(dir / "grow.sqlite", Store::Mode::Write);
        const auto sum = runExperiment(more, "grown.toml", s, FakeRun{&calls}, fakeOptimum, quiet(2));
        EXPECT_EQ(sum.skipped, 180);
        EXPECT_EQ(calls, 7 * 8 * 6 - 180);
    }
    {
        Store fresh(dir / "fresh.sqlite", Store::Mode::Write);
        runExperiment(more, "grown.toml", fresh, FakeRun{}, fakeOptimum, quiet(2));
    }
    // Comparing inside EXPECT_TRUE keeps a failure from printing both stores in full.
    EXPECT_TRUE(contentOf(dir / "grow.sqlite") == contentOf(dir / "fresh.sqlite"));

    // Each change replaces the fragment from, which must occur in the grown design, and expects
    // the refusal to contain the text named.
    struct Change {
        std::string from, to, named;
    };
    // Configuration c2 is the first with the second pmutacji value, so it is the first whose
    // parameters differ once 500 becomes 400.
    const Change changes[] = {
        {"seed = 99", "seed = 98", "ziarnie głównym 99"},
        {"pmutacji = [10, 500]", "pmutacji = [10, 400]", "konfiguracja c2 w bazie ma inne parametry"},
        // The same id, other jobs: the drawn instances' ids name aMax, not bMax.
        {"count = 2\nn = 6\nseed = 4", "count = 2\nn = 6\nseed = 4\nbMax = 0.2", "instancja s4-n6-a1000-01 w bazie ma inne zadania"},
    };
    for (const auto& c : changes) {
        // Starts again from the grown design each time, so that each refusal is caused by one
        // change alone.
        std::string changed = grown;
        changed.replace(changed.find(c.from), c.from.size(), c.to);
        const Experiment other = parseExperiment(changed, "changed.toml", ".");
        Store s(dir / "grow.sqlite", Store::Mode::Write);
        try {
            runExperiment(other, "changed.toml", s, FakeRun{}, fakeOptimum, quiet(1));
            ADD_FAILURE() << c.to << ": accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
    // A refusal writes nothing.
    EXPECT_TRUE(contentOf(dir / "grow.sqlite") == contentOf(dir / "fresh.sqlite"));
}

TEST(Runner, ShardTextIsChecked)
{
    // The text is index/count with the index counted from 0, so 2/3 is the last of three shards.
    EXPECT_EQ(parseShard("2/3").index, 2);
    EXPECT_EQ(parseShard("0/1").count, 1);
    // Covers an index equal to the count, a negative index, a zero count, a missing part, trailing
    // characters, non-numbers and empty text.
    for (const char* bad : {"3/3", "-1/3", "1/0", "1", "1/3x", "a/b", ""}) EXPECT_THROW(parseShard(bad), Error) << bad;
}
