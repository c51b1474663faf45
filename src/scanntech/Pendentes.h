#pragma once
// What is pending for Scanntech: the sweep's two selections (the sales and the registers' days of
// the last 60 days that Scanntech has not accepted), as the sweep walks them and the status report
// counts them. The statements run on the main connection, on the queries of TDM1.

#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/db/Query.h"

namespace quelvo {

namespace sql_pendentes {

// The sales issued from dataenviartudo on, from 60 to 2 days ago, with a payment and an NFC-e
// state, whose sale (or, cancelled, its cancellation) Scanntech has not accepted; a sale comes once
// for each of its payments.
//
// The suite's statement, with one condition more in the inner select and its two joins written as
// look-ups. The condition is on the sale alone: not accepted, or its cancellation not accepted and
// an NFC-e row of it in a cancelled state. Every row the outer condition keeps meets it, and it
// keeps or drops all the rows of a sale together, so the rows, and the window's count of a sale's
// payments, are the suite's. Without it every sale of the window was joined to its NFC-e rows and
// payments and sorted before the flags were looked at: 50 000 to 80 000 sales in a busy store, a
// quarter of a second and more on every due tick with nothing to send. Now an accepted sale costs
// its own row and, when its cancellation flag is false (every valid sale's is), one look-up in nfce
// by codvenda. The "offset 0"s keep every look-up a probe by the codvenda index: the planner prices
// these probes as reads from disk, and would otherwise hash the whole nfce table for the condition,
// or (taking half the window to pass it) the whole nfce and pgtomovimentoecf tables for the joins.
inline constexpr const char* QVendasReenviar = R"SQL(select q1.* ,
       case when (q1.status = '') or (qtdpgto = 0) then false
            when (q1.status in ('Transmitida', 'Contingência', 'Fechado')) and (q1.scanntech_enviado is false) then true
            when q1.status in ('Cancelada', 'Inutilizada', 'Contingência Inut.', 'Cancelado') and (q1.scanntech_enviado is false or q1.scanntech_cancelamento is false) then true
            else false end as reenviar

from
(select v.codvenda,
       n.status,
       v.scanntech_enviado,
       v.scanntech_cancelamento,
       v.dataemisao,
       count(pg.*) OVER (PARTITION by v.codvenda) as qtdpgto

from config_scanntech c, venda v

left join lateral (select n.status from nfce n where n.codvenda = v.codvenda offset 0) n on true
left join lateral (select pg.* from pgtomovimentoecf pg where pg.codvenda = v.codvenda and pg.cancelado is false offset 0) pg on true

where --v.scanntech_promocaoativa is true
  --and
  v.dataemisao >= c.dataenviartudo
  AND v.dataemisao >= CURRENT_DATE - interval '60 days'
  AND v.dataemisao <= CURRENT_DATE - interval '2 day'
  AND (v.scanntech_enviado is false
       or (v.scanntech_cancelamento is false
           and exists (select 1 from nfce nc
                        where nc.codvenda = v.codvenda
                          and nc.status in ('Cancelada', 'Inutilizada', 'Contingência Inut.', 'Cancelado')
                        offset 0)))


) as q1 where case when (q1.status = '') or (qtdpgto = 0) then false
            when (q1.status in ('Transmitida', 'Contingência', 'Fechado')) and (q1.scanntech_enviado is false) then true
            when q1.status in ('Cancelada', 'Inutilizada', 'Contingência Inut.', 'Cancelado') and (q1.scanntech_enviado is false or q1.scanntech_cancelamento is false) then true
            else false end)SQL";

// The last movement of each NFC-e register's closing day in the same window, unless logst holds an
// accepted closing of that register and day.
inline constexpr const char* QMovimentoReenviar =
    R"SQL(select max(m.codmovimentoacumulado) as codmovimentoacumulado,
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


  and (select count(*)
        from logst l
        where l.tipo = 'EnviarFechamento'
          and l.codcaixafechamento = m.codcaixa
          and l.datafechamento = cast(m.datafinal as date)
          and l.codigoresposta = 200) = 0

group by 2,3)SQL";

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
