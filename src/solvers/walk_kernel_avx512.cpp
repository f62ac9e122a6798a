// The initial walk's kernel for processors with AVX-512 (F, DQ, VL, BW), run only where the processor says it has them.
#define LEARNSCHED_WALK_KERNEL walkBlockAvx512
#include "solvers/walk_kernel.inc"
