#include "solvers/fast_walk.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "solvers/genetic.h"
#include "solvers/walk_kernel.h"

namespace learnsched {

void buildInitialPopulationFast(ProblemState& s, RandomStream& random, std::span<Individual> population,
                                const Evaluator& evaluate, ProgressGate* gate, const Kernels& kernels)
{
    const int n = s.n;
    if (n < 2 || n > kMaxJobs) {
        buildInitialPopulation(s, random, population, evaluate, gate);
        return;
    }
    const std::int64_t trials = n * (n - 1) / 2;
    WalkLanes lanes;
    lanes.n = n;
    // 1 + floor(r(n-1)/32768) > n div 2 exactly when r(n-1) >= (n div 2) * 32768,
    // that is when r >= ceil((n div 2) * 32768 / (n-1)).
    lanes.acceptFrom = ((n / 2) * 32768 + (n - 2)) / (n - 1);
    const RandomStream::Jump record = RandomStream::jump(trials);
    RandomStream::Jump lane;  // r records' draws
    for (int r = 0; r <= kWalkLanes; ++r) {
        lanes.laneMul[r] = lane.mul;
        lanes.laneAdd[r] = lane.add;
        lane = lane.then(record);
    }

    // The walk's accepted state, as bytes (job indices below 20).
    std::int8_t seq[kMaxJobs] = {};
    for (int i = 0; i < n; ++i) seq[i] = static_cast<std::int8_t>(s.bestSeq[i]);
    std::uint32_t blockState = random.state();
    alignas(64) std::int8_t from[kMaxJobs * kWalkLanes];
    alignas(64) std::uint8_t acceptLast[kWalkLanes];
    const std::int64_t total = static_cast<std::int64_t>(population.size());
    const CostTable* const table = evaluate.table();
    Individual* pending[16];
    int pendingCount = 0;
    auto flush = [&] {
        if (pendingCount == 16) {
            float values[16];
            table->evaluateSixteen(pending, values);
            for (int m = 0; m < 16; ++m) pending[m]->cmax = values[m];
        } else {
            for (int m = 0; m < pendingCount; ++m) pending[m]->cmax = table->evaluateIndividual(*pending[m]);
        }
        pendingCount = 0;
    };

    for (std::int64_t first = 0; first < total; first += kWalkLanes) {
        // Blocks start at multiples of 64, so every 1024th record is a
        // block's first.
        if (gate && (first & 1023) == 0) gate->check(Phase::InitialPopulation, first, total);
        const int count = static_cast<int>(std::min<std::int64_t>(kWalkLanes, total - first));
        kernels.walk(lanes, blockState, from, acceptLast);
        for (int r = 0; r < count; ++r) {
            Individual& record = population[static_cast<std::size_t>(first + r)];
            // The sequence after every exchange but the last, looked up from
            // the walk's; the last exchanges positions 0 and n-1, and the
            // genes are that trial, accepted or not.
            std::int8_t next[kMaxJobs] = {};
            for (int i = 0; i < n; ++i) next[i] = seq[from[i * kWalkLanes + r]];
            Genes& genes = record.genes;
            std::memcpy(genes.data(), next, kMaxJobs);
            std::swap(genes[0], genes[static_cast<std::size_t>(n - 1)]);
            std::memcpy(seq, acceptLast[r] ? genes.data() : next, kMaxJobs);
            if (!table) {
                // The stream and the shared sequences as the reference
                // leaves them after this record, before its evaluation can
                // report or raise.
                random.setState(lanes.laneMul[r + 1] * blockState + lanes.laneAdd[r + 1]);
                for (int j = 0; j < n; ++j) {
                    s.bestSeq[j] = seq[j];
                    s.workSeq[j] = genes[j];
                }
                record.cmax = evaluate.individual(record);
                continue;
            }
            // With the table (which reads nothing the walk changes, and
            // reports and raises nothing) sixteen records are evaluated
            // together, always before the next progress check; the stream
            // and the shared sequences are brought up to date once a block,
            // before it too.
            pending[pendingCount++] = &record;
            if (pendingCount == 16) flush();
        }
        blockState = lanes.laneMul[count] * blockState + lanes.laneAdd[count];
        if (table && count > 0) {
            random.setState(blockState);
            const Genes& last = population[static_cast<std::size_t>(first + count - 1)].genes;
            for (int j = 0; j < n; ++j) {
                s.bestSeq[j] = seq[j];
                s.workSeq[j] = last[j];
            }
            flush();
        }
    }
}

}  // namespace learnsched
