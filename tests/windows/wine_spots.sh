#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real lumivarde.exe from the zip, under Wine and Xvfb, asking Debian's
# ClickHouse (on a free loopback port, the public table's columns) for the
# spots of its callsign over HTTP: wine_spots.sh ZIP
# The log of starts holds one start on 40 m ten minutes ago and the database
# three receivers of that slot; the panel says who heard it on standard error.
set -euo pipefail
zip="$1"
[ -f "$zip" ] || { echo "$zip is not built: scripts/windows.sh builds it (./test.sh does)"; exit 77; }
server=/usr/sbin/clickhouse-server
[ -x "$server" ] || { echo "clickhouse-server is missing (scripts/packages.sh TEST_PACKAGES)"; exit 77; }
source "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
command -v Xvfb >/dev/null || fail "Xvfb is missing (scripts/packages.sh TEST_PACKAGES)"

unzip -q "$zip" -d "$wine_work/unpacked"
exe="$(find "$wine_work/unpacked" -name lumivarde.exe)"
[ -n "$exe" ] || fail "no lumivarde.exe in $zip"

# The database, as this user, with a configuration and data folder of its own.
db="$wine_work/db"
mkdir -p "$db/data" "$db/tmp"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$db/config.xml" <<XML
<?xml version="1.0"?>
<yandex>
  <logger><level>warning</level><log>$db/server.log</log><errorlog>$db/server.err</errorlog></logger>
  <http_port>$port</http_port>
  <listen_host>127.0.0.1</listen_host>
  <path>$db/data/</path>
  <tmp_path>$db/tmp/</tmp_path>
  <timezone>UTC</timezone>
  <mark_cache_size>5368709</mark_cache_size>
  <users><default><password></password><networks><ip>127.0.0.1</ip></networks><profile>default</profile><quota>default</quota></default></users>
  <profiles><default><allow_experimental_low_cardinality_type>1</allow_experimental_low_cardinality_type></default></profiles>
  <quotas><default></default></quotas>
</yandex>
XML
"$server" --config-file="$db/config.xml" >"$db/server.out" 2>&1 &
wine_pids+=($!)
sql() { # STATEMENT: run it, fail on anything but 200
    python3 - "$port" "$1" <<'PY'
import sys, urllib.request
try:
    r = urllib.request.urlopen(urllib.request.Request("http://127.0.0.1:%s/" % sys.argv[1], data=sys.argv[2].encode()), timeout=20)
    sys.stdout.write(r.read().decode())
except Exception as e:
    sys.stderr.write("%s\n" % e)
    sys.exit(1)
PY
}
for _ in $(seq 300); do [ "$(sql 'SELECT 1' 2>/dev/null)" = "1" ] && break; sleep 0.1; done
[ "$(sql 'SELECT 1' 2>/dev/null)" = "1" ] || { cat "$db/server.err" >&2; fail "ClickHouse did not answer on port $port"; }
sql "CREATE DATABASE wspr" >/dev/null
sql "CREATE TABLE wspr.rx (id UInt64, time DateTime, band Int16, rx_sign LowCardinality(String), rx_lat Float32, rx_lon Float32, rx_loc LowCardinality(String), tx_sign LowCardinality(String), tx_lat Float32, tx_lon Float32, tx_loc LowCardinality(String), distance UInt16, azimuth UInt16, rx_azimuth UInt16, frequency UInt64, power Int8, snr Int8, drift Int8, version LowCardinality(String), code Int8) ENGINE = MergeTree PARTITION BY toYYYYMM(time) ORDER BY (band, time)" >/dev/null

# The slot ten minutes ago, at the even minute.
now=$(date -u +%s)
slot=$(( (now - 600) / 120 * 120 ))
when=$(date -u -d "@$slot" '+%Y-%m-%d %H:%M:%S')
sql "INSERT INTO wspr.rx FORMAT TabSeparated
1	$when	7	VK3XYZ	-37.5	145	QF22	N0CALL	40.5	-75	FN20	16512	240	60	7040112	23	-20	0	2.6.1	0
2	$when	7	DL1ABC	52.5	13	JO62	N0CALL	40.5	-75	FN20	6400	45	280	7040098	23	-9	0	2.6.1	0
3	$when	7	DL1ABC	52.5	13	JO62	N0CALL	40.5	-75	FN20	6400	45	280	7040098	23	-9	0	2.6.1	0
4	$when	7	G4AAA	51.5	0	IO91	N0CALL	40.5	-75	FN20	5600	50	290	7040101	23	-14	0	2.6.1	0
" >/dev/null

start_display
make_prefix
# The log of starts where the Windows build keeps it (the local application data folder).
local_data="$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Local' | head -n1)"
[ -n "$local_data" ] || fail "no AppData/Local in the prefix"
mkdir -p "$local_data/lumivarde"
{
    printf 'utc,dial_hz,sent_hz,calibration_ppm,band,power,device\r\n'
    printf '%s,7038600,7038600,0.0,40 m,23,COM5\r\n' "$(date -u -d "@$((slot + 2))" '+%Y-%m-%dT%H:%M:%S.000Z')"
} >"$local_data/lumivarde/beacon-log.csv"

mkdir "$wine_work/run"
printf '5\r\n' >"$wine_work/run/Lumivarde.ini"
(cd "$wine_work/run" && exec timeout 300 wine "$exe" --callsign=n0call --spots-url="http://127.0.0.1:$port/") >"$wine_work/panel.log" 2>&1 &
panel_pid=$!
wine_pids=("$panel_pid" "${wine_pids[@]}")

expected="on 40 m: heard by 3, farthest VK3XYZ 16,512 km"
for _ in $(seq 600); do grep -q "$expected" "$wine_work/panel.log" && break; sleep 0.1; done
cat "$wine_work/panel.log"
grep -q "$(date -u -d "@$slot" '+%H:%M') UTC $expected" "$wine_work/panel.log" || fail "the panel did not say who heard the start"
! grep -q "not fetched" "$wine_work/panel.log" || fail "the panel said a failure"
echo "the Windows panel fetched the spots over HTTP and joined them with its log"
timeout 30 wine taskkill /im lumivarde.exe >/dev/null 2>&1 || true
