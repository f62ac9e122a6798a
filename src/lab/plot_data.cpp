/*
 * Turns a store's instances, runs and traces into the number series that plots draw, and holds the
 * helpers that summarise values and place axis ticks. plotData makes one pass over the runs,
 * building a best-so-far path for an ok run and adding it to two accumulators, one pooled and one
 * for its n. The accumulators then go through builtInProgress or timedProgress, which merge the
 * paths of one configuration into quartiles and a share of runs at the optimum. Mean ranks come
 * from buildReport, so the diagram and the report rank alike. The box, ECDF and tick helpers share
 * no state and work on their arguments alone.
 */
#include "lab/plot_data.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <set>

#include "lab/report.h"
#include "lab/statistics.h"
#include "model/errors.h"

namespace learnsched::lab {

namespace {

// Stands for "no value yet" in a path and "not reached" in reachedAt: it sorts after finite
// values, loses to them in std::min and fails each `<=` test against a finite time.
constexpr double kInf = std::numeric_limits<double>::infinity();
// At most this many points along the time axis of one series: the times
// of a solver's trace can be thousands per run.
constexpr std::size_t kMaxTimePoints = 512;

// The type-7 quantile of sorted values that may hold +infinity (a run with
// no value yet): infinite as soon as it touches one.
double sortedQuantile(const std::vector<double>& v, double q)
{
    if (v.empty()) return NAN;
    // h is the fractional position of the quantile. Four values at q = 0.25 give h = 3 * 0.25 =
    // 0.75, so lo = 0, hi = 1 and the result lies three quarters of the way from v[0] to v[1].
    const double h = (static_cast<double>(v.size()) - 1) * q;
    const auto lo = static_cast<std::size_t>(std::floor(h));
    // Capped at the last index, since q = 1 or a single value would otherwise read past the end.
    const auto hi = std::min(lo + 1, v.size() - 1);
    const double frac = h - static_cast<double>(lo);
    if (std::isinf(v[lo]) || (frac > 0 && std::isinf(v[hi]))) return kInf;
    return v[lo] + frac * (v[hi] - v[lo]);
}

// Takes a copy because sortedQuantile needs ascending input. One call adds one entry to each of
// the three vectors; callers make one call per axis point, which keeps the vectors parallel to the
// axis.
void addQuartiles(Progress& p, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    p.q1.push_back(sortedQuantile(values, 0.25));
    p.median.push_back(sortedQuantile(values, 0.5));
    p.q3.push_back(sortedQuantile(values, 0.75));
}

std::string parameterText(std::int32_t v) { return std::to_string(v); }

// The named parameters of a configuration, in the order the file gives
// them.
std::vector<std::pair<std::string, std::string>> parametersOf(const Configuration& c)
{
    // An external solver's parameters are used as stored. The built-in ones get fixed names here,
    // and an unset pmx1 becomes the text "auto", so that it differs from any number when
    // configurations are compared.
    if (!c.builtIn()) return c.parameters;
    return {{"los", parameterText(c.los)},
            {"lpokolen", parameterText(c.lpokolen)},
            {"prodzicielska", parameterText(c.prodzicielska)},
            {"pmx1", c.pmx1 ? parameterText(*c.pmx1) : std::string("auto")},
            {"pmutacji", parameterText(c.pmutacji)}};
}

// One run's path: best-so-far RPD per generation (built-in) or the points
// (seconds, RPD) of an external run, and when it reached C*.
struct RunPath {
    std::vector<double> best;                          // by generation
    std::vector<std::pair<double, double>> timed;      // (seconds, RPD), by time
    double reachedAt = kInf;                           // generation or seconds
};

// Walks the generations of the longest path and gathers, across the paths, the best value at that
// generation. `paths` holds only ok runs that have a trace, while `runs` counts the others too, so
// the two sizes may differ.
Progress builtInProgress(const std::vector<const RunPath*>& paths, std::size_t runs, std::int32_t los,
                         std::int32_t pool)
{
    Progress p;
    std::size_t generations = 0;
    for (const auto* r : paths) generations = std::max(generations, r->best.size());
    for (std::size_t g = 0; g < generations; ++g) {
        std::vector<double> values;
        std::size_t reached = 0;
        for (const auto* r : paths) {
            // A path that ended earlier gives no value for later generations, so the quartiles
            // there cover fewer runs. Its reachedAt still counts below, because a run that got to
            // the optimum stays there.
            if (g < r->best.size()) values.push_back(r->best[g]);
            reached += r->reachedAt <= static_cast<double>(g);
        }
        p.generations.push_back(static_cast<double>(g));
        // Every generation breeds pool div 2 pairs, two children each.
        p.evaluations.push_back(static_cast<double>(los) + static_cast<double>(g) * 2.0 * (pool / 2));
        // The integer division in the line above drops an odd parent: los = 100 and pool = 51 give
        // 25 pairs, 50 children a generation, hence 100 + 3 * 50 = 250 evaluations at generation
        // 3.
        addQuartiles(p, std::move(values));
        // Divided by every run and not by the paths, so a failed run lowers the share: 3 hits
        // among 4 paths of 5 runs give 0.6.
        p.reached.push_back(static_cast<double>(reached) / static_cast<double>(runs));
    }
    return p;
}

// Uses the union of the runs' time points as a common axis and reads each path as a step function
// on it. The points of a path must be in time order, which plotData sees to.
Progress timedProgress(const std::vector<const RunPath*>& paths, std::size_t runs)
{
    Progress p;
    std::vector<double> times;
    for (const auto* r : paths)
        for (const auto& [t, v] : r->timed) times.push_back(t);
    std::sort(times.begin(), times.end());
    // std::unique drops only adjacent duplicates, so the sort has to come first.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    if (times.size() > kMaxTimePoints) {
        std::vector<double> thin;
        // Spreads the indices evenly and keeps both ends: i = 0 gives the first time and i = 511
        // the last. With 1000 times, i = 2 gives 2 * 999 / 511 = 3 in integer division.
        for (std::size_t i = 0; i < kMaxTimePoints; ++i) thin.push_back(times[i * (times.size() - 1) / (kMaxTimePoints - 1)]);
        times = std::move(thin);
    }
    for (double t : times) {
        std::vector<double> values;
        std::size_t reached = 0;
        for (const auto* r : paths) {
            double best = kInf;
            for (const auto& [at, v] : r->timed) {
                // The points are sorted by time, so the first one later than t ends the scan. The
                // minimum is still needed, as a solver may print a point worse than an earlier
                // one.
                if (at > t) break;
                best = std::min(best, v);
            }
            // A run with no point up to t adds infinity instead of being left out, so the
            // quartiles cover the same number of runs at every time.
            values.push_back(best);
            reached += r->reachedAt <= t;
        }
        p.seconds.push_back(t);
        addQuartiles(p, std::move(values));
        p.reached.push_back(static_cast<double>(reached) / static_cast<double>(runs));
    }
    return p;
}

}  // namespace

bool PlotData::hasBuiltIn() const
{
    return std::any_of(configurations.begin(), configurations.end(), [](const auto& c) { return c.builtIn; });
}

bool PlotData::hasExternal() const
{
    return std::any_of(configurations.begin(), configurations.end(), [](const auto& c) { return !c.builtIn; });
}

// Sorts positions, not the ranks themselves, so meanRanks stays in the caller's order. The ranks
// must not be NaN, which would break the ordering the sort relies on; plotData checks this before
// the call.
CriticalDifferenceData criticalDifferenceGroups(std::vector<double> meanRanks, double cd)
{
    CriticalDifferenceData d;
    d.cd = cd;
    d.meanRanks = std::move(meanRanks);
    const std::size_t k = d.meanRanks.size();
    for (std::size_t i = 0; i < k; ++i) d.order.push_back(i);
    std::stable_sort(d.order.begin(), d.order.end(),
                     [&](std::size_t a, std::size_t b) { return d.meanRanks[a] < d.meanRanks[b]; });
    // With one configuration or a CD that is not finite there is nothing to compare; the result
    // then carries the order but no groups.
    d.defined = k >= 2 && std::isfinite(cd);
    if (!d.defined) return d;
    std::size_t lastEnd = 0;
    for (std::size_t i = 0; i < k; ++i) {
        std::size_t j = i;
        while (j + 1 < k && d.meanRanks[d.order[j + 1]] - d.meanRanks[d.order[i]] < cd) ++j;
        // Keeps a stretch only if it ends further right than the last one kept. With cd = 1, ranks
        // 1.0, 1.5, 2.2, 3.5 give the groups (0,1) and (1,2); ranks 1.0, 1.2, 1.4 give (0,2)
        // alone, since the stretch from 1.2 ends at the same place.
        if (j > i && (d.groups.empty() || j > lastEnd)) {
            d.groups.emplace_back(i, j);
            lastEnd = j;
        }
    }
    return d;
}

// Runs in stages that depend on each other: positions of configurations and optima first, then
// trace values by run id, then the accumulators, then the groups and ranks. Throws Error when the
// store holds no experiment.
PlotData plotData(const Store& store)
{
    PlotData d;
    const auto ex = store.experiment();
    if (!ex) throw Error(store.path() + ": baza nie zawiera eksperymentu");
    d.experiment = ex->name;
    const auto insts = store.instances();
    const auto cfgs = store.configurations();
    // A set gives distinct sizes in ascending order, which the binary search for a run's group
    // needs.
    std::set<int> ns;
    std::map<std::string, float> optimum;
    for (const auto& i : insts) {
        ns.insert(i.jobs.n);
        if (i.optimum) optimum[i.id] = i.optimum->cmax;
    }
    d.ns.assign(ns.begin(), ns.end());

    // Names: the parameters that differ among the configurations of one
    // solver.
    std::map<std::string, std::size_t> cfgAt;
    for (std::size_t c = 0; c < cfgs.size(); ++c) {
        cfgAt[cfgs[c].id] = c;
        PlotConfiguration pc;
        pc.id = cfgs[c].id;
        pc.solver = cfgs[c].solver;
        pc.builtIn = cfgs[c].builtIn();
        const auto mine = parametersOf(cfgs[c]);
        for (const auto& [name, value] : mine) {
            bool varies = false;
            for (const auto& other : cfgs) {
                if (other.solver != cfgs[c].solver) continue;
                const auto theirs = parametersOf(other);
                // The name by reference, not the binding: clang 14 (the fuzz
                // build) cannot capture a structured binding.
                const auto& key = name;
                const auto it = std::find_if(theirs.begin(), theirs.end(), [&](const auto& p) { return p.first == key; });
                // A parameter counts as varying when another configuration of the same solver
                // lacks it or has another value. Comparing a configuration with itself changes
                // nothing, so a solver with a single configuration gets an empty list.
                varies = varies || it == theirs.end() || it->second != value;
            }
            if (varies) pc.varying.emplace_back(name, value);
        }
        d.configurations.push_back(std::move(pc));
    }

    // Every run's path from its trace.
    std::map<RunId, std::vector<double>> generationBest;
    for (const auto& t : store.traces()) {
        const auto o = optimum.find(t.instance);
        if (o == optimum.end()) continue;
        auto& best = generationBest[{t.instance, t.config, t.replicate}];
        const auto g = static_cast<std::size_t>(t.row.generation);
        // Rows may come in any order: the vector grows to the highest generation seen, and a
        // generation without a row stays infinite until the running minimum below bridges it.
        if (best.size() <= g) best.resize(g + 1, kInf);
        best[g] = rpd(t.row.best, o->second);
    }
    std::map<RunId, std::vector<TimePoint>> timePoints;
    // Kept as raw Cmax values; they become RPD in the loop over the runs, where the run's optimum
    // is at hand.
    for (const auto& t : store.timeTraces()) timePoints[{t.instance, t.config, t.replicate}].push_back(t.point);

    // What one configuration gathers within one group. `runs` counts every run with an optimum,
    // the vectors only ok ones; los and pool come from the runs and feed the evaluation counts in
    // builtInProgress.
    struct Acc {
        std::size_t runs = 0;
        std::vector<double> finalRpd;
        std::vector<RunPath> paths;
        std::int32_t los = 0, pool = 0;
    };
    // [group: 0 pooled, 1.. the n in order][configuration]
    std::vector<std::vector<Acc>> acc(d.ns.size() + 1, std::vector<Acc>(cfgs.size()));
    for (const auto& r : store.runs()) {
        if (!r.optimum) continue;
        // A run must name a configuration the store lists, since the position found is used at
        // once.
        const std::size_t c = cfgAt.find(r.config)->second;
        // Index 0 is the pooled group, so sizes start at 1: with ns = {20, 50, 100} a run of n =
        // 50 goes to group 2.
        const auto nAt = static_cast<std::size_t>(std::lower_bound(d.ns.begin(), d.ns.end(), r.n) - d.ns.begin()) + 1;
        RunPath path;
        const RunId id{r.instance, r.config, r.replicate};
        const double opt = *r.optimum;
        if (r.ok() && r.builtIn()) {
            if (const auto it = generationBest.find(id); it != generationBest.end()) {
                double best = kInf;
                for (std::size_t g = 0; g < it->second.size(); ++g) {
                    best = std::min(best, it->second[g]);
                    path.best.push_back(best);
                    // An RPD of zero or less means the optimum is reached. The infinity test keeps
                    // the first such generation and stops later ones from replacing it.
                    if (best <= 0 && std::isinf(path.reachedAt)) path.reachedAt = static_cast<double>(g);
                }
            }
        } else if (r.ok()) {
            // The trace is what the solver says of itself; it reached C*
            // when its order, evaluated here, did, at the first point that
            // claims so (within the 1e-6 relative of a claim the lab
            // believes: a solver computing in double lands a hair off the
            // single-precision optimum), else at its end.
            const bool hit = r.outcome.cmax <= *r.optimum;
            if (const auto it = timePoints.find(id); it != timePoints.end())
                for (const auto& p : it->second) {
                    path.timed.emplace_back(p.seconds, 100.0 * (p.cmax - opt) / opt);
                    // Both conditions matter: a claim alone does not count unless the evaluated
                    // order hit the optimum too. For an optimum of 1000 a claim up to 1000.001 is
                    // accepted.
                    if (hit && p.cmax <= opt * (1 + 1e-6)) path.reachedAt = std::min(path.reachedAt, p.seconds);
                }
            // The end of the run is a point as well, with the value evaluated here, so an ok
            // external run has at least one point even without a trace.
            path.timed.emplace_back(r.outcome.timeS, rpd(r.outcome.cmax, *r.optimum));
            // timedProgress stops at the first point past its time, so the order must hold. The
            // stable sort leaves a trace point before the end point when their times are equal.
            std::stable_sort(path.timed.begin(), path.timed.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            // Covers a hit that no trace point claimed, and caps the time at the end of the run.
            if (hit) path.reachedAt = std::min(path.reachedAt, r.outcome.timeS);
        }
        // The run is entered twice, once under the pooled group and once under its own n.
        for (std::size_t group : {std::size_t{0}, nAt}) {
            Acc& a = acc[group][c];
            // Counted before the ok test, so that failed runs stay in the denominator of the share
            // of runs that reached the optimum.
            ++a.runs;
            if (!r.ok()) continue;
            a.finalRpd.push_back(rpd(r.gaCmax(), *r.optimum));
            a.los = r.los;
            a.pool = r.prodzicielska;
            // An ok built-in run without a trace still adds its final RPD above but has no path to
            // add.
            if (!path.best.empty() || !path.timed.empty()) a.paths.push_back(path);
        }
    }
    // Builds one group out of its accumulators. It moves finalRpd out, so call it once per group;
    // the path pointers stay valid because acc outlives the call and its path vectors are not
    // changed.
    auto groupOf = [&](std::size_t at, int n) {
        PlotGroup g;
        g.n = n;
        for (std::size_t c = 0; c < cfgs.size(); ++c) {
            Acc& a = acc[at][c];
            PlotSeriesData s;
            s.config = c;
            s.runs = a.runs;
            s.finalRpd = std::move(a.finalRpd);
            std::vector<const RunPath*> paths;
            for (const auto& p : a.paths) paths.push_back(&p);
            if (!paths.empty())
                s.progress = cfgs[c].builtIn() ? builtInProgress(paths, a.runs, a.los, a.pool) : timedProgress(paths, a.runs);
            g.series.push_back(std::move(s));
        }
        return g;
    };
    d.pooled = groupOf(0, 0);
    for (std::size_t i = 0; i < d.ns.size(); ++i) d.byN.push_back(groupOf(i + 1, d.ns[i]));

    // The report's ranking: its mean ranks over the instances every
    // configuration ran on.
    const Report rep = buildReport(store);
    std::vector<double> meanRanks(cfgs.size(), NAN);
    bool ranked = rep.blocks > 0;
    // buildReport sets a rank only on a configuration's row over all n, so this test passes over
    // the rows for a single n.
    for (const auto& row : rep.rows)
        if (row.rank && row.meanRank) meanRanks[cfgAt.find(row.config)->second] = *row.meanRank;
    // One configuration without a finite mean rank leaves the whole diagram undefined, as the sort
    // and the groups need a rank for each.
    for (double m : meanRanks) ranked = ranked && std::isfinite(m);
    if (ranked) {
        const double alpha = 0.05;
        d.criticalDifference = criticalDifferenceGroups(
            meanRanks, nemenyiCriticalDifference(static_cast<int>(cfgs.size()), rep.blocks, alpha));
        // Set after the call, whose result replaces the whole struct, alpha and blocks included.
        d.criticalDifference.alpha = alpha;
        d.criticalDifference.blocks = rep.blocks;
    }
    return d;
}

BoxSummary boxSummary(std::vector<double> values)
{
    BoxSummary b;
    b.count = values.size();
    // No values: the count is 0 and the statistics stay NaN, so a caller should check the count
    // first.
    if (values.empty()) return b;
    std::sort(values.begin(), values.end());
    b.q1 = sortedQuantile(values, 0.25);
    b.median = sortedQuantile(values, 0.5);
    b.q3 = sortedQuantile(values, 0.75);
    double sum = 0;
    for (double v : values) sum += v;
    b.mean = sum / static_cast<double>(values.size());
    // For 1, 2, 3, 4, 100 the quartiles are 2 and 4, the fence is 3 and the limits are -1 and 7:
    // 100 is an outlier, the whiskers end at 1 and 4, and the mean of 22 still includes the
    // outlier.
    const double fence = 1.5 * (b.q3 - b.q1);
    // Whiskers start at the box edges, so they cannot end inside the box. For 0, 0, 0, 100 the
    // upper quartile is 25 and 100 is an outlier, so the upper whisker stays at 25 instead of
    // dropping to 0.
    b.whiskerLow = b.q1;
    b.whiskerHigh = b.q3;
    for (double v : values) {
        if (v < b.q1 - fence || v > b.q3 + fence) {
            b.outliers.push_back(v);
            continue;
        }
        b.whiskerLow = std::min(b.whiskerLow, v);
        b.whiskerHigh = std::max(b.whiskerHigh, v);
    }
    return b;
}

Ecdf ecdf(std::vector<double> values, std::size_t runs)
{
    Ecdf e;
    if (runs == 0) return e;
    std::sort(values.begin(), values.end());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Only the last of equal values makes a step, with all of them counted: {0, 0, 2} among 4
        // runs gives x = {0, 2} and share = {0.5, 0.75}. The curve stays below 1 when some runs
        // have no value.
        if (i + 1 < values.size() && values[i + 1] == values[i]) continue;
        e.x.push_back(values[i]);
        e.share.push_back(static_cast<double>(i + 1) / static_cast<double>(runs));
    }
    return e;
}

Ticks niceTicks(double lo, double hi, int maxTicks)
{
    Ticks t;
    if (!std::isfinite(lo) || !std::isfinite(hi)) return t;
    if (hi < lo) std::swap(lo, hi);
    if (hi == lo) {
        // One value: a span of one unit of its magnitude around it.
        const double m = lo == 0 ? 1 : std::pow(10.0, std::floor(std::log10(std::fabs(lo))));
        lo -= m;
        hi += m;
        // Applies to a single value of zero, whose span becomes 0 to 1 rather than -1 to 1.
        if (lo < 0 && lo + m >= 0) lo = 0;
    }
    maxTicks = std::max(maxTicks, 2);
    // The smallest step that could fit the span, used to pick the power of ten to start from. For
    // 0 to 100 with 6 ticks it is 20: step 10 needs 11 ticks and is refused, step 20 needs 6 and
    // is taken.
    const double raw = (hi - lo) / (maxTicks - 1);
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 0;
    for (;;) {
        for (double f : {1.0, 2.0, 5.0}) {
            step = f * magnitude;
            // A value a millionth of a step past a tick (a rounding) does
            // not take another tick.
            const double first = std::floor(lo / step + 1e-6), last = std::ceil(hi / step - 1e-6);
            if (last - first + 1 <= maxTicks) {
                t.step = step;
                for (double k = first; k <= last; ++k) {
                    // Multiples of the step, so that 0.1 + 0.2 never shows.
                    const double v = k * step;
                    // Also turns a negative zero into a plain one.
                    t.values.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
                }
                return t;
            }
        }
        // None of 1, 2 and 5 times this power fits, so the search goes on with the next power of
        // ten.
        magnitude *= 10;
    }
}

Ticks logTicks(double lo, double hi, int maxTicks)
{
    Ticks t;
    // Written as !(lo > 0) so that NaN is refused together with zero and negative bounds, which
    // have no logarithm.
    if (!(lo > 0) || !(hi > 0) || !std::isfinite(lo) || !std::isfinite(hi)) return t;
    if (hi < lo) std::swap(lo, hi);
    // The small tolerance keeps a bound that is a power of ten on its own tick when its logarithm
    // lands a hair off the whole number.
    const int first = static_cast<int>(std::floor(std::log10(lo) + 1e-9));
    int last = static_cast<int>(std::ceil(std::log10(hi) - 1e-9));
    if (last == first) ++last;
    const int decades = last - first;
    // Every power of ten, or every second or fifth one when they are many.
    int every = 1;
    while ((decades / every) + 1 > std::max(maxTicks, 2)) every = every == 1 ? 2 : every == 2 ? 5 : every * 2;
    // Rounds down to a multiple of `every`, also below zero: first = -3 with every = 2 gives -4,
    // where integer division would give -2 and start above lo.
    const int start = static_cast<int>(std::floor(static_cast<double>(first) / every)) * every;
    // Reckons three ticks per decade: 1 to 100 spans two decades, so maxTicks must be at least (2
    // + 1) * 3 = 9 for the ticks 1, 2, 5, 10, 20, 50, 100.
    const bool between = every == 1 && (decades + 1) * 3 <= maxTicks;
    for (int k = start; k <= last; k += every) {
        t.values.push_back(std::pow(10.0, k));
        if (between && k < last) {
            t.values.push_back(2 * std::pow(10.0, k));
            t.values.push_back(5 * std::pow(10.0, k));
        }
    }
    // Thinned powers may stop short of hi: for 1 to 10^5 with every = 2 the loop ends at 10^4, and
    // this adds 10^6.
    if (t.values.back() < hi) t.values.push_back(std::pow(10.0, start + ((last - start + every - 1) / every) * every));
    return t;
}

std::string tickText(double value, double step)
{
    char buf[64];
    // Zero goes first, as its logarithm below would be infinite.
    if (value == 0) return "0";
    const double a = std::fabs(value);
    if (step > 0) {
        // As many decimals as the step has, in plain notation while short.
        const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
        if (a >= 1e-4 && a < 1e7 && decimals <= 6) {
            std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
            return buf;
        }
    } else if (a >= 1e-3 && a < 1e5) {
        std::snprintf(buf, sizeof buf, "%g", value);
        return buf;
    }
    // m·10^e, the exponent in superscript digits: "10⁻⁵", "2·10⁶".
    const int e = static_cast<int>(std::floor(std::log10(a) + 1e-9));
    // Six significant digits absorb the rounding of the division, so a power of ten yields exactly
    // "1" and matches the test below. For 0.00002, e is -5 and the text is 2·10⁻⁵.
    std::snprintf(buf, sizeof buf, "%.6g", value / std::pow(10.0, e));
    const std::string mantissa = buf;
    static const char* const kSuperscript[] = {"\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
                                               "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
    std::string exponent = e < 0 ? "\u207b" : "";
    for (char c : std::to_string(std::abs(e))) exponent += kSuperscript[c - '0'];
    if (mantissa == "1") return "10" + exponent;
    if (mantissa == "-1") return "\u221210" + exponent;
    return mantissa + "\u00b710" + exponent;
}

}  // namespace learnsched::lab
