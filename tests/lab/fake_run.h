// A deterministic stand-in for the solvers: what a run gives follows from
// the instance, the configuration and the seed alone, cheaply, so the
// runner, the store and the merge can be tested on thousands of runs.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "lab/seeds.h"
#include "lab/types.h"
#include "model/evaluation.h"
#include "model/instance.h"

namespace learnsched::lab::testing {

// The identity order and its value: a stand-in that the store, which
// checks every optimum against its order, believes.
inline std::string identityOrder(int n)
{
    std::vector<int> order;
    for (int i = 0; i < n; ++i) order.push_back(i);
    return orderText(order);
}

inline Optimum fakeOptimum(const Instance& j, const StopToken& = StopToken{})
{
    const ProblemState s = stateOf(j, RunParameters{});
    const HeuristicOrder identity = identitySequence<HeuristicOrder>();
    return {evaluateOrder(s, identity.data(), nullptr), identityOrder(j.n)};
}

struct FakeRun {
    std::atomic<long>* calls = nullptr;
    int sleepMicros = 0;
    RunOutcome operator()(const Instance& j, const Configuration& c, std::uint32_t seed,
                          const StopToken& = StopToken{}) const
    {
        if (calls) ++*calls;
        if (sleepMicros) std::this_thread::sleep_for(std::chrono::microseconds(sleepMicros));
        const float opt = fakeOptimum(j).cmax;
        const std::uint64_t h = splitMix64(seed ^ static_cast<std::uint64_t>(c.los) * 31u ^ c.pmutacji);
        RunOutcome o;
        // Larger populations do better: a configuration effect for the tests.
        const float gap = static_cast<float>(h % 1000) / (1000.0f * static_cast<float>(c.los) / 100.0f);
        o.heuristicCmax = opt * 1.2f;
        o.gaCmax = (h % 7 == 0) ? opt : opt * (1.0f + gap / 100.0f);
        o.hybridCmax = (h % 3 == 0) ? opt : (o.gaCmax + opt) / 2;
        o.heuristicOrder = o.gaOrder = o.hybridOrder = o.order = identityOrder(j.n);
        o.cmax = o.gaCmax;
        for (int g = 0; g <= c.lpokolen; ++g) {
            const float best = g == c.lpokolen ? o.gaCmax : o.gaCmax + static_cast<float>(c.lpokolen - g);
            o.trace.push_back({g, best, static_cast<double>(best) * 1.5, best * 2});
        }
        return o;
    }
};

}  // namespace learnsched::lab::testing
