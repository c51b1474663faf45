#include "entities/DTO.EmitenteDFe.h"

#include <string_view>
#include <utility>

namespace quelvo {

using namespace orm;

const TEntityInfo& TEmitenteDFe::Info() {
    static const TEntityInfo info = TEntityInfo::Of<TEmitenteDFe>(  //
        "TEmitenteDFe",
        {Tabela("emitente", "", "e"), RelacionamentoPg(" inner join cidade c on c.codcidade=e.codcidade   "
                                                       "inner join vcrtemitente cr on cr.codemitente = "
                                                       "e.codemitente  left join contador cont on true ")},
        {
            Prop("Empresa_id", &TEmitenteDFe::Empresa_id, Campo("empresa_id", "", "e", ""), IgnorePg(),
                 PKMy()),
            Prop("Razaosocial", &TEmitenteDFe::Razaosocial, Campo("razaosocial", "", "e", ""),
                 FormatField(60, 0)),
            Prop("Nomefantasia", &TEmitenteDFe::Nomefantasia, Campo("nomefantasia", "", "e", ""),
                 FormatField(41, 0)),
            Prop("Cep", &TEmitenteDFe::Cep, Campo("cep", "", "e", ""), FormatField(9, 0)),
            Prop("Logradouro", &TEmitenteDFe::Logradouro, Campo("logradouro", "", "e", ""),
                 FormatField(41, 0)),
            Prop("Numero", &TEmitenteDFe::Numero, Campo("numero", "", "e", ""), FormatField(10, 0)),
            Prop("Complemento", &TEmitenteDFe::Complemento, Campo("complemento", "", "e", ""),
                 FormatField(10, 0)),
            Prop("Bairro", &TEmitenteDFe::Bairro, Campo("bairro", "", "e", ""), FormatField(41, 0)),
            Prop("Telefone", &TEmitenteDFe::Telefone, Campo("telefone", "", "e", ""), FormatField(14, 0)),
            Prop("Cnpjcpf", &TEmitenteDFe::Cnpjcpf, Campo("cnpjcpf", "", "e", ""), FormatField(18, 0)),
            Prop("Inscricaoestadualrg", &TEmitenteDFe::Inscricaoestadualrg,
                 Campo("inscricaoestadualrg", "", "e", ""), FormatField(20, 0)),
            Prop("Inscricaomunicipal", &TEmitenteDFe::Inscricaomunicipal,
                 Campo("inscricaomunicipal", "", "e", ""), FormatField(10, 0)),
            Prop("Cnaeprimario", &TEmitenteDFe::Cnaeprimario, Campo("cnaeprimario", "", "e", ""),
                 FormatField(20, 0)),
            Prop("Nomecidade", &TEmitenteDFe::Nomecidade, Campo("nomecidade", "", "c", "e"),
                 FormatField(41, 0)),
            Prop("Uf", &TEmitenteDFe::Uf, Campo("uf", "", "c", "e"), FormatField(2, 0)),
            Prop("Codigomunicipio", &TEmitenteDFe::Codigomunicipio, Campo("codigomunicipio", "", "c", "e")),
            Prop("Crt", &TEmitenteDFe::Crt, Campo("crt", "", "", "")),
            Prop("Contador_BaixarXml", &TEmitenteDFe::Contador_BaixarXml, Campo("baixarxml", "", "cont", ""),
                 CampoJoinPg(), AliasCampo("contador_baixarxml")),
            Prop("Contador_Cnpj", &TEmitenteDFe::Contador_Cnpj, Campo("cnpj", "", "cont", ""), CampoJoinPg(),
                 AliasCampo("contador_cnpj")),
            Prop("Contador_Cpf", &TEmitenteDFe::Contador_Cpf, Campo("cpf", "", "cont", ""), CampoJoinPg(),
                 AliasCampo("contador_cpf")),
            Prop("CodUltimoModelo", &TEmitenteDFe::CodUltimoModelo, Campo("codultimomodelo", "", "e", ""),
                 FKPg()),
        });
    return info;
}

std::string TEmitenteDFe::CnpjCpf_OnlyNumber() const {
    std::string digits;
    for (char ch : Cnpjcpf)
        if (ch >= '0' && ch <= '9') digits += ch;
    return digits;
}

std::string TEmitenteDFe::UF_Extenso() const {
    static constexpr std::pair<std::string_view, std::string_view> kEstados[] = {
        {"AC", "Acre"},
        {"AL", "Alagoas"},
        {"AM", "Amazonas"},
        {"AP", "Amapá"},
        {"BA", "Bahia"},
        {"CE", "Ceará"},
        {"DF", "Distrito Federal"},
        {"ES", "Espírito Santo"},
        {"GO", "Goiás"},
        {"MA", "Maranhão"},
        {"MG", "Minas Gerais"},
        {"MS", "Mato Grosso do Sul"},
        {"MT", "Mato Grosso"},
        {"PA", "Pará"},
        {"PB", "Paraíba"},
        {"PE", "Pernambuco"},
        {"PI", "Piauí"},
        {"PR", "Paraná"},
        {"RJ", "Rio de Janeiro"},
        {"RN", "Rio Grande do Norte"},
        {"RO", "Rondônia"},
        {"RR", "Roraima"},
        {"RS", "Rio Grande do Sul"},
        {"SC", "Santa Catarina"},
        {"SE", "Sergipe"},
        {"SP", "São Paulo"},
        {"TO", "Tocantins"},
    };
    std::string uf = Uf;
    for (char& ch : uf)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    for (const auto& [sigla, nome] : kEstados)
        if (uf == sigla) return std::string(nome);
    return {};
}

}  // namespace quelvo
