// The pass up's kernel for processors with AVX2, run only where the processor says it has it.
#define LEARNSCHED_FORWARD_KERNEL forwardBlocksAvx2
#include "solvers/forward_kernel.inc"
