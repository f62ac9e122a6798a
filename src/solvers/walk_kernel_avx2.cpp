// The initial walk's kernel for processors with AVX2, run only where the processor says it has it.
#define LEARNSCHED_WALK_KERNEL walkBlockAvx2
#include "solvers/walk_kernel.inc"
