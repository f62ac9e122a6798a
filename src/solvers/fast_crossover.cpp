#include "solvers/fast_crossover.h"

#include <emmintrin.h>

#include <cstring>

namespace learnsched {

namespace {

// Genes as two vectors of 16 lanes (lanes 20..31 unused).
struct GeneLanes {
    __m128i low, high;
};

GeneLanes lanesAt(const std::int8_t* p)
{
    return {_mm_load_si128(reinterpret_cast<const __m128i*>(p)),
            _mm_load_si128(reinterpret_cast<const __m128i*>(p + 16))};
}

// Genes 0..15 in one load and 16..19 in another, lanes 20..31 zero (not
// by way of a copy on the stack, whose narrower stores a wide load could
// not take over).
GeneLanes loadGenes(const Genes& genes)
{
    static_assert(sizeof(Genes) == 20, "16 genes and 4");
    std::int32_t high;
    std::memcpy(&high, genes.data() + 16, 4);
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(genes.data())), _mm_cvtsi32_si128(high)};
}

// Where x holds `value` and `where` is set, `replacement`; elsewhere x.
GeneLanes replaced(const GeneLanes& x, const GeneLanes& where, std::int8_t value, std::int8_t replacement)
{
    const __m128i v = _mm_set1_epi8(value);
    const __m128i r = _mm_set1_epi8(replacement);
    const __m128i hitLow = _mm_and_si128(_mm_cmpeq_epi8(x.low, v), where.low);
    const __m128i hitHigh = _mm_and_si128(_mm_cmpeq_epi8(x.high, v), where.high);
    return {_mm_or_si128(_mm_and_si128(hitLow, r), _mm_andnot_si128(hitLow, x.low)),
            _mm_or_si128(_mm_and_si128(hitHigh, r), _mm_andnot_si128(hitHigh, x.high))};
}

// Where `where` is set, y; elsewhere x.
GeneLanes blended(const GeneLanes& x, const GeneLanes& y, const GeneLanes& where)
{
    return {_mm_or_si128(_mm_and_si128(where.low, y.low), _mm_andnot_si128(where.low, x.low)),
            _mm_or_si128(_mm_and_si128(where.high, y.high), _mm_andnot_si128(where.high, x.high))};
}

// One child: `own` with `other`'s segment, repaired. mapped[k] starts as
// own[k] and follows the ascending pass over the segment, for every k at
// once; then the brought-in genes other[k] are replaced, k ascending, in
// the lanes the repair scans cover.
inline Genes child(const GeneLanes& own, const GeneLanes& other, const Genes& ownGenes, const Genes& otherGenes,
            const GeneLanes& inside, const GeneLanes& outside, int cutStart, int cutEnd)
{
    const GeneLanes every{_mm_set1_epi8(-1), _mm_set1_epi8(-1)};
    GeneLanes mapped = own;
    for (int m = cutStart; m < cutEnd; ++m) mapped = replaced(mapped, every, otherGenes[m], ownGenes[m]);
    alignas(16) std::int8_t mappedLanes[32];
    _mm_store_si128(reinterpret_cast<__m128i*>(mappedLanes), mapped.low);
    _mm_store_si128(reinterpret_cast<__m128i*>(mappedLanes + 16), mapped.high);

    GeneLanes result = blended(own, other, inside);
    for (int k = cutStart; k < cutEnd; ++k) result = replaced(result, outside, otherGenes[k], mappedLanes[k]);
    // Genes 0..15 from the low lanes, 16..19 from the first four high ones.
    Genes g;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g.data()), result.low);
    const std::int32_t high = _mm_cvtsi128_si32(result.high);
    std::memcpy(g.data() + 16, &high, 4);
    return g;
}

}  // namespace

PmxPlan::PmxPlan(int n, int cutStart, int cutEnd) : cutStart_(cutStart), cutEnd_(cutEnd)
{
    for (int j = 0; j < kMaxJobs; ++j) {
        if (j >= cutStart && j < cutEnd) inside_[j] = -1;
        if (j < cutStart || (j >= cutEnd && j < n)) outside_[j] = -1;
    }
}

std::pair<Genes, Genes> PmxPlan::children(const Genes& first, const Genes& second) const
{
    const GeneLanes one = loadGenes(first), two = loadGenes(second);
    const GeneLanes inside = lanesAt(inside_), outside = lanesAt(outside_);
    return {child(one, two, first, second, inside, outside, cutStart_, cutEnd_),
            child(two, one, second, first, inside, outside, cutStart_, cutEnd_)};
}

}  // namespace learnsched
