// Eight or sixteen schedules at once for processors with AVX2, run only where the processor says it has it.
#define LEARNSCHED_EVALUATE_KERNEL evaluateBlockAvx2
#include "solvers/evaluate_kernel.inc"
