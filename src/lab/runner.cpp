/*
 * Brings a store up to date with one shard of an experiment in two phases. The first splits the
 * shard's run indices into stored and missing ones, then computes the optimum of the needed
 * instances that have none. The second lets worker threads claim missing runs from an atomic
 * counter and append records to a pending list, which the calling thread swaps out and writes. The
 * store is touched by the calling thread alone, so the mutex guards just the list, the counters
 * and the first failure. Exceptions from threads are kept and rethrown after every join.
 */
#include "lab/runner.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <set>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "model/errors.h"
#include "model/files.h"
#include "solvers/commands.h"

namespace learnsched::lab {

namespace {

// CPU time of the calling thread alone, so a difference is meaningful just when both readings come
// from the same thread.
double threadCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

Shard parseShard(const std::string& text)
{
    Shard s;
    int used = 0;
    // The %n stores how many characters were consumed and is not counted in the result, hence the
    // 2. Comparing it with the length refuses trailing text: "0/3x" consumes 3 of 4 characters.
    // "3/3" parses but fails the range check.
    if (std::sscanf(text.c_str(), "%d/%d%n", &s.index, &s.count, &used) != 2 || used != static_cast<int>(text.size()) ||
        s.count < 1 || s.index < 0 || s.index >= s.count)
        throw Error("--shard " + text + ": oczekiwano I/N z 0 <= I < N, np. 0/3");
    return s;
}

std::int32_t defaultJobs()
{
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number is unknown; one worker is then used.
    return n ? static_cast<std::int32_t>(n) : 1;
}

// On a terminal the given interval is ignored and the bar is redrawn at most every 0.2 s.
ProgressReporter::ProgressReporter(bool enabled, bool terminal, double every)
    : enabled_(enabled), terminal_(terminal), every_(terminal ? 0.2 : every)
{
}

void ProgressReporter::update(std::int64_t done, std::int64_t total, double t, bool last)
{
    // The last update skips the interval check but not the enabled check. The initial lastShown_
    // of -1e9 lets the first update through.
    if (!enabled_ || (!last && t - lastShown_ < every_)) return;
    lastShown_ = t;
    const double rate = t > 0 ? static_cast<double>(done) / t : 0.0;
    // The time left assumes the average rate so far: 50 of 200 done in 10 s is 5 per second, so
    // 150 runs need 30 s, shown as 0:00:30. With nothing done yet the rate is 0 and the estimate
    // shows as zero.
    const double left = rate > 0 ? static_cast<double>(total - done) / rate : 0.0;
    char eta[32];
    std::snprintf(eta, sizeof eta, "%d:%02d:%02d", static_cast<int>(left / 3600), static_cast<int>(left / 60) % 60,
                  static_cast<int>(left) % 60);
    if (terminal_) {
        const int width = 30;
        // Rounds down: 50 of 200 fills 7 of the 30 places. An empty total shows a full bar and
        // avoids dividing by zero.
        const int filled = total ? static_cast<int>(static_cast<double>(done) * width / static_cast<double>(total)) : width;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(width, '.');
        std::fprintf(stderr, "\r[%s] %lld/%lld  %.1f przebiegów/s  zostało %s ", bar.c_str(),
                     static_cast<long long>(done), static_cast<long long>(total), rate, eta);
        if (last) std::fputc('\n', stderr);
    } else {
        std::fprintf(stderr, "przebiegi: %lld/%lld, %.1f/s, zostało %s\n", static_cast<long long>(done),
                     static_cast<long long>(total), rate, eta);
    }
    std::fflush(stderr);
}

RunnerSummary runExperiment(const Experiment& ex, const std::string& experimentPath, Store& store,
                            const RunFunction& run, const OptimumFunction& optimum, const RunnerOptions& opt)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto since = [&](Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); };
    const std::int32_t jobs = opt.jobs > 0 ? opt.jobs : defaultJobs();
    // Stands in when no token was given, so the code below can hold a reference; it lives until
    // the workers are joined.
    const StopToken never;
    const StopToken& stopToken = opt.stop ? *opt.stop : never;
    auto stopRequested = [&stopToken] { return stopToken.requested(); };

    // The stored runs are read and checked before the experiment is bound,
    // so that a store that is refused is left as it was.
    std::set<RunId> stored, again;
    for (const auto& r : store.runs()) {
        const RunId id{r.instance, r.config, r.replicate};
        // With retryFailed a stored run that is not ok stays out of the stored set, so it is
        // queued below, and its new record is marked as replacing the old one.
        if (opt.retryFailed && !r.ok()) again.insert(id);
        else stored.insert(id);
    }
    store.bindExperiment(ex, experimentPath);
    RunnerSummary sum;
    std::vector<std::int64_t> todo;
    std::vector<bool> instanceNeeded(ex.instances.size(), false);
    for (std::int64_t i = 0; i < ex.runCount(); ++i) {
        if (!opt.shard.contains(i)) continue;
        ++sum.inShard;
        const RunKey k = ex.keyOf(i);
        // Marked before the stored check, so an instance whose runs are all stored still gets an
        // optimum if it lacks one.
        instanceNeeded[static_cast<std::size_t>(k.instance)] = true;
        if (stored.count({ex.instances[static_cast<std::size_t>(k.instance)].id,
                          ex.configurations[static_cast<std::size_t>(k.config)].id, k.replicate}))
            ++sum.skipped;
        else
            todo.push_back(i);
    }

    // The optimum of every instance this shard touches, once, in parallel
    // over the instances.
    {
        std::map<std::string, bool> known;
        for (const auto& i : store.instances()) known[i.id] = i.optimum.has_value();
        std::vector<std::size_t> missing;
        // An id the store does not list is added to the map as false and so counts as missing.
        for (std::size_t i = 0; i < ex.instances.size(); ++i)
            if (instanceNeeded[i] && !known[ex.instances[i].id]) missing.push_back(i);
        std::atomic<std::size_t> next{0};
        std::mutex m;
        std::exception_ptr failure;
        std::vector<std::pair<std::size_t, Optimum>> found;
        auto worker = [&] {
            // The atomic increment hands each index to one worker. Stop is tested first, so no
            // index is claimed after a stop is seen.
            for (std::size_t k; !stopRequested() && (k = next++) < missing.size();) {
                try {
                    Optimum o = optimum(ex.instances[missing[k]].jobs, stopToken);
                    std::lock_guard lock(m);
                    found.emplace_back(missing[k], std::move(o));
                } catch (const CommandCancelled&) {
                    break;
                } catch (...) {
                    std::lock_guard lock(m);
                    if (!failure) failure = std::current_exception();
                    // Moves the counter to the end so that the other workers claim nothing more;
                    // the computations already going on still finish.
                    next = missing.size();
                }
            }
        };
        std::vector<std::thread> pool;
        // Starts at 1 because the calling thread works too: 8 jobs and 3 missing optima give 2
        // extra threads.
        for (std::int32_t t = 1; t < std::min<std::int32_t>(jobs, static_cast<std::int32_t>(missing.size())); ++t)
            pool.emplace_back(worker);
        worker();
        for (auto& t : pool) t.join();
        // Written before the failure or stop is acted on, so the optima already found are not
        // computed again next time. The workers are joined, so no lock is needed.
        for (const auto& [i, o] : found) store.putOptimum(ex.instances[i].id, o);
        if (failure) std::rethrow_exception(failure);
        if (stopRequested()) {
            // No run starts without its optimum.
            sum.seconds = since(start);
            sum.stopped = true;
            return sum;
        }
    }

    ProgressReporter progress(opt.progress, ::isatty(2) != 0);
    std::atomic<std::size_t> next{0};
    // Internal stop, separate from the caller's token: it keeps workers from claiming runs, but
    // runs in flight are not cancelled and their results are still stored.
    std::atomic<bool> stop{false};
    std::mutex m;
    std::condition_variable cv;
    std::vector<RunRecord> pending;
    std::exception_ptr failure;
    std::int32_t running = 0;
    std::int64_t notOk = 0;
    bool failureLimit = false;

    auto worker = [&] {
        for (std::size_t k; !stop && !stopRequested() && (k = next++) < todo.size();) {
            RunRecord rec;
            const RunKey key = ex.keyOf(todo[k]);
            rec.seed = ex.seedOf(key);
            const auto& inst = ex.instances[static_cast<std::size_t>(key.instance)];
            const auto& cfg = ex.configurations[static_cast<std::size_t>(key.config)];
            rec.instance = inst.id;
            rec.config = cfg.id;
            rec.replicate = key.replicate;
            rec.pmx1 = cfg.pmxStartFor(inst.jobs.n);
            rec.pmx2 = rec.pmx1 + 2;
            // The set is not changed once the workers start, so they read it without the lock.
            rec.replaces = again.count({rec.instance, rec.config, rec.replicate}) != 0;
            try {
                const auto t0 = Clock::now();
                const double cpu0 = threadCpuSeconds();
                rec.outcome = run(inst.jobs, cfg, rec.seed, stopToken);
                rec.outcome.timeS = since(t0);
                // An external solver's run counts its own processes' time.
                if (cfg.builtIn()) rec.outcome.cpuS = threadCpuSeconds() - cpu0;
            } catch (const CommandCancelled&) {
                // Asked to stop: the run in flight is dropped, whole.
                break;
            } catch (const std::exception& e) {
                // Named by its key and seed, so that it can be replayed.
                std::lock_guard lock(m);
                if (!failure)
                    failure = std::make_exception_ptr(Error("przebieg " + ex.runKeyText(key) + " (seed " +
                                                            std::to_string(rec.seed) + "): " + e.what()));
                stop = true;
                cv.notify_all();
                break;
            } catch (...) {
                std::lock_guard lock(m);
                if (!failure) failure = std::current_exception();
                stop = true;
                cv.notify_all();
                break;
            }
            std::lock_guard lock(m);
            // The counter moves just when a limit is set. The run that reaches the limit is still
            // queued below and stored.
            if (rec.outcome.status != RunStatus::Ok && opt.maxFailures > 0 && ++notOk >= opt.maxFailures) {
                failureLimit = true;
                stop = true;
            }
            pending.push_back(std::move(rec));
            cv.notify_all();
        }
        // The count drops under the lock, after this worker's last push, so a writer that sees 0
        // knows that no more records will come.
        std::lock_guard lock(m);
        --running;
        cv.notify_all();
    };

    std::vector<std::thread> pool;
    const std::int32_t threads =
        std::min<std::int32_t>(jobs, static_cast<std::int32_t>(std::max<std::size_t>(todo.size(), 1)));
    {
        // Counted before any starts: a worker that ends at once must not
        // stop the others from starting.
        std::lock_guard lock(m);
        running = threads;
    }
    for (std::int32_t t = 0; t < threads; ++t) pool.emplace_back(worker);

    // This thread writes: a batch when it is full or old enough, and the
    // rest when the workers are done.
    auto runStart = Clock::now();
    auto batchStart = Clock::now();
    std::exception_ptr writeFailure;
    {
        std::unique_lock lock(m);
        while (true) {
            // The timeout matters as much as the signal: a notification sent while this thread is
            // writing is lost, and the batch age and progress need checking even when no run ends.
            cv.wait_for(lock, std::chrono::milliseconds(200));
            const bool finished = running == 0;
            const bool full = static_cast<std::int32_t>(pending.size()) >= opt.batchRuns;
            // The age is measured from the end of the previous write, or from the start for the
            // first batch.
            const bool old = !pending.empty() && since(batchStart) >= opt.batchSeconds;
            if (finished || full || old) {
                std::vector<RunRecord> batch;
                // Takes the whole list in one swap, so workers can go on adding records while the
                // store is written without the lock. On the final pass the batch may be empty.
                batch.swap(pending);
                lock.unlock();
                try {
                    store.putRuns(batch);
                    sum.completed += static_cast<std::int64_t>(batch.size());
                    // The first runs that went wrong are named at once; all
                    // are in the store and the report.
                    for (const auto& r : batch) {
                        if (r.outcome.status == RunStatus::Ok) continue;
                        // Every such run is counted, but only the first ten are printed.
                        if (++sum.notOk <= 10 && opt.progress)
                            std::fprintf(stderr, "%sprzebieg %s %s %d: %s: %s\n", ::isatty(2) ? "\r" : "",
                                         r.instance.c_str(), shownText(r.config, 60).c_str(), r.replicate,
                                         statusName(r.outcome.status), shownText(r.outcome.message, 300).c_str());
                    }
                } catch (...) {
                    // Keeps the first write error and lets the loop go on until the workers end,
                    // since the threads must be joined before anything is thrown.
                    if (!writeFailure) writeFailure = std::current_exception();
                    stop = true;
                }
                batchStart = Clock::now();
                lock.lock();
            }
            lock.unlock();
            progress.update(sum.completed, static_cast<std::int64_t>(todo.size()), since(runStart), false);
            lock.lock();
            if (finished && pending.empty()) break;
        }
    }
    for (auto& t : pool) t.join();
    progress.update(sum.completed, static_cast<std::int64_t>(todo.size()), since(runStart), true);
    sum.seconds = since(start);
    // A stop that came too late to cost a run is not reported: with 10 in the shard, 4 skipped and
    // 6 completed, this is false.
    sum.stopped = stopRequested() != 0 && sum.skipped + sum.completed < sum.inShard;
    sum.failureLimit = failureLimit;
    // A write error takes precedence over a failed run; in either case the caller gets the
    // exception and no summary.
    if (writeFailure) std::rethrow_exception(writeFailure);
    if (failure) std::rethrow_exception(failure);
    return sum;
}

}  // namespace learnsched::lab
