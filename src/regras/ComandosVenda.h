/*
 * Holds the PostgreSQL updates that carry a sale through its recalculation. Product data and rates
 * are copied onto the item rows, bases are worked out from them, values from the bases, and the
 * item sums end up on the sale row. The statements pass results to each other only through stored
 * columns, so their order matters: desconto, acrescimo and valorfrete must be on the items before
 * a base is computed, and valoricms before it is taken off the PIS and COFINS bases. The totals
 * statement stands first here but must run last. Items with statusatualizado set are left out
 * throughout.
 */
#pragma once
// The statements of the sale recalculation, exactly as the suite runs them. Each takes the sale's
// key as :codvenda.

namespace quelvo::comandos {

// The sale's totals from its active items, and the document total from those and the sale's own
// taxes, freight, insurance and adjustment.
inline constexpr const char* QAtualizaTotalVenda = R"SQL(UPDATE VENDA SET valortotalproduto = Q1.valortotal,
                 descontoitens     = q1.descontoitem,
                 acrescimoitens    = q1.acrescimoitem,
                 basecalculoicms   = Q1.baseicms,
                 valoricms         = Q1.valoricms,
                 valorpis          = Q1.valorpis,
                 valorcofins       = Q1.valorcofins,
                 totalibpt         = Q1.valorimpostoibpt,
                 vICMSMono         = Q1.vICMSMono,
                 vICMSMonoReten    = Q1.vICMSMonoReten,
                 vICMSMonoRet      = Q1.vICMSMonoRet,
                 qbcmono           = q1.qbcmono,
                 qbcmonoret        = q1.qbcmonoret,
                 valortotalnf      = Q1.valortotal
                                   + valorst
                                   + valoripi
                                   + valorfrete
                                   + valorseguro
                                   + descontoacrescimoproduto

FROM
(SELECT SUM(PV.valortotal)       AS valortotal,
        SUM(COALESCE(PV.valorimpostoibpt,0)) AS valorimpostoibpt,
        SUM(PV.baseicms)         AS baseicms,
        SUM(PV.valoricms)        AS valoricms,
        SUM(COALESCE(PV.valorpis,0)) AS valorpis,
        SUM(COALESCE(PV.valorcofins,0)) AS valorcofins,
        SUM(PV.descontoitem)        AS descontoitem,
        SUM(PV.acrescimoitem)        AS acrescimoitem,

        sum(COALESCE(pv.vICMSMono,0))     as vICMSMono,
        sum(COALESCE(pv.vICMSMonoReten,0)) as vICMSMonoReten,
        sum(COALESCE(pv.vICMSMonoRet,0))   as vICMSMonoRet,
        sum(COALESCE(pv.qbcmono,0))   as qbcmono,
        sum(COALESCE(pv.qbcmonoret,0))   as qbcmonoret

FROM PRODUTOVENDA PV

WHERE PV.CODVENDA    =:CODVENDA
  AND PV.statusatualizado is null

  ) AS Q1

WHERE VENDA.CODVENDA=:CODVENDA)SQL";

// The item taxes, chosen by the issuer's regime: the simplified regime's ICMS, the normal regime's
// ICMS and its base and value, the fuel single-phase ICMS, then PIS and COFINS.
inline constexpr const char* QAtualizaTributacaoSimples = R"SQL(update produtovenda  set ncmvenda     = SUBSTRING (p.ncm, 1, 8),
                         cestvenda    = p.cest,
                         cst          = p.csosn,
                         aliquotaicms = 0,
                         baseicms     = 0,
                         valoricms    = 0,
                         cti          = p.cti,
                         codcfop      = case when p.codcfop > 0 then p.codcfop else a.codcfopsaida end,
                         UnidadeMedidaVenda = SUBSTRING (p.unidademedida, 1, 3),
                         qtrib = case when COALESCE(p.qtdtribporunitario,0) > 0 then produtovenda.quantidade * p.qtdtribporunitario else produtovenda.quantidade end

from produto p

inner join aliquotaecf a on a.cti = p.cti and a.aliquota = p.aliquotaicms

where produtovenda.codvenda =:codvenda
  and P.codproduto          =produtovenda.codproduto
  and produtovenda.statusatualizado is null)SQL";

// Copies the product's fiscal data onto the item, so that the ICMS base and value statements can
// work from the item row alone. The inner join makes a matching aliquotaecf row, same cti and same
// rate, a condition: an item whose product has none is not updated and keeps its earlier tax data.
// The product's own codcfop wins when it is above 0, otherwise the one of the aliquotaecf row is
// used. qtrib converts the sold quantity to the taxable unit: 3 sold with qtdtribporunitario 12
// gives 36, and with 0 or null it stays 3.
inline constexpr const char* QAtualizaTributacaoICMS = R"SQL(update produtovenda  set ncmvenda       = SUBSTRING (p.ncm, 1, 8),
                         cestvenda      = p.cest,
                         cst            = p.cst,
                         aliquotaicms   = p.aliquotaicms,
                         reducao        = p.reducaoicms,
                         cti            = p.cti,
                         codcfop        = CASE WHEN P.codcfop > 0 THEN P.CODCFOP ELSE a.codcfopsaida END,
                         UnidadeMedidaVenda = SUBSTRING (p.unidademedida, 1, 3),
                         qtrib = case when COALESCE(p.qtdtribporunitario,0) > 0 then produtovenda.quantidade * p.qtdtribporunitario else produtovenda.quantidade end

from produto p

inner join aliquotaecf a on a.cti = p.cti and a.aliquota = p.aliquotaicms

where produtovenda.codvenda =:codvenda
  and P.codproduto          = produtovenda.codproduto
  and produtovenda.statusatualizado is null)SQL";

// Needs aliquotaicms, cst and reducao from the statement before it and the item's shares from the
// proration. The base is the item total plus freight, minus discount, plus surcharge; the
// insurance share does not enter. Only a cst ending in 20 with a reducao above 0 lowers it: 100 +
// 10 freight - 5 discount is 105, and a reducao of 20 leaves 105 * 0.8 = 84.00. A zero or null
// rate gives a base of 0. The cast applies to the whole CASE, so rounding to two decimals happens
// once, at the end.
inline constexpr const char* QAtualizaTributacaoBaseIcms = R"SQL(UPDATE produtovenda
SET baseicms = CASE
    WHEN aliquotaicms > 0 THEN
      CASE
        WHEN substring(trim(cst) from char_length(trim(cst)) - 1 for 2) = '20'
             AND COALESCE(reducao, 0) > 0 THEN
          (
            ((valortotal + COALESCE(valorfrete, 0))
             - COALESCE(desconto, 0)
             + COALESCE(acrescimo, 0))
            * (1 - COALESCE(reducao, 0) / 100.0)
          )
        ELSE
          ((valortotal + COALESCE(valorfrete, 0))
           - COALESCE(desconto, 0)
           + COALESCE(acrescimo, 0))
      END
    ELSE 0
  END::NUMERIC(10,2)
WHERE codvenda = :codvenda
  AND statusatualizado IS NULL;)SQL";

inline constexpr const char* QAtualizaTributacaoValorIcms = R"SQL(update produtovenda set
                         valoricms = case when (aliquotaicms > 0)  and (baseicms > 0)
                            then
                            cast((baseicms*aliquotaicms)/100 as numeric(10,2))
                            else 0 end

where codvenda =:codvenda
  and statusatualizado is null)SQL";

// Picks the columns to fill by the second and third characters of cst, so it expects a
// three-character code: '061' is read as '61', while a bare '61' would be read as '1' and give
// zeros. Amounts are a rate per unit times qtrib, which the ICMS statement must have set before:
// '061' with adremicmsret 1.5 and qtrib 20 gives vicmsmonoret 30 and qbcmonoret 20. An UPDATE
// reads the row as it was before the change, so the products use the rate from p and not the
// column set just above. The ELSE branches clear what an earlier code had filled.
inline constexpr const char* QAtualizaTribCombustivel = R"SQL(UPDATE produtovenda
SET
  adremicms = CASE substring(produtovenda.cst from 2 for 2)
    WHEN '02' THEN p.adremicms
    WHEN '15' THEN p.adremicms
    ELSE 0
  END,

  vicmsmono = CASE substring(produtovenda.cst from 2 for 2)
    WHEN '02' THEN p.adremicms * produtovenda.qtrib
    WHEN '15' THEN p.adremicms * produtovenda.qtrib
    ELSE 0
  END,

  adremicmsreten = CASE substring(produtovenda.cst from 2 for 2)
    WHEN '15' THEN p.adremicmsreten
    ELSE 0
  END,

  vicmsmonoreten = CASE substring(produtovenda.cst from 2 for 2)
    WHEN '15' THEN p.adremicmsreten * produtovenda.qtrib
    ELSE 0
  END,

  adremicmsdif = CASE substring(produtovenda.cst from 2 for 2)
    WHEN '53' THEN p.adremicmsdif
    ELSE 0
  END,

  vicmsmonodif = CASE substring(produtovenda.cst from 2 for 2)
    WHEN '53' THEN p.adremicmsdif * produtovenda.qtrib
    ELSE 0
  END,

  adremicmsret = CASE substring(produtovenda.cst from 2 for 2)
    WHEN '61' THEN p.adremicmsret
    ELSE 0
  END,

  vicmsmonoret = CASE substring(produtovenda.cst from 2 for 2)
    WHEN '61' THEN p.adremicmsret * produtovenda.qtrib
    ELSE 0
  END,

  qbcmono = CASE substring(produtovenda.cst from 2 for 2)
    WHEN '02' THEN produtovenda.qtrib
    ELSE 0
  END,

  qbcmonoret = CASE substring(produtovenda.cst from 2 for 2)
    WHEN '61' THEN produtovenda.qtrib
    ELSE 0
  END


from produto p

where produtovenda.codvenda =:codvenda
  and P.codproduto          = produtovenda.codproduto
  and produtovenda.statusatualizado is null)SQL";

// Stores the codes and rates that the next PIS and COFINS statements read back from the item.
// Codes 01 and 49 take the general rate from configuracao; the subquery must yield at most one
// row, since PostgreSQL raises an error on more, and without a row the rate is null. The two taxes
// are decided separately, each by its own code. There is no join to aliquotaecf here, so an item
// that the ICMS statements passed over still gets its rates.
inline constexpr const char* QAtualizaTributacaoPisCofins = R"SQL(update produtovenda  set cstpisvenda    = P.cstpis,
                         cstcofinsvenda = p.cstcofins,
                         aliquotapis    = CASE WHEN p.cstpis in ('01', '49') THEN ( SELECT configuracao.pis FROM configuracao)
                                               WHEN p.cstpis = '02' THEN p.aliquotadiferenciadapis
                                               WHEN p.cstpis = '03' THEN p.aliquotaporunidadepis
                                               when p.cstpis = '05' then 0.65
                                               WHEN p.cstpis in ('04', '06', '07', '08', '09') THEN 0
                                          ELSE 0 END,
                         aliquotacofins = CASE WHEN p.cstcofins in ('01', '49') THEN ( SELECT configuracao.cofins FROM configuracao)
                                               WHEN p.cstcofins = '02' THEN p.aliquotadiferenciadacofins
                                               WHEN p.cstcofins = '03' THEN p.aliquotaporunidadecofisn
                                               when p.cstcofins = '05' then 3.0
                                               WHEN p.cstcofins in ('04', '06', '07', '08', '09') THEN 0
                                           ELSE 0 END

from produto p

where produtovenda.codvenda =:codvenda
  and P.codproduto          = produtovenda.codproduto
  and produtovenda.statusatualizado is null)SQL";

// Builds both bases anew from the item's amounts, which lets the ICMS deduction that may follow
// start from a full base on each recalculation. With a total of 100, freight 10 and discount 5 the
// base is 105 for the codes based on value; for 03 it is the quantity. A missing share counts as
// 0.
inline constexpr const char* QAtualizaTributacaoBasePISCOFINS = R"SQL(update produtovenda set basepis = CASE  WHEN cstpisvenda in ('01', '02', '04', '06', '49') THEN ((valortotal+COALESCE(valorfrete,0))-COALESCE(desconto,0)+COALESCE(acrescimo,0))
                                        WHEN cstpisvenda = '03' THEN quantidade
                                        WHEN cstpisvenda in ('05','07', '08', '09') THEN 0 ELSE 0 END,
                        basecofins = CASE WHEN cstcofinsvenda in ('01', '02', '04', '06', '49') THEN ((valortotal+COALESCE(valorfrete,0))-COALESCE(desconto,0)+COALESCE(acrescimo,0))
                                          WHEN cstcofinsvenda = '03' THEN quantidade
                                          WHEN cstcofinsvenda in ('05','07', '08', '09') THEN 0 ELSE 0 END

where codvenda =:codvenda
  and statusatualizado is null)SQL";

// Takes the item's stored ICMS off both bases: 105 less 15.12 leaves 89.88. It must follow the
// base statement directly in each run, because running it twice would deduct the ICMS twice. A
// base or an ICMS value that is not above 0 leaves the base as it is.
inline constexpr const char* QAtualizaTributacaoReduzBaseICMSPISCOFINS = R"SQL(update produtovenda set basepis    = CASE WHEN (basepis > 0) and (COALESCE(valoricms,0) > 0)
                                          THEN basepis - COALESCE(valoricms,0) ELSE basepis END,

                        basecofins = CASE WHEN (basecofins > 0) and (COALESCE(valoricms,0) > 0)
                                          THEN basecofins - COALESCE(valoricms,0) ELSE basecofins END

where codvenda =:codvenda
  and statusatualizado is null)SQL";

inline constexpr const char* QAtualizaTributacaoValoresPISCOFINS = R"SQL(update produtovenda set valorpis   = cast((CASE WHEN cstpisvenda in ('01', '49','02') THEN basepis * aliquotapis / 100
                                                WHEN cstpisvenda = '03' THEN quantidade * aliquotapis / 100
                                                WHEN cstpisvenda in ('04', '05', '06', '07', '08', '09') THEN 0 ELSE 0 END) as numeric(10,2)),

                       valorcofins = cast((CASE WHEN cstcofinsvenda in ('01', '49','02') THEN basecofins * aliquotacofins / 100
                                                WHEN cstcofinsvenda = '03' THEN quantidade * aliquotacofins / 100
                                                WHEN cstcofinsvenda in ('04', '05', '06', '07', '08', '09') THEN 0 ELSE 0 END) as numeric(10,2))

where codvenda =:codvenda
  and statusatualizado is null)SQL";

}  // namespace quelvo::comandos
