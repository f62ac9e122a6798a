// The initial walk 64 records at a time, with the same records, draws and
// shared sequences as buildInitialPopulation, bit for bit.
//
// Which position of the walk's sequence each exchange of a record brings
// where depends on the record's draws alone, so the exchanges of 64 records
// are made at once on the identity, one vector lane per record, by the walk
// kernel (walk_kernel.h); each record then takes its genes from the walk's
// sequence by look-up. Each record's draws start from its own jump of the
// generator (RandomStream::jump), so the 64 lanes need no chain of steps.
#pragma once

#include <span>

#include "model/problem_state.h"
#include "model/random_source.h"
#include "solvers/evaluator.h"
#include "solvers/kernels.h"
#include "solvers/progress_gate.h"

namespace learnsched {

// Whatever stops the walk leaves the stream, s.bestSeq and s.workSeq as the
// reference leaves them: without a table they are brought up to date after
// every record, before its evaluation can report or raise; with a table
// (which neither reports nor raises) records are evaluated sixteen at a
// time and the three brought up to date once a block of 64, all before the
// next progress check (every 1024 records). The exchanges by the walk
// kernel of the table given.
void buildInitialPopulationFast(ProblemState& s, RandomStream& random, std::span<Individual> population,
                                const Evaluator& evaluate, ProgressGate* gate = nullptr,
                                const Kernels& kernels = learnsched::kernels());

}  // namespace learnsched
