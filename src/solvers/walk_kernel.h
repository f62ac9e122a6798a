// The initial walk's exchanges for 64 records at once.
//
// A record's walk exchanges positions of the walk's sequence in a fixed
// order, each exchange kept or undone by its own draw; which positions end
// where depends on the record's draws alone, not on the sequence. So the
// kernels apply the exchanges to the identity, one vector lane per record,
// 64 records side by side, and hand back for each record where each
// position's job comes from. The caller then takes the 64 records in turn
// from the walk's sequence, one look-up per position each.
//
// The kernels take plain tables and nothing else, because each is compiled
// for its own instruction set: nothing they define may be shared with code
// compiled for another.
#pragma once

#include <cstdint>

namespace learnsched {

inline constexpr int kWalkLanes = 64;

struct WalkLanes {
    int n = 0;                        // 2..20
    std::int32_t acceptFrom = 0;      // a draw r accepts its exchange when r >= acceptFrom
    std::uint32_t laneMul[kWalkLanes + 1] = {};  // the generator's step taken k * n(n-1)/2 times:
    std::uint32_t laneAdd[kWalkLanes + 1] = {};  // state <- state * laneMul[k] + laneAdd[k]
};

// From the state before record 0 of a block: from[i * kWalkLanes + r], the
// position of the walk's sequence whose job is at position i after record
// r's exchanges but the last (0 with n-1); acceptLast[r], 1 when that last
// exchange is accepted.
void walkBlockPortable(const WalkLanes& w, std::uint32_t state, std::int8_t* from, std::uint8_t* acceptLast);
void walkBlockAvx2(const WalkLanes& w, std::uint32_t state, std::int8_t* from, std::uint8_t* acceptLast);
void walkBlockAvx512(const WalkLanes& w, std::uint32_t state, std::int8_t* from, std::uint8_t* acceptLast);

}  // namespace learnsched
