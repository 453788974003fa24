# Sourced by the scripts that run the providers against the FreeIPA
# simulator: a scratch folder ($work), removed on exit with the simulator,
# and start_simulator, which starts it and exports the providers' settings.
# Needs $sim (the simulator's binary) and $script (the name in messages).
work=$(mktemp -d)
sim_pid=

stop() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 1' INT TERM

# Sets $addr; FREEIPA_HOST, FREEIPA_USERNAME, FREEIPA_PASSWORD and
# FREEIPA_CA_CERT name the simulator for the providers.
start_simulator() {
  # The simulator lives while its stdin is open: fd 3 holds the pipe.
  mkfifo "$work/sim.in"
  "$sim" -listen 127.0.0.1:0 -user admin -password Secret123 -ca-out "$work/ca.pem" \
    <"$work/sim.in" >"$work/sim.out" &
  sim_pid=$!
  exec 3>"$work/sim.in"
  tries=0
  until grep -q '^IPASIM addr=' "$work/sim.out" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$sim_pid" 2>/dev/null; then
      echo "$script: the simulator did not start" >&2
      exit 1
    fi
    sleep 0.1
  done
  addr=$(sed -n 's/^IPASIM addr=\([^ ]*\) .*/\1/p' "$work/sim.out")
  export FREEIPA_HOST="$addr" FREEIPA_USERNAME=admin FREEIPA_PASSWORD=Secret123 FREEIPA_CA_CERT="$work/ca.pem"
}
