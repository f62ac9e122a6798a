// Eight or sixteen schedules at once for processors with AVX-512 (F, DQ, VL, BW), run only where the processor says it has them.
#define LEARNSCHED_EVALUATE_KERNEL evaluateBlockAvx512
#include "solvers/evaluate_kernel.inc"
