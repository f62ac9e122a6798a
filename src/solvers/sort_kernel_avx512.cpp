// The sorter's kernel for processors with AVX-512, run only where the processor says it has it.
#define LEARNSCHED_SORT_KERNEL sortTreeAvx512
#include "solvers/sort_kernel.inc"
