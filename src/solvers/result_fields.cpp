/*
 * Looks a field's name up by its numeric value, so the table must keep the enum's order; values
 * outside it give an empty string.
 */
#include "solvers/commands.h"

namespace learnsched {

const char* resultFieldName(ResultField field)
{
    static const char* const names[kResultFieldCount] = {
        "HCmax",  "wynikh", "TimeClock", "wynikAG", "GCmax",       "wynik1", "G2Cmax", "wynik2", "G3Cmax",
        "wynik3", "G4Cmax", "wynik4",    "SGCmax",  "wynikhg", "TimeClockPZ", "PZCmax", "wynikpz",
    };
    const int i = static_cast<int>(field);
    return i >= 0 && i < kResultFieldCount ? names[i] : "";
}

}  // namespace learnsched
