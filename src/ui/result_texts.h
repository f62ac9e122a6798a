// What the result fields show for each method's result: the number text of
// its values, in the format given, and the sequence text of its orders
// (model/number_text.h), in the order the window writes them. A sequence label is first set to its
// start text and then filled, as the users' program fills it, so whoever
// follows the writes sees the start text go by.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/number_text.h"
#include "solvers/descent.h"
#include "solvers/enumeration.h"
#include "solvers/genetic.h"
#include "solvers/heuristic.h"
#include "ui/fields.h"

namespace learnsched {

using FieldTexts = std::vector<std::pair<FieldId, std::string>>;

// HCmax, then wynikh emptied and filled.
FieldTexts heuristicTexts(const HeuristicResult& result, int n, NumberFormat format = {});
// TimeClock, wynikAG, wynik1..4 set to " ", then each shown rank's value
// and chromosome: GCmax and wynik1 (rank 0), G2Cmax and wynik2 (rank 1),
// G3Cmax and wynik3 (rank parentPoolSize), G4Cmax and wynik4 (the last).
FieldTexts geneticTexts(const GeneticReport& report, int n, NumberFormat format = {});
// wynikhg emptied, SGCmax, wynikhg filled.
FieldTexts descentTexts(const DescentResult& result, int n, NumberFormat format = {});
// TimeClockPZ, wynikpz emptied, PZCmax, wynikpz filled.
FieldTexts enumerationTexts(const EnumerationResult& result, int n, NumberFormat format = {});

}  // namespace learnsched
