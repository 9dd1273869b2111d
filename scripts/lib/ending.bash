# Sourced by scripts/run and scripts/with-xvfb: each starts a program and what it needs (the demo
# server, the display) and ends them in order, once, on SIGHUP, SIGINT or SIGTERM.
#
# A signal often comes twice: a terminal's Ctrl+C or hang-up reaches every process of its job,
# and a script that started another passes it on as well. The script ends once, through its EXIT
# trap, with the status of a signal: a second `exit` in a trap would end it in the middle of that
# clean-up and leave processes running. (No `trap ''` in the clean-up either: a signal that came
# just before it would be reported on the terminal as a bad trap.)
signal_status=""
exit_status=0
exiting=""

# The script's end, also at the end of its main line (with exit_status set).
exit_once() {
  [ -z "$exiting" ] || return 0
  exiting=1
  exit "${signal_status:-$exit_status}"
}

# Makes the function named $1 the script's clean-up, run once at its end, however it ends. The
# status comes first in each trap: a further signal's trap can run as soon as it is noted.
end_through() {
  trap "exiting=1; $1" EXIT
  trap 'signal_status=${signal_status:-129}; exit_once' HUP
  trap 'signal_status=${signal_status:-130}; exit_once' INT
  trap 'signal_status=${signal_status:-143}; exit_once' TERM
}

# Sends SIGTERM to each process in turn and returns once it has ended. `wait` alone is not
# enough: a signal makes it return early, and the next one (the display) would go before the
# process is done with it.
end_in_order() {
  local pid
  for pid in "$@"; do
    kill -TERM "$pid" 2>/dev/null || true
    while kill -0 "$pid" 2>/dev/null; do
      wait "$pid" 2>/dev/null || ! kill -0 "$pid" 2>/dev/null || sleep 0.1
    done
  done
}
