// A simulated annealing for learnsched-lab, as a researcher's own solver in
// C++ would be: it reads the instance file with a few lines of its own,
// anneals over pairwise exchanges and prints what the lab reads.
//
//   annealing --instance FILE --seed S --time-limit T [--iterations N] [--t0 X]
//
// Standard output: "trace SECONDS CMAX" whenever the best improves, then
// "order J1 ... Jn" and "cmax X". The run is bounded by its iterations, so
// the same seed gives the same order; the time limit is a safety net.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Job {
    double a, b, L;
    long e;
};

double cmax(const std::vector<int>& order, const std::vector<Job>& jobs)
{
    long experience = 0;
    double total = 0;
    for (int j : order) {
        experience += jobs[j].e;
        total += jobs[j].a - jobs[j].b * std::pow(static_cast<double>(experience), jobs[j].L);
    }
    return std::isnan(total) ? INFINITY : total;
}

// SplitMix64: the same stream from the same seed on every machine.
struct Random {
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
    int below(int k) { return static_cast<int>(next() % static_cast<std::uint64_t>(k)); }
};

}  // namespace

int main(int argc, char** argv)
{
    std::string file;
    std::uint64_t seed = 0;
    double limit = 1, t0 = 10;
    long iterations = 20000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--instance") file = v;
        else if (k == "--seed") seed = std::strtoull(v.c_str(), nullptr, 10);
        else if (k == "--time-limit") limit = std::strtod(v.c_str(), nullptr);
        else if (k == "--iterations") iterations = std::strtol(v.c_str(), nullptr, 10);
        else if (k == "--t0") t0 = std::strtod(v.c_str(), nullptr);
        else std::cerr << "unknown option " << k << " ignored\n";
    }
    // The instance: '#' comments, n, then n lines "a b e L".
    std::ifstream in(file);
    std::stringstream text;
    for (std::string line; std::getline(in, line);) text << line.substr(0, line.find('#')) << '\n';
    int n = 0;
    text >> n;
    std::vector<Job> jobs(static_cast<std::size_t>(n > 0 ? n : 0));
    for (auto& j : jobs) text >> j.a >> j.b >> j.e >> j.L;
    if (!in.eof() || n < 1 || !text) {
        std::cerr << "cannot read the instance " << file << '\n';
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    Random random{seed};
    std::vector<int> order(jobs.size());
    for (int i = 0; i < n; ++i) order[i] = i;
    for (int i = n - 1; i > 0; --i) std::swap(order[i], order[random.below(i + 1)]);
    double current = cmax(order, jobs), best = current;
    std::vector<int> bestOrder = order;
    std::printf("trace %.6f %.17g\n", elapsed(), best);
    for (long k = 0; k < iterations && n > 1; ++k) {
        if ((k & 1023) == 0 && elapsed() > 0.8 * limit) break;
        const double temperature = t0 * (1.0 - static_cast<double>(k) / static_cast<double>(iterations)) + 1e-9;
        const int i = random.below(n), j = random.below(n);
        std::swap(order[i], order[j]);
        const double value = cmax(order, jobs);
        if (value <= current || random.unit() < std::exp((current - value) / temperature)) {
            current = value;
            if (value < best) {
                best = value;
                bestOrder = order;
                std::printf("trace %.6f %.17g\n", elapsed(), best);
            }
        } else {
            std::swap(order[i], order[j]);
        }
    }
    std::printf("order");
    for (int j : bestOrder) std::printf(" %d", j);
    std::printf("\ncmax %.17g\n", best);
    return 0;
}
