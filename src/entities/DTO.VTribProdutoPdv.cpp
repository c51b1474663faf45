#include "entities/DTO.VTribProdutoPdv.h"

namespace quelvo {

using namespace orm;

const TEntityInfo& TVTribProdutoPdv::Info() {
    static const TEntityInfo info = TEntityInfo::Of<TVTribProdutoPdv>(  //
        "TVTribProdutoPdv", {Tabela("vtribprodutopdv", "", "tp")},
        {
            Prop("Codproduto", &TVTribProdutoPdv::Codproduto, Campo("codproduto", "", "", "")),
            Prop("Cstcsosn", &TVTribProdutoPdv::Cstcsosn, Campo("cstcsosn", "", "", "")),
            Prop("Aliquotaicms", &TVTribProdutoPdv::Aliquotaicms, Campo("aliquotaicms", "", "", "")),
            Prop("Codcfopsaida", &TVTribProdutoPdv::Codcfopsaida, Campo("codcfopsaida", "", "", "")),
            Prop("Ncm", &TVTribProdutoPdv::Ncm, Campo("ncm", "", "", "")),
            Prop("Cti", &TVTribProdutoPdv::Cti, Campo("cti", "", "", "")),
            Prop("Cest", &TVTribProdutoPdv::Cest, Campo("cest", "", "", "")),
            Prop("Ncmcorreto", &TVTribProdutoPdv::Ncmcorreto, Campo("ncmcorreto", "", "", "")),
            Prop("ContingenciaForcada", &TVTribProdutoPdv::ContingenciaForcada,
                 Campo("contingenciaforcada", "", "", "")),
            Prop("UnidadeMedida", &TVTribProdutoPdv::UnidadeMedida, Campo("unidademedida", "", "", "")),
        });
    return info;
}

}  // namespace quelvo
