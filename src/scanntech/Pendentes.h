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

left join nfce n on n.codvenda=v.codvenda
left join pgtomovimentoecf pg on pg.codvenda=v.codvenda and pg.cancelado is FALSE

where --v.scanntech_promocaoativa is true
  --and
  v.dataemisao >= c.dataenviartudo
  AND v.dataemisao >= CURRENT_DATE - interval '60 days'
  AND v.dataemisao <= CURRENT_DATE - interval '2 day'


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
