#pragma once
// What is pending for Scanntech: the sweep's two selections (the sales and the registers' days of
// the last 60 days that Scanntech has not accepted), as the sweep walks them and the status report
// counts them. The statements run on the main connection, on the queries of TDM1.

#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "platform/db/Query.h"

namespace quelvo {

namespace sql_pendentes {

// The sales issued from dataenviartudo on, from 60 to 2 days ago, with a payment and an NFC-e
// state, whose sale (or, cancelled, its cancellation) Scanntech has not accepted; a sale comes once
// for each of its payments.
//
// The rows are the suite's statement's, every column and every repetition; what changes is what it
// reads to find them. The suite joins every sale of the window (50 000 to 80 000 in a busy store) to
// its NFC-e rows and payments before looking at the flags, on every due tick even with nothing to
// send. Here each table is read once, and only the rows that can still be selected go further:
//   janela      one pass over the window's sales (the earliest dataenviartudo's): the range of
//               their keys and those not accepted;
//   canceladas  one pass over that range of nfce: the sales with a cancelled NFC-e row;
//   devidas     the sales due, read by key from either list and held to the suite's conditions
//               (one row for each settings row, as the suite's cross join gives them);
//   notas, pagamentos  the NFC-e rows and the payments in the range of the sales due, read once,
//               and nothing at all when none is due.
// Each step is a CTE computed once, so no plan can read a table once per sale: with the store's
// indexes the reads are index ranges and key look-ups, without them one scan per table (the
// store's schema does not promise the indexes, see monitor/IndicesLoja). The outer select is the
// suite's.
inline constexpr const char* QVendasReenviar = R"SQL(with janela as materialized (
select min(v.codvenda) as primeira,
       max(v.codvenda) as ultima,
       array_agg(v.codvenda) filter (where v.scanntech_enviado is false) as naoenviadas
from venda v
where v.dataemisao >= (select min(c.dataenviartudo) from config_scanntech c)
  AND v.dataemisao >= CURRENT_DATE - interval '60 days'
  AND v.dataemisao <= CURRENT_DATE - interval '2 day'
),
canceladas as materialized (
select nc.codvenda
from nfce nc
where nc.codvenda between (select primeira from janela) and (select ultima from janela)
  and nc.status in ('Cancelada', 'Inutilizada', 'Contingência Inut.', 'Cancelado')
),
candidatas as materialized (
select unnest(naoenviadas) as codvenda from janela
union
select codvenda from canceladas
),
devidas as materialized (
select v.codvenda,
       v.scanntech_enviado,
       v.scanntech_cancelamento,
       v.dataemisao
from config_scanntech c, venda v
where v.codvenda in (select codvenda from candidatas)
  AND v.dataemisao >= c.dataenviartudo
  AND v.dataemisao >= CURRENT_DATE - interval '60 days'
  AND v.dataemisao <= CURRENT_DATE - interval '2 day'
  AND (v.scanntech_enviado is false
       or (v.scanntech_cancelamento is false and v.codvenda in (select codvenda from canceladas)))
),
faixa as (select min(codvenda) as primeira, max(codvenda) as ultima from devidas),
notas as materialized (
select n.codvenda, n.status
from nfce n
where (select primeira from faixa) is not null
  and n.codvenda between (select primeira from faixa) and (select ultima from faixa)
),
pagamentos as materialized (
select pg.*
from pgtomovimentoecf pg
where (select primeira from faixa) is not null
  and pg.codvenda between (select primeira from faixa) and (select ultima from faixa)
  and pg.cancelado is false
)
select q1.* ,
       case when (q1.status = '') or (qtdpgto = 0) then false
            when (q1.status in ('Transmitida', 'Contingência', 'Fechado')) and (q1.scanntech_enviado is false) then true
            when q1.status in ('Cancelada', 'Inutilizada', 'Contingência Inut.', 'Cancelado') and (q1.scanntech_enviado is false or q1.scanntech_cancelamento is false) then true
            else false end as reenviar

from
(select d.codvenda,
       n.status,
       d.scanntech_enviado,
       d.scanntech_cancelamento,
       d.dataemisao,
       count(pg.*) OVER (PARTITION by d.codvenda) as qtdpgto

from devidas d

left join notas n on n.codvenda = d.codvenda
left join pagamentos pg on pg.codvenda = d.codvenda

) as q1 where case when (q1.status = '') or (qtdpgto = 0) then false
            when (q1.status in ('Transmitida', 'Contingência', 'Fechado')) and (q1.scanntech_enviado is false) then true
            when q1.status in ('Cancelada', 'Inutilizada', 'Contingência Inut.', 'Cancelado') and (q1.scanntech_enviado is false or q1.scanntech_cancelamento is false) then true
            else false end)SQL";

// The last movement of each NFC-e register's closing day in the same window, unless logst holds an
// accepted closing of that register and day.
//
// The suite's statement, with its "a 200 already in logst" count read once: the accepted closings of
// the NFC-e registers in the window's days, by the logst index of register and day when the store
// has it and in one scan of logst when not, instead of a count for every closing (without the
// index, a scan of the whole of logst per closing: most of a minute a tick on a million rows).
inline constexpr const char* QMovimentoReenviar = R"SQL(with aceitos as materialized (
select l.codcaixafechamento,
       l.datafechamento
from logst l
where l.tipo = 'EnviarFechamento'
  and l.codigoresposta = 200
  and l.codcaixafechamento = any (array(select ca.codcaixa
                                          from caixa ca
                                         inner join modeloserie ms on ms.codmodeloserie = ca.codmodeloserie
                                         where ms.modelo = '65'))
  and l.datafechamento >= CURRENT_DATE - interval '60 days'
  and l.datafechamento <= CURRENT_DATE - interval '2 day'
)
select max(m.codmovimentoacumulado) as codmovimentoacumulado,
       m.codcaixa,
       m.datafinal::date


from config_scanntech c, movimentoacumulado m

inner join caixa ca on ca.codcaixa = m.codcaixa
inner join modeloserie ms on ms.codmodeloserie=ca.codmodeloserie

where ms.modelo = '65'
  and cast(m.datafinal as date) is not null
  and cast(m.datafinal as date) >= c.dataenviartudo
  AND cast(m.datafinal as date) >= CURRENT_DATE - interval '60 days'
  AND cast(m.datafinal as date) <= CURRENT_DATE - interval '2 day'


  and not exists (select 1
                    from aceitos l
                   where l.codcaixafechamento = m.codcaixa
                     and l.datafechamento = cast(m.datafinal as date))

group by 2,3)SQL";

// `sql` as a server of version `versao` (server_version_num) reads it. Before 12 a WITH query is
// always computed once, and the word that asks for it ("as materialized") is a syntax error
// there: it goes. From 12 on it stays: there a WITH query used once would otherwise be folded
// into the statement, and a table could again be read once per row of another.
inline std::string ParaServidor(std::string_view sql, int versao) {
    std::string out(sql);
    if (versao >= 120000) return out;
    static constexpr std::string_view kMaterializada = " as materialized (";
    for (std::size_t at = out.find(kMaterializada); at != std::string::npos;
         at = out.find(kMaterializada, at))
        out.replace(at, kMaterializada.size(), " as (");
    return out;
}

}  // namespace sql_pendentes

struct TVendaPendente {
    int Codvenda = 0;
    std::string Status;  // the NFC-e state
};

struct TMovimentoPendente {
    int Codmovimento = 0;
    int Codcaixa = 0;
    TDate Datafinal;
};

// The order of the registers' days: by day, then register.
bool Antes(const TMovimentoPendente& a, const TMovimentoPendente& b);

// Opens the sales selection (QVendasReenviar) again and reads each sale once, by key.
std::vector<TVendaPendente> LeVendasPendentes(db::TQuery& selecao);
// Opens the closings selection (QMovimentoReenviar) again and reads its rows, by day and register.
std::vector<TMovimentoPendente> LeMovimentosPendentes(db::TQuery& selecao);

}  // namespace quelvo
