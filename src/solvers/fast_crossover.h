// PMX crossover with every gene at once: the same children as pmxChildren,
// bit for bit, for every n and every pair of cut points.
//
// A gene outside the segment is only ever compared with the genes the
// segment brought in and replaced by their mapped values, which depend on
// the parents alone; so each gene's end value is the composition, in
// segment order, of the replacements "brought-in gene at k -> its mapped
// value", and every gene can take it at the same time: the genes lie in two
// vectors of 16 lanes (SSE2, which every x86-64 processor has), and one
// comparison and one blend replace a value wherever it stands.
#pragma once

#include <cstdint>
#include <utility>

#include "model/problem_state.h"

namespace learnsched {

// The lanes of a run's cut points, made once and used for every pair.
// Needs 0 <= cutStart and cutEnd <= 20, as pmxChildren does.
class PmxPlan {
public:
    PmxPlan(int n, int cutStart, int cutEnd);

    // Child 1 is the first parent with the second's segment, child 2 the
    // second with the first's, each repaired as pmxChildren repairs it.
    // Genes n..19 of the children are the parents'.
    std::pair<Genes, Genes> children(const Genes& first, const Genes& second) const;

private:
    alignas(16) std::int8_t inside_[32] = {};   // -1 in the segment's lanes cutStart..cutEnd-1
    alignas(16) std::int8_t outside_[32] = {};  // -1 where the repair scans go: 0..cutStart-1, cutEnd..n-1
    int cutStart_ = 0, cutEnd_ = 0;
};

inline std::pair<Genes, Genes> pmxChildrenFast(const Genes& first, const Genes& second, int n, int cutStart,
                                               int cutEnd)
{
    return PmxPlan(n, cutStart, cutEnd).children(first, second);
}

}  // namespace learnsched
