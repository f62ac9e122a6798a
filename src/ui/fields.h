// The window's fields by name: every field with a text, as the window, the
// driver and the tests name them.
#pragma once

#include <string>

#include "model/problem_state.h"

namespace learnsched {

// The result fields first (the order in which the driver prints them), then
// the parameter fields, the job-count field and the 40 job fields.
enum class FieldId : int {
    HCmax, wynikh, TimeClock, wynikAG, GCmax, wynik1, G2Cmax, wynik2, G3Cmax, wynik3, G4Cmax, wynik4,
    SGCmax, wynikhg, TimeClockPZ, PZCmax, wynikpz,
    los, lpokolen, prodzicielska, pmx1, pmx2, pmutacji, MaskEdit1,
    a1,        // a1..a20 are a1 + 0..19
    e1 = a1 + kMaxJobs,  // e1..e20 are e1 + 0..19
};
inline constexpr int kFieldCount = static_cast<int>(FieldId::e1) + kMaxJobs;
inline constexpr int kResultFieldCount = static_cast<int>(FieldId::los);

inline constexpr FieldId aField(int job) { return static_cast<FieldId>(static_cast<int>(FieldId::a1) + job); }
inline constexpr FieldId eField(int job) { return static_cast<FieldId>(static_cast<int>(FieldId::e1) + job); }
inline constexpr bool isJobField(FieldId f) { return f >= FieldId::a1 && static_cast<int>(f) < kFieldCount; }
inline constexpr bool isResultField(FieldId f) { return static_cast<int>(f) < kResultFieldCount; }

// "los", "a7", "e20", "wynikpz", ...
std::string fieldName(FieldId f);
// The field of that name, or -1 when there is none.
int fieldByName(const std::string& name);

// The dash line the seven sequence labels show at start.
extern const char* const kDashLine;

}  // namespace learnsched
