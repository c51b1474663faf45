/*
 * Holds the SQL that decides what is due, supplies the rows for each message and stores the
 * outcome. For a sale, QDadosVenda gives the state and flags, QVendas, QPagamento and QProdutos
 * give the message, and QFaltaVenda explains an empty result. For a closing, QVendasForaDoPrograma
 * and QFechamento decide whether the day can go, and the update statements then flag its
 * movements. The module finds columns and parameters by name at run time, so renaming an alias
 * here breaks the code without a compile error.
 */
#pragma once
// The statements of the Scanntech data module for sales, daily closings and re-send requests,
// exactly as the suite runs them.

namespace quelvo::sql_scanntech {

// The left join keeps a sale that has no nfce row; its status is then NULL and reads as "". The
// two sent flags must stay in the select list, because ProcessaVenda edits them through this row.
inline constexpr const char* QDadosVenda = R"SQL(select v.codvenda,
       n.status,
       v.scanntech_enviado,
       v.scanntech_cancelamento,
       v.scanntech_promocaoativa,
       v.scanntech_desconto

from venda v

left join nfce n on n.codvenda=v.codvenda

where v.codvenda =:codvenda)SQL";

inline constexpr const char* QVendas = R"SQL(SELECT V.codvenda,
       v.datasaida,
       v.horasaida,
       V.numeronf,
       v.valortotalnf,
       n.status,
       cx.numerocaixa,
       case when COALESCE(c.cnpjcpf,'') <> '' then c.cnpjcpf
            else v.cnpjcpf
       end as cnpjcpf,

       SUM(COALESCE(PV.desconto,0)  + COALESCE(PV.descontoitem,0)) as desconto,
       SUM(COALESCE(PV.acrescimo,0 )+ COALESCE(PV.acrescimoitem,0)) as acrescimo


FROM VENDA V

left  join nfce            n on n.codvenda        = v.codvenda
left  join cliente         c on c.codcliente      = v.codcliente
inner join modeloserie    ms on ms.codmodeloserie = v.codmodeloserie
inner join produtovenda   pv on pv.codvenda       = v.codvenda
inner join caixa          cx on cx.codcaixa       = v.codcaixa

where v.codvenda =:codvenda
  and pv.statusatualizado is null

group by V.codvenda,
         v.datasaida,
         v.horasaida,
         V.numeronf,
         v.valortotalnf,
         n.status,
         c.cnpjcpf,
         v.cnpjcpf,
         cx.numerocaixa)SQL";

// The amount is net of change: 100.00 handed over with 20.00 back counts as 80.00. The window sum
// puts the sale's total on every row, so rows of 30.00 and 20.00 both carry 50.00 and no second
// query is needed.
inline constexpr const char* QPagamento = R"SQL(select q1.codvenda,
       q1.codpgtomovimentoecf,
       q1.nomepagamentonfce,
       q1.valorpago,
       sum(q1.valorpago) OVER (PARTITION BY q1.codvenda) AS totalpago
from
(select pg.codvenda,
       pg.codpgtomovimentoecf,
       fp.nomepagamentonfce,
       COALESCE(pg.valorpago,0) - COALESCE(pg.troco,0) as valorpago

from pgtomovimentoecf pg

inner join formapagamento fp on fp.codformapagamento = pg.codformapagamento

where pg.codvenda =:codvenda
  and pg.cancelado is false) as q1)SQL";

// With an item discount, surcharge or freight, the unit price is worked back from the total: a
// quantity of 2, a valortotal of 18.00 and a descontoitem of 2.00 give (18 + 2) / 2 = 10.00. The
// line total takes off only desconto, so a desconto of 1.00 makes it 17.00, while the discount
// column reports both parts, 3.00.
inline constexpr const char* QProdutos = R"SQL(select pv.codproduto,
       pv.codigobarra,
       p.descricao,
       pv.quantidade,
       case when COALESCE(pv.descontoitem,0) > 0 or COALESCE(pv.acrescimoitem,0) > 0 or COALESCE(pv.valorfrete,0) > 0
                 then (COALESCE(pv.valortotal,0)+COALESCE(pv.valorfrete,0)+COALESCE(pv.descontoitem,0)-COALESCE(pv.acrescimoitem,0))/COALESCE(pv.quantidade,0)
            else pv.valorunitario
       end as valorunitario,
       COALESCE(pv.valortotal,0)-COALESCE(pv.desconto,0)+COALESCE(pv.acrescimo,0)+COALESCE(pv.valorfrete,0) as valortotal,
       COALESCE(pv.desconto,0) + COALESCE(pv.descontoitem,0) as desconto,
        COALESCE(pv.acrescimo,0) + COALESCE(pv.acrescimoitem,0) as acrescimo



 from produtovenda pv

 inner join produto p on p.codproduto = pv.codproduto

 where pv.codvenda =:codvenda
  and pv.statusatualizado is null

 order by pv.sequencia)SQL";

// Only marked sales are counted by QFechamento, so this update is what brings a sale into its
// day's closing.
inline constexpr const char* QMarcaVendaScanntech =
    R"SQL(update venda set scanntech_promocaoativa = TRUE where codvenda =:codvenda)SQL";

// Both flags go together: a cancelled sale asked for again needs the sale and then its
// cancellation posted anew.
inline constexpr const char* QMarcaVendaNaoEnviada = R"SQL(update venda set scanntech_enviado = FALSE,
                 scanntech_cancelamento = FALSE

where codvenda =:codvenda)SQL";

// A NULL datafinal reads as the zero date in ProcessaMovimento, which then sends nothing.
inline constexpr const char* QMovimento = R"SQL(select ma.codmovimentoacumulado,
       ma.datafinal,
       ma.codcaixa,
       ma.scanntech_promocaoativa

from movimentoacumulado ma

where ma.codmovimentoacumulado =:codmovimento)SQL";

// Counts only marked sales with a payment not cancelled. quantidadevendas includes the cancelled
// ones: issued sales of 100.00 and 50.00 and a cancelled one of 30.00 give vendaliquida 150.00,
// valorcancelamento 30.00, 3 sales and 1 cancellation. Grouping is by column position, so the
// first two columns must stay first. The status lists appear again in QVendasForaDoPrograma and
// have to change together.
inline constexpr const char* QFechamento = R"SQL(select c.numerocaixa,
       v.dataemisao,
       sum(case when n.status in ('Transmitida', 'Contingência', 'Fechado') THEN v.valortotalnf
            else 0.00
       end) as vendaliquida,

       sum(case when n.status in ('Cancelada', 'Inutilizada', 'Contingência Inut.', 'Cancelado') then COALESCE(v.valortotalnf,0)
            else 0.00
       end) as valorcancelamento,
       count(v.*) as quantidadevendas,

       sum(case when n.status in ('Cancelada', 'Inutilizada', 'Contingência Inut.', 'Cancelado') then 1
            else 0
       end) as quantidadecancelamento,

       sum(case when v.scanntech_promocaoativa is true then 1
            else 0
       end) as quantidadevendasscanntech

from venda v

inner join nfce n on n.codvenda=v.codvenda
inner join caixa c on c.codcaixa = v.codcaixa

where v.dataemisao=:dataemisao
  and v.codcaixa  =:codcaixa
  and v.scanntech_promocaoativa is true
  and (select count(*) from pgtomovimentoecf pg where pg.codvenda = v.codvenda and pg.cancelado is false ) > 0

group by 1,2)SQL";

// Sales of a register and day that the sweep would still take into the programme: what it selects
// (from dataenviartudo on, 60 to 2 days ago, an NFC-e state of either group, a payment not cancelled,
// the sale or its cancellation not accepted) and not in the programme yet. While one is there, the
// day's closing would count short.
inline constexpr const char* QVendasForaDoPrograma = R"SQL(select count(*) as vendasforadoprograma

from config_scanntech c, venda v

where v.dataemisao =:dataemisao
  and v.codcaixa =:codcaixa
  and v.scanntech_promocaoativa is not true
  and v.dataemisao >= c.dataenviartudo
  and v.dataemisao >= CURRENT_DATE - interval '60 days'
  and v.dataemisao <= CURRENT_DATE - interval '2 day'
  and exists (select 1 from pgtomovimentoecf pg where pg.codvenda = v.codvenda and pg.cancelado is false)
  and exists (select 1 from nfce n
               where n.codvenda = v.codvenda
                 and ((n.status in ('Transmitida', 'Contingência', 'Fechado') and v.scanntech_enviado is false)
                      or (n.status in ('Cancelada', 'Inutilizada', 'Contingência Inut.', 'Cancelado')
                          and (v.scanntech_enviado is false or v.scanntech_cancelamento is false)))))SQL";

// Flags every movement the register opened that day, not just the one whose closing was sent,
// because the closing adds up the whole day.
inline constexpr const char* QAtualizaMovimento = R"SQL(update movimentoacumulado set scanntech_enviado = TRUE

where CAST(datainicial as date) =:dataemisao
  and codcaixa =:codcaixa)SQL";

// Goes by code alone, so it also reaches a movement opened on a day other than the one sent.
inline constexpr const char* QMarcaMovimentoEnviado =
    R"SQL(update movimentoacumulado set scanntech_enviado = TRUE where codmovimentoacumulado=:codmovimentoacumulado)SQL";

// Despite the parameter's name, the value is compared with the day the movement opened.
inline constexpr const char* QMarcaMovimentoEnviadoPorData =
    R"SQL(update movimentoacumulado set scanntech_enviado = TRUE


where cast(datainicial as date) =:datafinal
  and codcaixa=:codcaixa)SQL";

// Joining the programme and being sent are separate flags: this one leaves scanntech_enviado as it
// is.
inline constexpr const char* QMarcaMovimentoScanntech =
    R"SQL(update movimentoacumulado set scanntech_promocaoativa = TRUE where codmovimentoacumulado =:codmovimentoacumulado)SQL";

// The cast on the parameter allows a full date and time to be passed; without it only a movement
// opened at midnight could match.
inline constexpr const char* QMarcaMovimentoScanntechData =
    R"SQL(update movimentoacumulado set scanntech_promocaoativa = TRUE

where codcaixa =:codcaixa
  and cast(datainicial as date) =cast(:data as date))SQL";

// Re-send requests: the sales of a day and register, and the last movement of each NFC-e register
// opened on a day.
inline constexpr const char* QVendasReenviar = R"SQL(select v.codvenda

from venda v

inner join caixa c on c.codcaixa=v.codcaixa

where v.dataemisao=:data
  and case when :numero > 0 then c.numerocaixa::integer =:numero else true end)SQL";

// Takes the highest code for each register and opening day: if a register opened movements 41 and
// 45 that day, only 45 is returned. The cast column keeps the name datainicial, which
// ReenviaFechamentos reads. With :numero at 0 the CASE accepts every register. The grouping is by
// position, so the select order matters.
inline constexpr const char* QFechamentoReenviar = R"SQL(select max(m.codmovimentoacumulado) as codmovimento,
       m.codcaixa,
       m.datainicial::date

from movimentoacumulado m

inner join caixa c on c.codcaixa = m.codcaixa
inner join modeloserie ms on ms.codmodeloserie=c.codmodeloserie


where ms.modelo = '65'
  and m.datainicial::date = :data
  and case when :numero > 0 then c.numerocaixa::integer =:numero else true end

group by 2,3)SQL";

// Ours: why a sale that the header statement does not find cannot be sent. The header joins the
// register, the series model and the active items; the items statement joins their products.
inline constexpr const char* QFaltaVenda = R"SQL(select v.codcaixa,
       v.codmodeloserie,
       exists (select 1 from caixa c where c.codcaixa = v.codcaixa) as temcaixa,
       exists (select 1 from modeloserie ms where ms.codmodeloserie = v.codmodeloserie) as temmodelo,
       exists (select 1 from produtovenda pv
                where pv.codvenda = v.codvenda and pv.statusatualizado is null) as temitens,
       exists (select 1 from produtovenda pv
                inner join produto p on p.codproduto = pv.codproduto
                where pv.codvenda = v.codvenda and pv.statusatualizado is null) as temprodutos
from venda v
where v.codvenda = :codvenda)SQL";

}  // namespace quelvo::sql_scanntech
