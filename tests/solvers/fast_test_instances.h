// Instances for the tests of the fast paths: drawn as the window's draw
// button draws them (from a preset's ranges, with a private generator so
// the session's random stream is left alone), typed, and built to tie.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/problem_state.h"

namespace learnsched::testing {

struct Ranges {
    const char* name;
    std::int32_t aMax;
    float bMax;
    std::int32_t eMax;
    float LMax;
};

// The four presets and the ranges in force at start.
inline const std::vector<Ranges>& allRanges()
{
    static const std::vector<Ranges> r = {
        {"par1", 500, 0.1f, 10, 2.0f},   {"par2", 500, 0.05f, 100, 1.0f}, {"par3", 1000, 0.001f, 4, 4.0f},
        {"par4", 10, 0.1f, 10, 0.1f},    {"start", 1000, 0.1f, 10, 2.0f},
    };
    return r;
}

// A 15-bit draw from a private generator.
inline std::int32_t draw15(std::mt19937& g) { return static_cast<std::int32_t>(g() & 0x7FFFu); }

// Jobs 0..n-1 drawn from the ranges the way the draw button draws them:
// b, e, L, a, job after job.
inline void drawInstance(ProblemState& s, int n, const Ranges& r, std::mt19937& g)
{
    s.n = n;
    for (int i = 0; i < n; ++i) {
        s.b[i] = static_cast<float>(static_cast<long double>(draw15(g)) * r.bMax / 32768.0L);
        s.e[i] = 1 + static_cast<std::int32_t>((static_cast<std::int64_t>(draw15(g)) * r.eMax) / 32768);
        s.L[i] = static_cast<float>(static_cast<long double>(draw15(g)) * r.LMax / 32768.0L);
        s.a[i] = static_cast<float>(static_cast<long double>(draw15(g) * r.aMax) / 32768.0L);
    }
}

// Typed jobs: a in 1..999 with up to two decimals, e in 1..99 (b and L keep
// the default table's values).
inline void typeInstance(ProblemState& s, int n, std::mt19937& g)
{
    s.n = n;
    for (int i = 0; i < n; ++i) {
        s.a[i] = static_cast<float>(1 + static_cast<int>(g() % 99900u)) / 100.0f;
        s.e[i] = 1 + static_cast<std::int32_t>(g() % 99u);
    }
}

// The kinds of instance the fast paths are proved on.
enum class Kind { Par1, Par2, Par3, Par4, StartRanges, Typed, TwinJobs, OnlyADiffers, AllIdentical, ManyTies };

inline const std::vector<Kind>& allKinds()
{
    static const std::vector<Kind> k = {Kind::Par1,    Kind::Par2,         Kind::Par3,         Kind::Par4,
                                        Kind::StartRanges, Kind::Typed,    Kind::TwinJobs,     Kind::OnlyADiffers,
                                        Kind::AllIdentical, Kind::ManyTies};
    return k;
}

inline std::string kindName(Kind k)
{
    switch (k) {
    case Kind::Par1: return "par1";
    case Kind::Par2: return "par2";
    case Kind::Par3: return "par3";
    case Kind::Par4: return "par4";
    case Kind::StartRanges: return "start ranges";
    case Kind::Typed: return "typed";
    case Kind::TwinJobs: return "jobs with identical parameters";
    case Kind::OnlyADiffers: return "jobs that differ only in a";
    case Kind::AllIdentical: return "all jobs identical";
    case Kind::ManyTies: return "optimum tied many times";
    }
    return "";
}

// A fresh state holding an instance of the kind with n jobs.
inline ProblemState makeInstance(Kind kind, int n, std::mt19937& g)
{
    ProblemState s;
    switch (kind) {
    case Kind::Par1: drawInstance(s, n, allRanges()[0], g); break;
    case Kind::Par2: drawInstance(s, n, allRanges()[1], g); break;
    case Kind::Par3: drawInstance(s, n, allRanges()[2], g); break;
    case Kind::Par4: drawInstance(s, n, allRanges()[3], g); break;
    case Kind::StartRanges: drawInstance(s, n, allRanges()[4], g); break;
    case Kind::Typed: typeInstance(s, n, g); break;
    case Kind::TwinJobs:
        // Drawn, then about half of the jobs copy another job whole.
        drawInstance(s, n, allRanges()[g() % 5u], g);
        for (int i = 0; i < n; ++i) {
            if (g() % 2u) continue;
            const int from = static_cast<int>(g() % static_cast<unsigned>(n));
            s.a[i] = s.a[from], s.b[i] = s.b[from], s.e[i] = s.e[from], s.L[i] = s.L[from];
        }
        break;
    case Kind::OnlyADiffers:
        // One drawn job's b, e and L for all; a drawn per job, some a repeat.
        drawInstance(s, n, allRanges()[g() % 5u], g);
        for (int i = 1; i < n; ++i) {
            s.b[i] = s.b[0], s.e[i] = s.e[0], s.L[i] = s.L[0];
            if (g() % 3u == 0) s.a[i] = s.a[g() % static_cast<unsigned>(i)];
        }
        break;
    case Kind::AllIdentical:
        drawInstance(s, n, allRanges()[g() % 5u], g);
        for (int i = 1; i < n; ++i) s.a[i] = s.a[0], s.b[i] = s.b[0], s.e[i] = s.e[0], s.L[i] = s.L[0];
        break;
    case Kind::ManyTies:
        // Few distinct jobs with small whole times: every sum is exact, so
        // many orders share each value, the optimum's included.
        for (int i = 0; i < n; ++i) {
            const int type = static_cast<int>(g() % 3u);
            s.a[i] = static_cast<float>(8 * (1 + type) + static_cast<int>(g() % 2u));
            s.b[i] = type == 0 ? 0.0f : 1.0f;
            s.e[i] = 1 + type;
            s.L[i] = type == 2 ? 1.0f : 0.0f;
        }
        s.n = n;
        break;
    }
    return s;
}

}  // namespace learnsched::testing
