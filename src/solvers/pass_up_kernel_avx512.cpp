// The pass up's kernel for processors with AVX-512 (F, DQ, VL, BW), run only where the processor says it has them.
#define LEARNSCHED_PASS_UP_KERNEL passUpAvx512
#include "solvers/pass_up_kernel.inc"
