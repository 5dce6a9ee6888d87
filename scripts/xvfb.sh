# Sourced: start_xvfb FILE [OPTION...] starts an Xvfb server (with the options besides, e.g.
# "-extension GLX") and waits until it accepts connections. -displayfd: the server takes the first
# free display number and writes it to FILE once it accepts connections, so servers started at the
# same moment never pick the same one, and no signal is waited for (a ready signal that comes
# before its waiter has begun to wait is lost, and the waiter then waits for good). The wait is
# bounded: a server that gives no number within KESTRUNDO_XVFB_WAIT seconds (default 60; Xvfb
# takes well under a second on a quiet machine) is stopped. The server's messages go to FILE.txt;
# its process id is left in xvfb_pid. Fails, saying what did not come and why, when the server
# does not start; the line starts with the caller's name (xvfb_who, default the script's).
start_xvfb() {
  local file=$1 wait=${KESTRUNDO_XVFB_WAIT:-60} end who=${xvfb_who:-$(basename "$0")}
  shift
  if ! command -v Xvfb >/dev/null; then
    echo "$who: the virtual display did not come: Xvfb is not installed (make deps installs it)" >&2
    return 1
  fi
  rm -f "$file"
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp "$@" 5>"$file" >"$file.txt" 2>&1 &
  xvfb_pid=$!
  # Not one of the shell's jobs: its end by a signal is not announced on the caller's output, and
  # stop_xvfb sees it go without waiting for it.
  disown "$xvfb_pid"
  end=$((SECONDS + wait))
  until [ -s "$file" ]; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "$who: the virtual display did not come: Xvfb ended before it gave its display number:" >&2
      cat "$file.txt" >&2
      xvfb_pid=
      return 1
    fi
    if [ $SECONDS -ge $end ]; then
      echo "$who: the virtual display did not come: Xvfb gave no display number within $wait s (KESTRUNDO_XVFB_WAIT); its messages:" >&2
      cat "$file.txt" >&2
      stop_xvfb
      return 1
    fi
    sleep 0.1
  done
}

# stop_xvfb: stops the server start_xvfb left in xvfb_pid (if any), within a bounded time
# (end_processes): a server that ignores SIGTERM, or stands in the kernel, never holds its caller.
stop_xvfb() {
  [ -n "${xvfb_pid:-}" ] || return 0
  end_processes "$xvfb_pid"
  xvfb_pid=
}

# standing PID: the process runs or sleeps (it has not ended, nor is it only a zombie waiting for
# its parent to take its status).
standing() {
  local stat
  stat=$({ cat "/proc/$1/stat"; } 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# end_processes PID...: asks the processes to end (SIGTERM, and SIGCONT for one that was stopped),
# gives them xvfb_grace seconds (default 5), kills those that still stand (SIGKILL) and gives them
# as long again to go. One that stands even then is held in the kernel, where SIGKILL waits until
# it comes out (an X server can stand there for minutes on a busy machine while Mesa's driver moves
# a thread across the CPUs): it goes by itself later, and nobody waits for it.
end_processes() {
  local grace=${xvfb_grace:-5} signal
  kill -TERM "$@" 2>/dev/null
  kill -CONT "$@" 2>/dev/null
  for signal in KILL ""; do
    # shellcheck disable=SC2046 # a list of ids
    set -- $(standing_after "$grace" "$@")
    if [ $# -gt 0 ] && [ -n "$signal" ]; then kill "-$signal" "$@" 2>/dev/null; fi
  done
  return 0
}

# standing_after SECONDS PID...: the processes that still stand once they are all gone or SECONDS
# have passed.
standing_after() {
  local end=$((SECONDS + $1)) pid left
  shift
  while :; do
    left=()
    for pid in "$@"; do standing "$pid" && left+=("$pid"); done
    if [ ${#left[@]} -eq 0 ] || [ $SECONDS -ge "$end" ]; then
      echo "${left[@]}"
      return
    fi
    sleep 0.1
  done
}

# xvfb_authority FILE: writes an X authority file whose one random cookie holds for every display
# of this machine (the display number is not known before the server starts). A server started
# with "-auth FILE" lets in only clients that have it (XAUTHORITY=FILE): the other users of a
# shared machine cannot look at its screen or type into it.
xvfb_authority() {
  (
    umask 077
    # family FamilyWild, an empty address and display number, MIT-MAGIC-COOKIE-1, 16 bytes
    { printf '\xff\xff\0\0\0\0\0\x12MIT-MAGIC-COOKIE-1\0\x10'; head -c 16 /dev/urandom; } >"$1"
  )
}
