// The initial walk's kernel for every processor: the vector types fall back to whatever the target has.
#define LEARNSCHED_WALK_KERNEL walkBlockPortable
#include "solvers/walk_kernel.inc"
