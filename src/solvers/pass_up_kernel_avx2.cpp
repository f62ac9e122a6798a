// The pass up's kernel for processors with AVX2, run only where the processor says it has it.
#define LEARNSCHED_PASS_UP_KERNEL passUpAvx2
#include "solvers/pass_up_kernel.inc"
