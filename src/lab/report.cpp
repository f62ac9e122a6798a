/*
 * Builds the statistical comparison of an experiment's configurations and writes it, the runs, the
 * traces and the instances to files. buildReport reads the store once, sorts the runs into
 * accumulators by configuration and n and into cells by instance and configuration, and derives
 * everything else from those two tables. The cells feed the rank tests that choose the best
 * configuration; the accumulators feed the row statistics, which include a comparison with that
 * best one, so the ranking has to come first. The CSV writers assemble their whole text in memory
 * before writing it, and print NA where a value does not apply.
 */
#include "lab/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <type_traits>
#include <limits>
#include <map>
#include <set>

#include "lab/seeds.h"
#include "model/errors.h"
#include "model/files.h"

namespace learnsched::lab {

// The loss over the optimum in percent: 1030 against 1000 gives 3. Both values are widened to
// double before the subtraction, so the arithmetic adds no single-precision rounding. The optimum
// is the divisor and must not be zero.
double rpd(float cmax, float optimum)
{
    return 100.0 * (static_cast<double>(cmax) - static_cast<double>(optimum)) / static_cast<double>(optimum);
}


namespace {

// A table written whole once built: the file holds the old content or
// the new one, never part of it.
class CsvOut {
public:
    CsvOut& operator<<(const std::string& s)
    {
        text_ += s;
        return *this;
    }
    CsvOut& operator<<(const char* s)
    {
        text_ += s;
        return *this;
    }
    CsvOut& operator<<(char c)
    {
        text_ += c;
        return *this;
    }
    // Takes integers of any width, with char left to its own overload so that a comma stays a
    // comma. Floating-point values have to be passed as text, as the writers do with exactText;
    // they do not match this template.
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, char>>>
    CsvOut& operator<<(T v)
    {
        text_ += std::to_string(v);
        return *this;
    }
    void writeTo(const std::string& path) const { writeFileAtomically(path, text_); }

private:
    std::string text_;
};

}  // namespace

// Works in a fixed order: collect the runs, rank the configurations, test the others against the
// best, then fill the rows, which use the results of all the earlier steps. Throws Error when the
// store holds no experiment.
Report buildReport(const Store& store)
{
    Report rep;
    const auto ex = store.experiment();
    if (!ex) throw Error(shownText(store.path()) + ": baza nie zawiera eksperymentu");
    rep.experiment = *ex;
    const auto insts = store.instances();
    const auto cfgs = store.configurations();
    rep.skipped = store.skipped();
    rep.instances = insts.size();
    // The full plan: instances times configurations times replications, including instances
    // without an optimum. rep.runs, counted below, leaves those out, so the two can differ even
    // when the experiment is complete.
    rep.expectedRuns = insts.size() * cfgs.size() * static_cast<std::size_t>(ex->replications);
    for (const auto& i : insts)
        if (!i.optimum) ++rep.instancesWithoutOptimum;
    const auto runs = store.runs();
    std::set<int> ns;
    for (const auto& i : insts) ns.insert(i.jobs.n);
    rep.ns.assign(ns.begin(), ns.end());
    for (const auto& c : cfgs) rep.configurations.push_back(c.id);

    // Positions by id. Runs name their instance and configuration by id, while the tables below
    // are indexed by position in the store's order.
    std::map<std::string, std::size_t> cfgAt, instAt;
    for (std::size_t c = 0; c < cfgs.size(); ++c) cfgAt[cfgs[c].id] = c;
    for (std::size_t i = 0; i < insts.size(); ++i) {
        instAt[insts[i].id] = i;
        rep.instanceIds.push_back(insts[i].id);
    }

    // The runs of one configuration in one group (an n, or 0 for every n).
    struct Acc {
        // RPD values of the ok runs, for the GA and the hybrid result; `time` also takes the runs
        // that were not ok.
        std::vector<double> ga, hy, time;
        std::size_t gaHit = 0, hyHit = 0, all = 0, failed = 0, timeout = 0, invalid = 0, mismatch = 0;
        std::set<std::int32_t> pmx1, pmx2;
    };
    // The runs of one configuration on one instance: the sum of RPD over the ok ones and how many
    // were and were not ok.
    struct Cell {
        double sum = 0;
        std::size_t ok = 0, notOk = 0;
    };
    std::vector<std::map<int, Acc>> acc(cfgs.size());
    std::vector<std::vector<Cell>> cell(insts.size(), std::vector<Cell>(cfgs.size()));
    for (const auto& r : runs) {
        if (!r.optimum) continue;
        ++rep.runs;
        const auto c = cfgAt.find(r.config)->second;
        const double g = rpd(r.gaCmax(), *r.optimum), h = rpd(r.outcome.hybridCmax, *r.optimum);
        // Each run goes in under key 0, which covers every n, and under its own n.
        for (int key : {0, static_cast<int>(r.n)}) {
            // With a single n both keys would hold the same runs, so only key 0 is kept and its
            // row later takes that n as its label.
            if (key != 0 && rep.ns.size() < 2) continue;
            Acc& a = acc[c][key];
            ++a.all;
            a.time.push_back(r.outcome.timeS);
            // A run that is not ok adds to the total, the time and one status counter, then stops
            // here: it has no RPD that could enter the means.
            if (!r.ok()) {
                (r.outcome.status == RunStatus::Failed ? a.failed
                 : r.outcome.status == RunStatus::Timeout ? a.timeout : a.invalid)++;
                continue;
            }
            a.mismatch += r.mismatch();
            a.ga.push_back(g);
            // Equal evaluation of the same order gives the same bits, so
            // reaching the optimum is equality; below it cannot go.
            a.gaHit += r.gaCmax() <= *r.optimum;
            // Only the built-in solver has a hybrid result and pmx values, so for an external
            // solver these stay empty and show as missing in the row.
            if (r.builtIn()) {
                a.hy.push_back(h);
                a.hyHit += r.outcome.hybridCmax <= *r.optimum;
                // The distinct values over the runs are kept, so that pmxText can tell a single
                // value from several.
                a.pmx1.insert(r.pmx1);
                a.pmx2.insert(r.pmx2);
            }
        }
        auto& cl = cell[instAt.find(r.instance)->second][c];
        if (r.ok()) {
            cl.sum += g;
            ++cl.ok;
        } else {
            ++cl.notOk;
        }
    }
    // Three outcomes per cell: infinity when any run there was not ok, the mean RPD when all were,
    // NaN when there was no run. RPDs of 2 and 4 give 3, but 2 and one timeout give infinity.
    rep.perInstance.assign(insts.size(), std::vector<double>(cfgs.size(), NAN));
    for (std::size_t i = 0; i < insts.size(); ++i)
        for (std::size_t c = 0; c < cfgs.size(); ++c) {
            const Cell& x = cell[i][c];
            if (x.notOk) rep.perInstance[i][c] = INFINITY;
            else if (x.ok) rep.perInstance[i][c] = x.sum / static_cast<double>(x.ok);
        }

    // Friedman over the instances on which every configuration ran. A
    // configuration with a run that was not ok on an instance is last on
    // it: its value there is above every other.
    std::vector<std::vector<double>> blocks;
    // A finite maximum rather than infinity: two failing configurations then differ by 0 and tie,
    // where infinity minus infinity would be NaN in a test on differences.
    constexpr double kWorst = std::numeric_limits<double>::max();
    for (const auto& row : cell) {
        // One configuration without a run drops the whole instance, because the rank tests need a
        // value from each configuration in a block.
        if (std::any_of(row.begin(), row.end(), [](const Cell& x) { return x.ok + x.notOk == 0; })) continue;
        std::vector<double> b;
        bool worst = false;
        for (const auto& x : row) {
            worst = worst || x.notOk;
            b.push_back(x.notOk ? kWorst : x.sum / static_cast<double>(x.ok));
        }
        // Counts the instances where at least one configuration was placed last because of a run
        // that was not ok.
        rep.worstRanked += worst;
        blocks.push_back(std::move(b));
    }
    rep.blocks = blocks.size();
    std::vector<std::size_t> order(cfgs.size());
    for (std::size_t c = 0; c < cfgs.size(); ++c) order[c] = c;
    std::vector<double> meanRpd(cfgs.size(), NAN);
    // The count test comes first so that operator[] does not create an empty entry, which would
    // later look like a configuration that had runs.
    for (std::size_t c = 0; c < cfgs.size(); ++c)
        if (acc[c].count(0) && !acc[c][0].ga.empty()) meanRpd[c] = summarize(acc[c][0].ga).mean;
    // Puts configurations without a mean RPD after the others. Comparing NaN with a bare `<` would
    // not give the consistent ordering the sort needs.
    auto lowerRpd = [&](std::size_t a, std::size_t b) {
        return !std::isnan(meanRpd[a]) && (std::isnan(meanRpd[b]) || meanRpd[a] < meanRpd[b]);
    };
    if (!blocks.empty()) {
        rep.friedman = friedmanTest(blocks);
        rep.meanRanks = friedmanMeanRanks(blocks);
        // The mean rank decides first and the mean RPD breaks ties; where both are equal, the
        // stable sort keeps the store's order.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (rep.meanRanks[a] != rep.meanRanks[b]) return rep.meanRanks[a] < rep.meanRanks[b];
            return lowerRpd(a, b);
        });
    } else {
        // Without common instances there are no ranks, so the mean RPD alone sets the order.
        std::stable_sort(order.begin(), order.end(), lowerRpd);
    }
    std::vector<int> rankOf(cfgs.size());
    // Inverts the order into 1-based places: order = {2, 0, 1} gives configuration 2 place 1,
    // configuration 0 place 2 and configuration 1 place 3.
    for (std::size_t i = 0; i < order.size(); ++i) rankOf[order[i]] = static_cast<int>(i + 1);
    std::vector<std::optional<double>> wp(cfgs.size()), wh(cfgs.size());
    std::size_t best = 0;
    if (!order.empty()) {
        best = order[0];
        rep.best = cfgs[best].id;
        // The explanation shown to the user follows the branch that set the order above; change
        // the two together.
        if (!blocks.empty()) {
            rep.bestReason = "najniższa średnia ranga w teście Friedmana (" + significant(rep.meanRanks[best]) + ")";
            if (order.size() > 1 && rep.meanRanks[order[1]] == rep.meanRanks[best])
                rep.bestReason += ", równa randze " + cfgs[order[1]].id + "; rozstrzyga niższe średnie RPD (" +
                                  significant(meanRpd[best]) + " wobec " + significant(meanRpd[order[1]]) + ")";
        } else {
            rep.bestReason = "najniższe średnie RPD (" + significant(meanRpd[best]) +
                             "); brak instancji, na których działały wszystkie konfiguracje, więc nie ma rang";
        }
        // Tests each other configuration against the best one, paired by instance: entry i of x
        // and of y comes from the same block.
        if (!blocks.empty() && cfgs.size() > 1) {
            std::vector<double> ps;
            std::vector<std::size_t> who;
            std::vector<double> y;
            for (const auto& b : blocks) y.push_back(b[best]);
            for (std::size_t c = 0; c < cfgs.size(); ++c) {
                if (c == best) continue;
                std::vector<double> x;
                for (const auto& b : blocks) x.push_back(b[c]);
                const auto t = wilcoxonTest(x, y);
                // An undefined test counts as p = 1, so it shows no difference yet still takes its
                // place among the comparisons that Holm's correction counts.
                ps.push_back(t.defined ? t.p : 1.0);
                who.push_back(c);
            }
            // Holm's correction needs the whole set of p-values at once. `who` maps positions in
            // that set back to configurations; the best one is not in it, so its own p-values stay
            // empty.
            const auto adj = holm(ps);
            for (std::size_t i = 0; i < who.size(); ++i) {
                wp[who[i]] = ps[i];
                wh[who[i]] = adj[i];
            }
        }
    }

    // Nemenyi's all pairs, and whether any test can say anything at all.
    if (!blocks.empty() && cfgs.size() > 1) {
        NemenyiResult& nm = rep.nemenyi;
        nm.defined = true;
        nm.k = static_cast<int>(cfgs.size());
        nm.blocks = blocks.size();
        // The studentized range quantile divided by the square root of 2, the scale on which
        // Nemenyi's critical difference is defined.
        nm.qAlpha = studentizedRangeQuantile(nm.alpha, nm.k) / std::sqrt(2.0);
        nm.cd = nemenyiCriticalDifference(nm.k, nm.blocks, nm.alpha);
        nm.cd10 = nemenyiCriticalDifference(nm.k, nm.blocks, 0.10);
        // The matrix starts at 1, which is right for the diagonal; the loop computes each pair
        // once and stores it on both sides.
        nm.p.assign(cfgs.size(), std::vector<double>(cfgs.size(), 1.0));
        for (std::size_t a = 0; a < cfgs.size(); ++a)
            for (std::size_t b = a + 1; b < cfgs.size(); ++b)
                nm.p[a][b] = nm.p[b][a] = nemenyiP(rep.meanRanks[a] - rep.meanRanks[b], nm.k, nm.blocks);
    }
    if (cfgs.size() > 1) {
        // The smallest two-sided p of Wilcoxon's exact test on N pairs is
        // 2 / 2^N, when every difference has the same sign.
        const double smallest = rep.blocks < 64 ? 2.0 / std::ldexp(1.0, static_cast<int>(rep.blocks)) : 0.0;
        if (smallest >= 0.05)
            rep.smallSampleWarning =
                "Za mało instancji, by test mógł osiągnąć p < 0,05: przy N = " + std::to_string(rep.blocks) +
                " najmniejsze osiągalne p testu Wilcoxona to " + significant(std::min(smallest, 1.0)) +
                "; potrzeba co najmniej 6 instancji, na których działały wszystkie konfiguracje.";
    }

    // A dash for no values, the number when the runs share one, "auto" when they differ. An
    // automatic value that came out the same in the runs of a row therefore reads as that number.
    auto pmxText = [](const std::set<std::int32_t>& s) {
        return s.empty() ? std::string("-") : s.size() == 1 ? std::to_string(*s.begin()) : std::string("auto");
    };
    // The bootstrap's stream: the master seed and the row alone, so the
    // report reads the same every time and a row does not change when
    // others are added.
    auto bootstrapSeed = [&](const std::string& config, const std::string& n) {
        return splitMix64(ex->masterSeed ^ fnv1a64("bootstrap|" + config + "|" + n));
    };
    // Fills the parts common to the rows for one n and over all n. row.n must be set before the
    // call, as it is part of the bootstrap seed. Ranks and p-values are left to the caller.
    auto fill = [&](ConfigRow& row, std::size_t c, int key) {
        row.config = cfgs[c].id;
        row.solver = cfgs[c].solver;
        row.parameters = cfgs[c];
        const auto found = acc[c].find(key);
        // A configuration without runs still gets a row. Its statistics are NaN, because the zeros
        // of a fresh row would read as a perfect result.
        if (found == acc[c].end()) {
            row.pmx1 = row.pmx2 = "-";
            row.ga.mean = row.ga.median = row.ga.best = row.ga.worst = row.ga.sd = row.ga.q1 = row.ga.q3 = NAN;
            row.hybrid = row.ga;
            row.gaSuccess = row.hybridSuccess = row.timeMean = NAN;
            return;
        }
        const Acc& a = found->second;
        row.pmx1 = pmxText(a.pmx1);
        row.pmx2 = pmxText(a.pmx2);
        // The sample behind the statistics is the ok runs alone; allRuns is the total that the
        // failed, timeout and invalid counts belong to.
        row.runs = a.ga.size();
        row.allRuns = a.all;
        row.failed = a.failed;
        row.timeout = a.timeout;
        row.invalid = a.invalid;
        row.mismatch = a.mismatch;
        row.ga = summarize(a.ga);
        // The same rule when there were runs but none was ok: NaN, not a zero that would look like
        // hitting the optimum each time.
        if (a.ga.empty()) row.ga.mean = row.ga.median = row.ga.best = row.ga.worst = row.ga.sd = row.ga.q1 = row.ga.q3 = NAN;
        row.hybrid = summarize(a.hy);
        if (a.hy.empty())
            row.hybrid.mean = row.hybrid.median = row.hybrid.best = row.hybrid.worst = row.hybrid.sd = row.hybrid.q1 =
                row.hybrid.q3 = NAN;
        const Interval ci = bootstrapMeanInterval(a.ga, bootstrapSeed(row.config, row.n));
        row.gaCiLow = ci.low;
        row.gaCiHigh = ci.high;
        // A run that was not ok did not reach C*.
        row.gaSuccess = static_cast<double>(a.gaHit) / static_cast<double>(a.all);
        row.hybridSuccess = a.hy.empty() ? NAN : static_cast<double>(a.hyHit) / static_cast<double>(a.hy.size());
        row.timeMean = summarize(a.time).mean;
        if (!order.empty()) {
            // The effect size is taken against the best configuration on the same n, and only when
            // both have ok runs. The best one is compared with itself, where ties count half and
            // give 0.5.
            const auto bestAcc = acc[best].find(key);
            if (bestAcc != acc[best].end() && !bestAcc->second.ga.empty() && !a.ga.empty()) {
                row.a12 = varghaDelaneyA12(bestAcc->second.ga, a.ga);
                row.a12Magnitude = a12Magnitude(*row.a12);
            }
        }
    };
    for (std::size_t c = 0; c < cfgs.size(); ++c) {
        // The map is ordered by key, so the rows of a configuration run by ascending n, with the
        // summary row added after them.
        for (const auto& [key, a] : acc[c]) {
            if (key == 0) continue;
            ConfigRow row;
            row.n = std::to_string(key);
            fill(row, c, key);
            rep.rows.push_back(row);
        }
        ConfigRow row;
        // A lone n is shown by its number. As the label enters the bootstrap seed, that row draws
        // the same random stream as the row for the same n does once other sizes are added.
        row.n = rep.ns.size() == 1 ? std::to_string(rep.ns[0]) : "all";
        fill(row, c, 0);
        // Only the summary row carries the rank, mean rank and p-values, since they rest on all
        // common instances. plotData relies on this to find one ranked row per configuration.
        row.rank = rankOf[c];
        if (!rep.meanRanks.empty()) row.meanRank = rep.meanRanks[c];
        row.wilcoxonP = wp[c];
        row.wilcoxonHolm = wh[c];
        rep.rows.push_back(row);
    }
    return rep;
}

// Writes one line per report row. The header and the chain of values below are matched by position
// only, so a new column has to go into the same place in both.
void writeReportCsv(const Report& r, const std::string& path)
{
    CsvOut f;
    f << "config,n,los,lpokolen,prodzicielska,pmx1,pmx2,pmutacji,runs,ga_rpd_mean,ga_rpd_median,ga_rpd_best,"
         "ga_rpd_worst,ga_rpd_sd,ga_success,hybrid_rpd_mean,hybrid_rpd_median,hybrid_rpd_best,hybrid_rpd_worst,"
         "hybrid_rpd_sd,hybrid_success,time_mean_s,mean_rank,rank,wilcoxon_p,wilcoxon_p_holm,solver,all_runs,failed,"
         "timeout,invalid,mismatch,ga_rpd_q1,ga_rpd_q3,ga_rpd_ci_low,ga_rpd_ci_high,a12,a12_magnitude\n";
    auto opt = [](const std::optional<double>& x) { return x ? exactText(*x) : std::string("NA"); };
    for (const auto& row : r.rows) {
        const auto& p = row.parameters;
        // The genetic algorithm's settings mean nothing for an external solver, so they are
        // written as NA and not as whatever numbers the fields hold.
        auto param = [&p](std::int32_t v) { return p.builtIn() ? std::to_string(v) : std::string("NA"); };
        // The dash that marks missing pmx values in the report becomes NA, the mark used for
        // missing values in this table.
        auto cut = [](const std::string& x) { return x == "-" ? std::string("NA") : x; };
        f << csvField(row.config) << ',' << row.n << ',' << param(p.los) << ',' << param(p.lpokolen) << ','
          << param(p.prodzicielska) << ',' << cut(row.pmx1) << ',' << cut(row.pmx2) << ',' << param(p.pmutacji) << ','
          << row.runs << ',' << exactText(row.ga.mean)
          << ',' << exactText(row.ga.median) << ',' << exactText(row.ga.best) << ',' << exactText(row.ga.worst) << ','
          << exactText(row.ga.sd) << ',' << exactText(row.gaSuccess) << ',' << exactText(row.hybrid.mean) << ','
          << exactText(row.hybrid.median) << ',' << exactText(row.hybrid.best) << ',' << exactText(row.hybrid.worst)
          << ',' << exactText(row.hybrid.sd) << ',' << exactText(row.hybridSuccess) << ','
          << exactText(row.timeMean) << ',' << opt(row.meanRank) << ','
          << (row.rank ? std::to_string(*row.rank) : std::string("NA")) << ',' << opt(row.wilcoxonP) << ','
          << opt(row.wilcoxonHolm) << ',' << csvField(row.solver) << ',' << row.allRuns << ',' << row.failed << ','
          << row.timeout << ',' << row.invalid << ',' << row.mismatch << ',' << exactText(row.ga.q1) << ','
          << exactText(row.ga.q3) << ',' << exactText(row.gaCiLow) << ',' << exactText(row.gaCiHigh) << ','
          << opt(row.a12) << ',' << (row.a12 ? row.a12Magnitude : std::string("NA")) << '\n';
    }
    f.writeTo(path);
}

// Writes one line for each run of the store, whatever its status and whether or not its instance
// has an optimum, so it can hold more runs than the report counts.
void writeRunsCsv(const Store& store, const std::string& path)
{
    CsvOut f;
    f << "instance,n,config,replicate,seed,los,lpokolen,prodzicielska,pmx1,pmx2,pmutacji,heuristic_cmax,ga_cmax,"
         "hybrid_cmax,optimum,ga_rpd,hybrid_rpd,ga_hit,hybrid_hit,time_s,solver,status,cmax,rpd,claimed_cmax,order\n";
    for (const auto& r : store.runs()) {
        const RunOutcome& o = r.outcome;
        f << r.instance << ',' << r.n << ',' << csvField(r.config) << ',' << r.replicate << ',' << r.seed << ',';
        // A run that was not ok may still have left an order; its Cmax is then written beside its
        // status. Without either, the Cmax, RPD and order columns are NA.
        const bool hasCmax = r.ok() || !o.order.empty();
        // Both branches must write the same 14 columns, from los to hybrid_hit, or the columns
        // after them would shift. The external branch keeps the optimum and fills the other 13
        // with NA.
        if (r.builtIn()) {
            f << r.los << ',' << r.lpokolen << ',' << r.prodzicielska << ',' << r.pmx1 << ',' << r.pmx2 << ','
              << r.pmutacji << ',' << exactText(o.heuristicCmax) << ',' << exactText(o.gaCmax) << ','
              << exactText(o.hybridCmax) << ',';
            if (r.optimum)
                f << exactText(*r.optimum) << ',' << exactText(rpd(o.gaCmax, *r.optimum)) << ','
                  << exactText(rpd(o.hybridCmax, *r.optimum)) << ',' << int{o.gaCmax <= *r.optimum} << ','
                  << int{o.hybridCmax <= *r.optimum};
            else
                f << "NA,NA,NA,NA,NA";
        } else {
            f << "NA,NA,NA,NA,NA,NA,NA,NA,NA," << (r.optimum ? exactText(*r.optimum) : std::string("NA"))
              << ",NA,NA,NA,NA";
        }
        f << ',' << exactText(o.timeS) << ',' << csvField(r.solver) << ',' << statusName(o.status) << ','
          << (hasCmax ? exactText(o.cmax) : std::string("NA")) << ','
          << (hasCmax && r.optimum ? exactText(rpd(o.cmax, *r.optimum)) : std::string("NA")) << ','
          << (o.claimedCmax ? exactText(*o.claimedCmax) : std::string("NA")) << ','
          << (hasCmax ? o.order : std::string("NA")) << '\n';
    }
    f.writeTo(path);
}

// Writes the traces by generation. Optima are looked up once per instance beforehand, and a trace
// row must name an instance the store lists. The points that store.timeTraces() returns are not
// part of this table.
void writeTracesCsv(const Store& store, const std::string& path)
{
    CsvOut f;
    std::map<std::string, std::pair<int, std::optional<float>>> inst;
    for (const auto& i : store.instances())
        inst[i.id] = {i.jobs.n, i.optimum ? std::optional<float>(i.optimum->cmax) : std::nullopt};
    f << "instance,n,config,replicate,generation,best,mean,worst,optimum,best_rpd\n";
    for (const auto& t : store.traces()) {
        const auto& [n, o] = inst.find(t.instance)->second;
        f << t.instance << ',' << n << ',' << csvField(t.config) << ',' << t.replicate << ',' << t.row.generation << ','
          << exactText(t.row.best) << ',' << exactText(t.row.mean) << ',' << exactText(t.row.worst) << ','
          << (o ? exactText(*o) : "NA") << ',' << (o ? exactText(rpd(t.row.best, *o)) : "NA") << '\n';
    }
    f.writeTo(path);
}

// Writes one text file per instance and returns the paths in the store's order. Files with the
// same names in the folder are replaced.
std::vector<std::string> exportInstances(const Store& store, const std::string& dir)
{
    // Read and checked before anything is made: a store that is refused
    // leaves no folder behind.
    const auto instances = store.instances();
    // With an error code the call does not throw by itself, so the failure can be reported with
    // the folder's name. A folder that already exists is not an error.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw Error(shownText(dir) + ": nie można utworzyć katalogu: " + ec.message());
    std::vector<std::string> written;
    for (const auto& i : instances) {
        // The id is a plain name (the store refuses any other), so the file
        // stays inside DIR; the source is shown on one comment line.
        const std::string file = dir + "/" + i.id + ".txt";
        std::string text = "# " + i.id + ": " + shownText(i.source, 1000) + "\n";
        // The optimum is added as a second comment line, with the order that gives it, and only
        // when the store has one.
        if (i.optimum) text += "# C* = " + exactText(i.optimum->cmax) + " (" + i.optimum->order + ")\n";
        text += instanceText(i.jobs);
        // Each file is written whole, but the set is not: if a later one fails, those already
        // written stay in the folder.
        writeFileAtomically(file, text);
        written.push_back(file);
    }
    return written;
}

}  // namespace learnsched::lab
