#!/usr/bin/env bash
# The monitor's main job, end to end, on a throwaway database and the Scanntech simulator:
# a store database is created, the simulator answers the promotions query with sample promotions,
# and the monitor runs one due tick as a service (--headless --once). Then the stored promotions,
# the exchange log and the new schedule are printed, and what the status report shows support.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
. scripts/db-servers.sh

section() { printf '\n== %s\n' "$*"; }

bash scripts/install-deps.sh
section "Building the monitor and the Scanntech simulator"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target QuelvoMonitorScanntech scanntech-sim

work=$(mktemp -d /tmp/quelvo-demo.XXXXXX)
chmod 755 "$work"
sim_pid=""
cleanup() {
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  quelvo_db_stop "$work/db" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

section "Starting a throwaway PostgreSQL (and MariaDB) server"
mkdir -p "$work/db"
quelvo_db_start "$work/db"
export PGHOST=$QUELVO_PG_HOST PGPORT=$QUELVO_PG_PORT PGUSER=$QUELVO_PG_USER
psql -q -d postgres -c "create database quelvo"
psql -q -d quelvo -v ON_ERROR_STOP=1 -f tests/fixtures/suite-schema.sql

section "Starting the Scanntech simulator"
build/tools/scanntech-sim/scanntech-sim \
  --promotions ACEPTADA=scripts/demo/promocoes-aceptada.json \
  --promotions RECHAZADA=scripts/demo/promocoes-rechazada.json \
  --record "$work/requests.jsonl" --port-file "$work/sim.port" >/dev/null &
sim_pid=$!
for _ in $(seq 50); do [[ -s $work/sim.port ]] && break; sleep 0.1; done
sim_url="http://127.0.0.1:$(cat "$work/sim.port")"
echo "simulator at $sim_url"
psql -q -d quelvo -v ON_ERROR_STOP=1 -v url="$sim_url" -f scripts/demo/sample-data.sql

mkdir -p "$work/monitor"
cp build/src/monitor/QuelvoMonitorScanntech "$work/monitor/"
cp build/src/monitor/*.so "$work/monitor/" 2>/dev/null || true
cat > "$work/monitor/arquivo.ini" <<INI
[bd]
host=$QUELVO_PG_HOST
nome=quelvo
[dadosbanco]
login=$QUELVO_PG_USER
senha=
porta=$QUELVO_PG_PORT
[loja]
fusohorario=America/Sao_Paulo
INI
section "What support sees before the tick (QuelvoMonitorScanntech --status: what the sweep would send)"
"$work/monitor/QuelvoMonitorScanntech" --status | grep -E '^(Conexão|A enviar|Situação)' || true

section "Running the monitor: one due tick, as a service"
set +e
"$work/monitor/QuelvoMonitorScanntech" --headless --once
status=$?
set -e
echo "monitor exit status: $status"

section "Promotions stored for the points of sale (promocaoscanntech)"
psql -d quelvo -c "select id, status, left(titulo, 45) as titulo, length(titulo) as tamanho, datainicio, datafim
                   from promocaoscanntech order by id"
section "Sales and what Scanntech accepted (venda, nfce)"
psql -d quelvo -c "select v.codvenda, v.numeronf, v.dataemisao, n.status, v.valortotalnf,
                          v.scanntech_promocaoativa as programa, v.scanntech_enviado as venda_aceita,
                          v.scanntech_cancelamento as cancelamento_aceito
                   from venda v left join nfce n on n.codvenda = v.codvenda order by v.codvenda"
section "Daily closings (movimentoacumulado)"
psql -d quelvo -c "select m.codmovimentoacumulado as movimento, c.numerocaixa as caixa, m.datafinal::date as dia,
                          m.scanntech_promocaoativa as programa, m.scanntech_enviado as aceito
                   from movimentoacumulado m join caixa c on c.codcaixa = m.codcaixa order by 3, 2"
section "Exchange log (logst)"
psql -d quelvo -c "select id, tipo, codigoresposta, tempogasto as ms, codvenda, codcaixafechamento as caixa,
                          datafechamento, resource from logst order by id"
section "Schedule (config_scanntech)"
psql -d quelvo -c "select minutosentreconsultapromocao, dataproximaconsultapromocao from config_scanntech"
section "What the simulator received (the first GET / is the status report's check)"
python3 - "$work/requests.jsonl" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    r = json.loads(line)
    print(r.get("method"), r.get("target") or r.get("path"))
PY
if [[ -f $work/monitor/QuelvoMonitorScanntech.log ]]; then
  section "Failure log"
  cat "$work/monitor/QuelvoMonitorScanntech.log"
fi
section "What support sees now (QuelvoMonitorScanntech --status)"
set +e
"$work/monitor/QuelvoMonitorScanntech" --status
status_report=$?
set -e
echo "status report exit status: $status_report"
exit "$status"
