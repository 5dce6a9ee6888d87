# Sourced by the test scripts: start_xvfb FILE [OPTION...] starts an Xvfb server (with the options
# besides, e.g. "-extension GLX") and waits until it accepts connections. -displayfd: the server
# takes the first free display number and writes it to FILE then, so servers started at the same
# moment never pick the same one. The server's messages go to FILE.txt; its process id is left in
# xvfb_pid. Fails, saying why, when the server does not start.
start_xvfb() {
  local file=$1
  shift
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp "$@" 5>"$file" >"$file.txt" 2>&1 &
  xvfb_pid=$!
  until [ -s "$file" ]; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "Xvfb did not start:"
      cat "$file.txt"
      return 1
    fi
    sleep 0.1
  done
}

# unheld_display: a display number that no server holds (from 4242 on), for a program that must
# find no display.
unheld_display() {
  local n=4242
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  echo "$n"
}
