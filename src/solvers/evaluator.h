// Which evaluation a method uses: the cost table of the instance where it
// applies (one look-up a slot), otherwise the direct evaluation with its
// power-function reports and floating-point errors. Both give the same bits.
#pragma once

#include "model/evaluation.h"
#include "solvers/cost_table.h"

namespace learnsched {

class Evaluator {
public:
    Evaluator() = default;  // the direct evaluation
    explicit Evaluator(const CostTable* table) : table_(table) {}

    float individual(const Individual& record) const
    {
        return table_ ? table_->evaluateIndividual(record) : evaluateIndividual(record);
    }
    float sequence(const JobSeq16& seq) const
    {
        return table_ ? table_->evaluateSequence(seq) : evaluateSequence(seq);
    }
    bool usesTable() const { return table_ != nullptr; }

private:
    const CostTable* table_ = nullptr;
};

}  // namespace learnsched
