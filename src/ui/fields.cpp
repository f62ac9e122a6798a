/*
 * Names the window's fields in both directions. Ids before a1 index a table, the job ids get a
 * letter and a number, and fieldByName searches by building each name in turn.
 */
#include "ui/fields.h"

namespace learnsched {

const char* const kDashLine =
    "- - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -";

std::string fieldName(FieldId f)
{
    static const char* const named[] = {
        "HCmax",  "wynikh",  "TimeClock", "wynikAG",     "GCmax",  "wynik1",  "G2Cmax",   "wynik2",
        "G3Cmax", "wynik3",  "G4Cmax",    "wynik4",      "SGCmax", "wynikhg", "TimeClockPZ", "PZCmax",
        "wynikpz", "los",    "lpokolen",  "prodzicielska", "pmx1", "pmx2",    "pmutacji", "MaskEdit1",
    };
    // This catches a missing or extra name, not two swapped ones: the table must follow the enum's
    // order, so that los, id 17, finds "los" at named[17].
    static_assert(std::size(named) == static_cast<std::size_t>(FieldId::a1), "a name for every field before a1");
    const int i = static_cast<int>(f);
    if (i >= 0 && f < FieldId::a1) return named[i];
    if (f >= FieldId::a1 && f < FieldId::e1) return "a" + std::to_string(i - static_cast<int>(FieldId::a1) + 1);
    if (f >= FieldId::e1 && i < kFieldCount) return "e" + std::to_string(i - static_cast<int>(FieldId::e1) + 1);
    return "";
}

int fieldByName(const std::string& name)
{
    for (int i = 0; i < kFieldCount; ++i)
        if (fieldName(static_cast<FieldId>(i)) == name) return i;
    return -1;
}

}  // namespace learnsched
