#!/bin/sh
# Runs install-deps.sh against stand-ins for id, sudo and apt-get: as root it
# must not need sudo (a fresh container has none); as a user it must go
# through sudo once and install as root.
set -eu
script=$(cd "$(dirname "$0")" && pwd)/install-deps.sh
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
cat >"$fake/id" <<'STUB'
#!/bin/sh
echo "$FAKE_UID"
STUB
cat >"$fake/sudo" <<'STUB'
#!/bin/sh
echo "sudo" >>"$FAKE_LOG"
FAKE_UID=0 exec "$@"
STUB
cat >"$fake/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $1 as $FAKE_UID" >>"$FAKE_LOG"
STUB
chmod +x "$fake/id" "$fake/sudo" "$fake/apt-get"

check() {  # uid, expected log
  : >"$fake/log"
  FAKE_UID=$1 FAKE_LOG="$fake/log" PATH="$fake:$PATH" sh "$script" >/dev/null
  got=$(cat "$fake/log")
  if [ "$got" != "$2" ]; then
    printf 'as uid %s:\nwant:\n%s\ngot:\n%s\n' "$1" "$2" "$got" >&2
    exit 1
  fi
}
check 0 "apt-get update as 0
apt-get install as 0"
check 1000 "sudo
apt-get update as 0
apt-get install as 0"
echo "install-deps.sh: ok as root and as a user"
