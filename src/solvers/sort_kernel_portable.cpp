// The sorter's kernel for every processor.
#define LEARNSCHED_SORT_KERNEL sortTreePortable
#include "solvers/sort_kernel.inc"
