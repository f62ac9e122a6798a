// The pass up's kernel for every processor: the vector types fall back to whatever the target has.
#define LEARNSCHED_FORWARD_KERNEL forwardBlocksPortable
#include "solvers/forward_kernel.inc"
