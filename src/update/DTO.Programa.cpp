#include "update/DTO.Programa.h"

namespace quelvo {

using namespace orm;

const TEntityInfo& TPrograma::Info() {
    static const TEntityInfo info = TEntityInfo::Of<TPrograma>(  //
        "TPrograma", {Tabela("programas", "", "p")},
        {
            Prop("Codprogramas", &TPrograma::Codprogramas, Campo("codprogramas"), PKPg()),
            Prop("Nomeprograma", &TPrograma::Nomeprograma, Campo("nomeprograma"), FormatField(100, 0)),
            Prop("Obs", &TPrograma::Obs, Campo("obs"), FormatField(80, 0)),
            Prop("Versao", &TPrograma::Versao, Campo("versao")),
            Prop("Projeto", &TPrograma::Projeto, Campo("projeto"), FormatField(200, 0)),
            Prop("Url", &TPrograma::Url, Campo("url")),
            Prop("Nomeexe", &TPrograma::Nomeexe, Campo("nomeexe"), FormatField(100, 0)),
        });
    return info;
}

}  // namespace quelvo
