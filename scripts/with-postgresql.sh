#!/usr/bin/env bash
# Runs a command with a throw-away PostgreSQL cluster: initdb in a temporary folder, a server on a
# loopback port run by an unprivileged user, its connection attributes in KIV_TEST_POSTGRESQL; the
# server is stopped and the folder removed afterwards. Without PostgreSQL the command runs without
# the variable (the PostgreSQL tests then skip).
#   scripts/with-postgresql.sh <command> [arguments...]
set -uo pipefail
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "PostgreSQL not installed: its tests are skipped"
  exec "$@"
fi
dir=$(mktemp -d /tmp/kiv-pg.XXXXXX)
port=$((20000 + RANDOM % 20000))
password="kiv-$RANDOM$RANDOM"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  # The server refuses to run as root.
  chown nobody "$dir" 2>/dev/null || true
  as_user=(runuser -u nobody --)
fi
stop() {
  "${as_user[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT
chmod 700 "$dir"
printf '%s\n' "$password" >"$dir/pw"
[ "$(id -u)" -eq 0 ] && chown nobody "$dir/pw"
started=0
if "${as_user[@]}" "$bin/initdb" -D "$dir/data" -U kiv --pwfile="$dir/pw" -A scram-sha-256 >"$dir/initdb.log" 2>&1 &&
  "${as_user[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off" start >/dev/null 2>&1; then
  started=1
fi
if [ "$started" -eq 1 ]; then
  export KIV_TEST_POSTGRESQL="Server=127.0.0.1;Port=$port;Database=postgres;Uid=kiv;Pwd=$password"
  echo "PostgreSQL test server on 127.0.0.1:$port"
else
  echo "PostgreSQL server could not be started: its tests are skipped"
  cat "$dir/initdb.log" "$dir/server.log" 2>/dev/null | tail -n 5
fi
"$@"
