/*
 * Turns each solver's result into an ordered list of field and text pairs, where a sequence field
 * appears twice, so whoever applies the list must keep its order for the filled text to end up on
 * show.
 */
#include "ui/result_texts.h"

#include "model/number_text.h"

namespace learnsched {

FieldTexts heuristicTexts(const HeuristicResult& result, int n, NumberFormat format)
{
    // data() carries no length, so n alone tells sequenceText how many jobs the order has.
    return {{FieldId::HCmax, numberText(result.value, format)},
            {FieldId::wynikh, ""},
            {FieldId::wynikh, sequenceText("", result.order.data(), n)}};
}

FieldTexts geneticTexts(const GeneticReport& report, int n, NumberFormat format)
{
    // Both arrays are indexed by the row of report.shown: row 2 goes to G3Cmax and wynik3.
    static constexpr FieldId kValueFields[4] = {FieldId::GCmax, FieldId::G2Cmax, FieldId::G3Cmax, FieldId::G4Cmax};
    static constexpr FieldId kChromosomeFields[4] = {FieldId::wynik1, FieldId::wynik2, FieldId::wynik3,
                                                     FieldId::wynik4};
    FieldTexts texts = {{FieldId::TimeClock, numberText(report.elapsedSeconds, format)},
                        {FieldId::wynikAG, numberText(report.shown[0].cmax, format)}};
    // All four labels are reset before the first is filled; with two entries ahead and two per row
    // after, the list holds 2 + 4 + 8 = 14.
    for (FieldId f : kChromosomeFields) texts.emplace_back(f, " ");
    for (int row = 0; row < 4; ++row) {
        const ShownRecord& record = report.shown[row];
        texts.emplace_back(kValueFields[row], numberText(record.cmax, format));
        texts.emplace_back(kChromosomeFields[row], sequenceText(" ", record.genes.data(), n));
    }
    return texts;
}

FieldTexts descentTexts(const DescentResult& result, int n, NumberFormat format)
{
    // Here the label is emptied before the value is written, unlike in heuristicTexts.
    return {{FieldId::wynikhg, ""},
            {FieldId::SGCmax, numberText(result.value, format)},
            {FieldId::wynikhg, sequenceText("", result.seq.data(), n)}};
}

FieldTexts enumerationTexts(const EnumerationResult& result, int n, NumberFormat format)
{
    return {{FieldId::TimeClockPZ, numberText(result.elapsedSeconds, format)},
            {FieldId::wynikpz, ""},
            {FieldId::PZCmax, numberText(result.value, format)},
            {FieldId::wynikpz, sequenceText("", result.order.data(), n)}};
}

}  // namespace learnsched
