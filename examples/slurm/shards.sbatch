#!/bin/bash
# One task of a job array: runs shard $SLURM_ARRAY_TASK_ID of N of an
# experiment into a store of its own. Submit from the folder the paths are
# relative to, with as many tasks as shards:
#
#   sbatch --array=0-7 examples/slurm/shards.sbatch EXPERIMENT.toml OUTDIR 8
#
# A task that fails or is cancelled leaves its store as far as it got (the
# runs are committed in transactions); submitting the array again completes
# only the runs that are missing. The lab is found through LEARNSCHED_LAB,
# else on the PATH.
#SBATCH --job-name=learnsched-shard
#SBATCH --cpus-per-task=2
#SBATCH --output=learnsched-shard-%A_%a.out
set -euo pipefail

if [ $# -ne 3 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "usage: sbatch --array=0-(N-1) $0 EXPERIMENT.toml OUTDIR N" >&2
  exit 2
fi
experiment=$1
outdir=$2
shards=$3
lab=${LEARNSCHED_LAB:-learnsched-lab}

mkdir -p "$outdir"
exec "$lab" run "$experiment" \
  --db "$outdir/shard-$SLURM_ARRAY_TASK_ID.sqlite" \
  --shard "$SLURM_ARRAY_TASK_ID/$shards" \
  --jobs "${SLURM_CPUS_PER_TASK:-1}" --quiet
