// The pass up's kernel for processors with AVX-512 (F, DQ, VL, BW), run only where the processor says it has them.
#define LEARNSCHED_FORWARD_KERNEL forwardBlocksAvx512
#include "solvers/forward_kernel.inc"
