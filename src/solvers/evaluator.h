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
    // The table where one is given, else the reference evaluation of the
    // instance the record holds, its reports to `report` (none when null).
    explicit Evaluator(const ProblemState& state, const CostTable* table = nullptr,
                       const PowReporter* report = nullptr)
        : state_(&state), table_(table), report_(report)
    {
    }

    float individual(const Individual& record) const
    {
        return table_ ? table_->evaluateIndividual(record) : evaluateOrder(*state_, record.genes.data(), report_);
    }
    float sequence(const JobSequence& seq) const
    {
        return table_ ? table_->evaluateSequence(seq) : evaluateOrder(*state_, seq.data(), report_);
    }
    bool usesTable() const { return table_ != nullptr; }
    // The table, or nullptr when the reference evaluation is used.
    const CostTable* table() const { return table_; }

private:
    const ProblemState* state_;
    const CostTable* table_ = nullptr;
    const PowReporter* report_ = nullptr;
};

}  // namespace learnsched
