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

#include "model/errors.h"
#include "model/files.h"

namespace learnsched::lab {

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

std::string fixed(double x, int digits)
{
    if (std::isnan(x)) return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, x);
    return buf;
}

std::string pText(double p)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, p < 1e-4 ? "%.3e" : "%.6f", p);
    return buf;
}

}  // namespace

Report buildReport(const Store& store)
{
    Report rep;
    auto ex = store.experiment();
    if (!ex) throw Error(store.path() + ": baza nie zawiera eksperymentu");
    rep.experiment = *ex;
    const auto insts = store.instances();
    const auto cfgs = store.configurations();
    rep.instances = insts.size();
    rep.expectedRuns = insts.size() * cfgs.size() * static_cast<std::size_t>(ex->replications);
    for (const auto& i : insts)
        if (!i.optimum) ++rep.instancesWithoutOptimum;
    const auto runs = store.runs();
    std::set<int> ns;
    for (const auto& i : insts) ns.insert(i.jobs.n);
    rep.ns.assign(ns.begin(), ns.end());

    std::map<std::string, std::size_t> cfgAt, instAt;
    for (std::size_t c = 0; c < cfgs.size(); ++c) cfgAt[cfgs[c].id] = c;
    for (std::size_t i = 0; i < insts.size(); ++i) instAt[insts[i].id] = i;

    struct Acc {
        std::vector<double> ga, hy, time;
        std::size_t gaHit = 0, hyHit = 0, all = 0, failed = 0, timeout = 0, invalid = 0, mismatch = 0;
        std::set<std::int32_t> pmx1, pmx2;
    };
    struct Cell {
        double sum = 0;
        std::size_t ok = 0, notOk = 0;
    };
    // [config][n or 0 for all]
    std::vector<std::map<int, Acc>> acc(cfgs.size());
    // mean GA RPD per instance and configuration
    std::vector<std::vector<Cell>> cell(insts.size(), std::vector<Cell>(cfgs.size()));
    for (const auto& r : runs) {
        if (!r.optimum) continue;
        ++rep.runs;
        const auto c = cfgAt.find(r.config)->second;
        const double g = rpd(r.gaCmax(), *r.optimum), h = rpd(r.outcome.hybridCmax, *r.optimum);
        for (int key : {0, static_cast<int>(r.n)}) {
            if (key != 0 && rep.ns.size() < 2) continue;
            Acc& a = acc[c][key];
            ++a.all;
            a.time.push_back(r.outcome.timeS);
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
            if (r.builtIn()) {
                a.hy.push_back(h);
                a.hyHit += r.outcome.hybridCmax <= *r.optimum;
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

    // Friedman over the instances on which every configuration ran. A
    // configuration with a run that was not ok on an instance is last on
    // it: its value there is above every other.
    std::vector<std::vector<double>> blocks;
    constexpr double kWorst = std::numeric_limits<double>::max();
    for (const auto& row : cell) {
        if (std::any_of(row.begin(), row.end(), [](const Cell& x) { return x.ok + x.notOk == 0; })) continue;
        std::vector<double> b;
        bool worst = false;
        for (const auto& x : row) {
            worst = worst || x.notOk;
            b.push_back(x.notOk ? kWorst : x.sum / static_cast<double>(x.ok));
        }
        rep.worstRanked += worst;
        blocks.push_back(std::move(b));
    }
    rep.blocks = blocks.size();
    std::vector<double> meanRanks;
    std::vector<std::size_t> order(cfgs.size());
    for (std::size_t c = 0; c < cfgs.size(); ++c) order[c] = c;
    std::vector<double> meanRpd(cfgs.size(), NAN);
    for (std::size_t c = 0; c < cfgs.size(); ++c)
        if (acc[c].count(0)) meanRpd[c] = summarize(acc[c][0].ga).mean;
    if (!blocks.empty()) {
        rep.friedman = friedmanTest(blocks);
        meanRanks = friedmanMeanRanks(blocks);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (meanRanks[a] != meanRanks[b]) return meanRanks[a] < meanRanks[b];
            return meanRpd[a] < meanRpd[b];
        });
    } else {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return !std::isnan(meanRpd[a]) && (std::isnan(meanRpd[b]) || meanRpd[a] < meanRpd[b]);
        });
    }
    std::vector<int> rankOf(cfgs.size());
    for (std::size_t i = 0; i < order.size(); ++i) rankOf[order[i]] = static_cast<int>(i + 1);
    std::vector<std::optional<double>> wp(cfgs.size()), wh(cfgs.size());
    if (!order.empty()) {
        const std::size_t best = order[0];
        rep.best = cfgs[best].id;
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
                ps.push_back(t.defined ? t.p : 1.0);
                who.push_back(c);
            }
            const auto adj = holm(ps);
            for (std::size_t i = 0; i < who.size(); ++i) {
                wp[who[i]] = ps[i];
                wh[who[i]] = adj[i];
            }
        }
    }

    auto pmxText = [](const std::set<std::int32_t>& s) {
        return s.size() == 1 ? std::to_string(*s.begin()) : std::string("auto");
    };
    for (std::size_t c = 0; c < cfgs.size(); ++c) {
        // The summaries of one group of runs (one n, or all of them).
        auto summarizeInto = [&pmxText](ConfigRow& row, const Acc& a) {
            row.pmx1 = a.pmx1.empty() ? std::string("-") : pmxText(a.pmx1);
            row.pmx2 = a.pmx2.empty() ? std::string("-") : pmxText(a.pmx2);
            row.runs = a.ga.size();
            row.allRuns = a.all;
            row.failed = a.failed;
            row.timeout = a.timeout;
            row.invalid = a.invalid;
            row.mismatch = a.mismatch;
            row.ga = summarize(a.ga);
            if (a.ga.empty()) row.ga.mean = row.ga.median = row.ga.best = row.ga.worst = row.ga.sd = NAN;
            row.hybrid = summarize(a.hy);
            if (a.hy.empty()) row.hybrid.mean = row.hybrid.median = row.hybrid.best = row.hybrid.worst = row.hybrid.sd = NAN;
            // A run that was not ok did not reach C*.
            row.gaSuccess = static_cast<double>(a.gaHit) / static_cast<double>(a.all);
            row.hybridSuccess = a.hy.empty() ? NAN : static_cast<double>(a.hyHit) / static_cast<double>(a.hy.size());
            row.timeMean = summarize(a.time).mean;
        };
        for (auto& [key, a] : acc[c]) {
            if (key == 0) continue;
            ConfigRow row;
            row.config = cfgs[c].id;
            row.solver = cfgs[c].solver;
            row.n = std::to_string(key);
            row.parameters = cfgs[c];
            summarizeInto(row, a);
            rep.rows.push_back(row);
        }
        ConfigRow row;
        row.config = cfgs[c].id;
        row.solver = cfgs[c].solver;
        row.n = rep.ns.size() == 1 ? std::to_string(rep.ns[0]) : "all";
        row.parameters = cfgs[c];
        if (acc[c].count(0)) {
            summarizeInto(row, acc[c].at(0));
        } else {
            row.pmx1 = row.pmx2 = "auto";
            row.ga.mean = row.ga.median = row.ga.best = row.ga.worst = row.ga.sd = NAN;
            row.hybrid = row.ga;
            row.gaSuccess = row.hybridSuccess = row.timeMean = NAN;
        }
        row.rank = rankOf[c];
        if (!meanRanks.empty()) row.meanRank = meanRanks[c];
        row.wilcoxonP = wp[c];
        row.wilcoxonHolm = wh[c];
        rep.rows.push_back(row);
    }
    return rep;
}

std::string reportText(const Report& r)
{
    std::string t;
    auto line = [&t](const std::string& s) { t += s + "\n"; };
    line("Eksperyment: " + r.experiment.name + " (ziarno " + std::to_string(r.experiment.masterSeed) + ", " +
         countText(r.experiment.replications, "powtórzenie", "powtórzenia", "powtórzeń") + ")");
    std::string ns;
    for (int n : r.ns) ns += (ns.empty() ? "" : ", ") + std::to_string(n);
    line("Instancje: " + std::to_string(r.instances) + " (n = " + ns + "), przebiegi: " + std::to_string(r.runs) +
         " z " + std::to_string(r.expectedRuns));
    if (r.instancesWithoutOptimum)
        line("Uwaga: " +
             countText(static_cast<long long>(r.instancesWithoutOptimum), "instancja", "instancje", "instancji") +
             " bez optimum; ich przebiegi pominięto");
    line("");
    line("RPD = 100·(Cmax − C*)/C*; AG: najlepszy osobnik algorytmu genetycznego, hybryda: po zamianach par;");
    line("trafienia: udział przebiegów, które osiągnęły C*.");
    line("");
    char buf[512];
    std::snprintf(buf, sizeof buf, "%-10s %4s %5s %6s %4s %5s %4s %4s %6s | %8s %8s %8s %8s %8s %6s | %8s %6s | %8s %4s",
                  "konfig.", "n", "przeb", "los", "lpok", "prodz", "pmx1", "pmx2", "pmut", "AG śr", "mediana",
                  "najlep.", "najgor.", "odch.st", "traf.", "hybr.śr", "traf.", "czas[s]", "rang");
    line(buf);
    for (const auto& row : r.rows) {
        const auto& p = row.parameters;
        auto param = [&p](std::int32_t v) { return p.builtIn() ? std::to_string(v) : std::string("-"); };
        std::snprintf(buf, sizeof buf,
                      "%-10s %4s %5zu %6s %4s %5s %4s %4s %6s | %8s %8s %8s %8s %8s %6s | %8s %6s | %8s %4s",
                      row.config.c_str(), row.n.c_str(), row.runs, param(p.los).c_str(), param(p.lpokolen).c_str(),
                      param(p.prodzicielska).c_str(), row.pmx1.c_str(), row.pmx2.c_str(), param(p.pmutacji).c_str(),
                      fixed(row.ga.mean, 4).c_str(), fixed(row.ga.median, 4).c_str(), fixed(row.ga.best, 4).c_str(),
                      fixed(row.ga.worst, 4).c_str(), fixed(row.ga.sd, 4).c_str(), fixed(row.gaSuccess, 3).c_str(),
                      fixed(row.hybrid.mean, 4).c_str(), fixed(row.hybridSuccess, 3).c_str(),
                      fixed(row.timeMean, 3).c_str(), row.rank ? std::to_string(*row.rank).c_str() : "");
        line(buf);
    }
    // Runs that are not ok, and claims that are not the order's value.
    bool anyProblem = false;
    for (const auto& row : r.rows)
        anyProblem = anyProblem || (row.rank && row.failed + row.timeout + row.invalid + row.mismatch > 0);
    if (anyProblem) {
        line("");
        line("Przebiegi, które nie są ok (nieudane / przekroczony czas / błędna odpowiedź), i niezgodne cmax:");
        for (const auto& row : r.rows) {
            if (!row.rank || row.failed + row.timeout + row.invalid + row.mismatch == 0) continue;
            line("  " + row.config + ": " + std::to_string(row.failed) + " / " + std::to_string(row.timeout) + " / " +
                 std::to_string(row.invalid) + " z " + std::to_string(row.allRuns) + ", niezgodne cmax: " +
                 std::to_string(row.mismatch));
        }
        if (r.worstRanked)
            line("Konfiguracja z przebiegiem, który nie jest ok, dostaje na tej instancji najgorszą rangę (" +
                 countText(static_cast<long long>(r.worstRanked), "instancja", "instancje", "instancji") + ").");
    }
    line("");
    line("Ranking (średnia ranga w teście Friedmana, wartość: średnie RPD AG na instancji; " +
         countText(static_cast<long long>(r.blocks), "instancja", "instancje", "instancji") + " jako bloki):");
    std::vector<const ConfigRow*> ranked;
    for (const auto& row : r.rows)
        if (row.rank) ranked.push_back(&row);
    std::sort(ranked.begin(), ranked.end(), [](auto* a, auto* b) { return *a->rank < *b->rank; });
    for (const auto* row : ranked) {
        std::snprintf(buf, sizeof buf, "%3d. %-10s średnia ranga %s, średnie RPD AG %s", *row->rank,
                      row->config.c_str(), row->meanRank ? fixed(*row->meanRank, 3).c_str() : "-",
                      fixed(row->ga.mean, 4).c_str());
        line(buf);
    }
    line("");
    const int df = static_cast<int>(ranked.size()) - 1;
    if (r.friedman.defined) {
        std::snprintf(buf, sizeof buf, "Friedman chi2 = %.6f, df = %d, p = %s", r.friedman.statistic, df,
                      pText(r.friedman.p).c_str());
        line(buf);
    } else {
        line("Friedman chi2 = NA, df = " + std::to_string(df) + ", p = NA (za mało danych albo wszystkie wartości równe)");
    }
    bool any = false;
    for (const auto* row : ranked)
        if (row->wilcoxonP) any = true;
    if (any) {
        line("");
        line("Test Wilcoxona (rangowanych znaków) konfiguracji " + r.best +
             " przeciw każdej innej, p skorygowane metodą Holma:");
        for (const auto* row : ranked) {
            if (!row->wilcoxonP) continue;
            std::snprintf(buf, sizeof buf, "  %-10s p = %s, p (Holm) = %s", row->config.c_str(),
                          pText(*row->wilcoxonP).c_str(), pText(*row->wilcoxonHolm).c_str());
            line(buf);
        }
    }
    return t;
}

void writeReportCsv(const Report& r, const std::string& path)
{
    CsvOut f;
    f << "config,n,los,lpokolen,prodzicielska,pmx1,pmx2,pmutacji,runs,ga_rpd_mean,ga_rpd_median,ga_rpd_best,"
         "ga_rpd_worst,ga_rpd_sd,ga_success,hybrid_rpd_mean,hybrid_rpd_median,hybrid_rpd_best,hybrid_rpd_worst,"
         "hybrid_rpd_sd,hybrid_success,time_mean_s,mean_rank,rank,wilcoxon_p,wilcoxon_p_holm,solver,all_runs,failed,"
         "timeout,invalid,mismatch\n";
    auto opt = [](const std::optional<double>& x) { return x ? exactText(*x) : std::string("NA"); };
    for (const auto& row : r.rows) {
        const auto& p = row.parameters;
        auto param = [&p](std::int32_t v) { return p.builtIn() ? std::to_string(v) : std::string("NA"); };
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
          << row.timeout << ',' << row.invalid << ',' << row.mismatch << '\n';
    }
    f.writeTo(path);
}

void writeRunsCsv(const Store& store, const std::string& path)
{
    CsvOut f;
    f << "instance,n,config,replicate,seed,los,lpokolen,prodzicielska,pmx1,pmx2,pmutacji,heuristic_cmax,ga_cmax,"
         "hybrid_cmax,optimum,ga_rpd,hybrid_rpd,ga_hit,hybrid_hit,time_s,solver,status,cmax,rpd,claimed_cmax,order\n";
    for (const auto& r : store.runs()) {
        const RunOutcome& o = r.outcome;
        f << r.instance << ',' << r.n << ',' << csvField(r.config) << ',' << r.replicate << ',' << r.seed << ',';
        const bool hasCmax = r.ok() || !o.order.empty();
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

std::vector<std::string> exportInstances(const Store& store, const std::string& dir)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw Error(shownText(dir) + ": nie można utworzyć katalogu: " + ec.message());
    std::vector<std::string> written;
    for (const auto& i : store.instances()) {
        // The id is a plain name (the store refuses any other), so the file
        // stays inside DIR; the source is shown on one comment line.
        const std::string file = dir + "/" + i.id + ".txt";
        std::string text = "# " + i.id + ": " + shownText(i.source, 1000) + "\n";
        if (i.optimum) text += "# C* = " + exactText(i.optimum->cmax) + " (" + i.optimum->order + ")\n";
        text += instanceText(i.jobs);
        writeFileAtomically(file, text);
        written.push_back(file);
    }
    return written;
}

double quantile(std::vector<double> v, double q)
{
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const double h = (static_cast<double>(v.size()) - 1) * q;
    const auto lo = static_cast<std::size_t>(std::floor(h));
    const auto hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (h - static_cast<double>(lo)) * (v[hi] - v[lo]);
}

std::vector<PlotSeries> plotSeries(const Store& store)
{
    const auto cfgs = store.configurations();
    std::map<std::string, float> opt;
    for (const auto& i : store.instances())
        if (i.optimum) opt[i.id] = i.optimum->cmax;
    std::map<std::string, std::size_t> at;
    std::vector<PlotSeries> out(cfgs.size());
    for (std::size_t c = 0; c < cfgs.size(); ++c) {
        out[c].config = cfgs[c].id;
        at[cfgs[c].id] = c;
        std::string varying;
        auto add = [&](const char* name, auto field) {
            for (const auto& other : cfgs)
                if (field(other) != field(cfgs[c])) {
                    const auto v = field(cfgs[c]);
                    varying += std::string(varying.empty() ? "" : ", ") + name + " " +
                               (v < 0 ? std::string("auto") : std::to_string(v));
                    return;
                }
        };
        add("los", [](const Configuration& x) { return x.los; });
        add("lpokolen", [](const Configuration& x) { return x.lpokolen; });
        add("prodzicielska", [](const Configuration& x) { return x.prodzicielska; });
        add("pmx1", [](const Configuration& x) { return x.pmx1.value_or(-1); });
        add("pmutacji", [](const Configuration& x) { return x.pmutacji; });
        out[c].label = varying.empty() ? cfgs[c].id : cfgs[c].id + ": " + varying;
    }
    for (const auto& r : store.runs())
        if (r.optimum && r.ok()) out[at.find(r.config)->second].gaRpd.push_back(rpd(r.gaCmax(), *r.optimum));
    // Per configuration, per generation, the RPD of every run's best.
    std::vector<std::vector<std::vector<double>>> perGen(cfgs.size());
    std::vector<std::vector<std::size_t>> reached(cfgs.size());
    std::vector<std::size_t> runsOf(cfgs.size(), 0);
    std::string lastRun;
    bool hit = false;
    std::size_t c = 0;
    for (const auto& t : store.traces()) {
        auto o = opt.find(t.instance);
        if (o == opt.end()) continue;
        const std::string runId = t.instance + "|" + t.config + "|" + std::to_string(t.replicate);
        c = at.find(t.config)->second;
        if (runId != lastRun) {
            lastRun = runId;
            hit = false;
            ++runsOf[c];
        }
        const auto g = static_cast<std::size_t>(t.row.generation);
        if (perGen[c].size() <= g) perGen[c].resize(g + 1);
        if (reached[c].size() <= g) reached[c].resize(g + 1, 0);
        perGen[c][g].push_back(rpd(t.row.best, o->second));
        hit = hit || t.row.best <= o->second;
        if (hit) ++reached[c][g];
    }
    for (std::size_t k = 0; k < cfgs.size(); ++k) {
        for (std::size_t g = 0; g < perGen[k].size(); ++g) {
            out[k].q1.push_back(quantile(perGen[k][g], 0.25));
            out[k].median.push_back(quantile(perGen[k][g], 0.5));
            out[k].q3.push_back(quantile(perGen[k][g], 0.75));
            out[k].reached.push_back(runsOf[k] ? static_cast<double>(reached[k][g]) / static_cast<double>(runsOf[k])
                                               : 0.0);
        }
    }
    return out;
}

}  // namespace learnsched::lab
