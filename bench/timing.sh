# Sourced by the comparison scripts of this folder: their timing.
# now: seconds since the epoch with nanoseconds.
now() { date +%s.%N; }
# timed VAR COMMAND...: runs COMMAND, its standard output into VAR_out and its seconds into VAR_s.
# With REPEAT=N (default 1) each command runs N times and the shortest time counts: on a shared machine the
# other runs' load only ever adds time.
timed() {
  local var=$1 t0 t1 out best= s r
  shift
  for ((r = 0; r < ${REPEAT:-1}; ++r)); do
    t0=$(now)
    out=$("$@" 2>/dev/null || true)
    t1=$(now)
    s=$(echo "$t1 - $t0" | bc -l)
    if [[ -z $best ]] || (($(echo "$s < $best" | bc -l))); then best=$s; fi
  done
  printf -v "${var}_out" '%s' "${out:-0}"
  printf -v "${var}_s" '%.3f' "$best"
}
