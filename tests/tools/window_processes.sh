# Helpers for the tests that start real Tarvex4 windows, sourced after the caller has set T4 (the program), WORK
# (its scratch folder), RT (the runtime folder the windows listen in), WINDOWS=() and fail().

# sockets: the number of main windows listening in the runtime folder.
sockets() { compgen -G "$RT/main.*.sock" | wc -l; }

# start_window ARGS...: starts a window in the background and waits until one more window listens.
start_window() {
  local before
  before=$(sockets)
  "$T4" "$@" >>"$WORK/window.out" 2>&1 &
  WINDOWS+=($!)
  for _ in $(seq 600); do
    (($(sockets) > before)) && return 0
    kill -0 "${WINDOWS[-1]}" 2>/dev/null || break
    sleep 0.05
  done
  fail "the window of $* did not listen: $(cat "$WORK/window.out")"
  return 1
}
