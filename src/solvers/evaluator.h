// Which evaluation a method uses: the cost table of the instance where it
// applies (one look-up a slot), otherwise the reference evaluation with its
// power-function reports and floating-point errors. Both give the same bits.
//
// "Reference" throughout the solvers names the straightforward method, step
// by step as the users know it, whose results every fast method must match
// bit for bit: the reference evaluation (evaluateOrder), the reference sort
// (sortPopulation), the reference enumeration (enumerateReference).
#pragma once

#include "model/evaluation.h"
#include "solvers/cost_table.h"

namespace learnsched {

class Evaluator {
public:
    // The reference evaluation of the instance the record holds.
    explicit Evaluator(const ProblemState& state) : state_(&state) {}
    // The table where one is given, else the reference evaluation.
    Evaluator(const ProblemState& state, const CostTable* table) : state_(&state), table_(table) {}

    float individual(const Individual& record) const
    {
        return table_ ? table_->evaluateIndividual(record) : evaluateOrder(*state_, record.genes.data());
    }
    float sequence(const JobSeq16& seq) const
    {
        return table_ ? table_->evaluateSequence(seq) : evaluateOrder(*state_, seq.data());
    }
    bool usesTable() const { return table_ != nullptr; }
    // The table, or nullptr when the reference evaluation is used.
    const CostTable* table() const { return table_; }

private:
    const ProblemState* state_;
    const CostTable* table_ = nullptr;
};

}  // namespace learnsched
