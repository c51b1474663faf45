#pragma once
// The suite's own statements of the sweep's two selections, word for word: what the monitor's
// statements must select (the equivalence tests) and what they are measured against (the big
// store's benchmark).

namespace quelvo::test {

// The suite's statement of the sales selection, as the suite runs it.
inline constexpr char kVendasReenviarDaSuite[] = R"SQL(select q1.* ,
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

// The suite's statement of the closings selection.
inline constexpr char kMovimentoReenviarDaSuite[] =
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

}  // namespace quelvo::test
