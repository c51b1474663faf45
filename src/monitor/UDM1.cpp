#include "monitor/UDM1.h"

#include "monitor/uTravaMonitor.h"

namespace quelvo {

TDM1::TDM1()
    : TabEmitente(ZConnection1),
      QConfigScannTech(ZConnection1),
      QVendasReenviar(ZConnection1),
      QMovimentoReenviar(ZConnection1) {
    ZConnection1.Params().ProviderName = "PostgreSQL";
    PreparaConexaoMonitor(ZConnection1.Params());

    TabEmitente.SetSQL(R"(select codemitente,
       razaosocial,
       telefone,
       cnpjcpf,
       email,
       nomefantasia,
       responsavel,
       logradouro,
       numero,
       bairro
from emitente)");
    TabEmitente.SetUpdatingTable("emitente");
    TabEmitente.SetKeyFields("codemitente");

    QConfigScannTech.SetSQL(R"(select id,
       minutosentreconsultapromocao,
       dataproximaconsultapromocao
from config_scanntech)");
    QConfigScannTech.SetUpdatingTable("config_scanntech");
    QConfigScannTech.SetKeyFields("id");

    QVendasReenviar.SetSQL(R"(select q1.* ,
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
            else false end)");

    QMovimentoReenviar.SetSQL(R"(select max(m.codmovimentoacumulado) as codmovimentoacumulado,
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

group by 2,3)");
}

}  // namespace quelvo
