#pragma once
// One program version on the maker's update server, as its JSON answer describes it.

#include <cstdint>
#include <string>

#include "orm/qvEntidade.h"

namespace quelvo {

class TPrograma : public orm::TqvEntidade {
public:
    int32_t Codprogramas = 0;
    std::string Nomeprograma;
    std::string Obs;
    int32_t Versao = 0;
    std::string Projeto;
    std::string Url;
    std::string Nomeexe;

    static const orm::TEntityInfo& Info();
    const orm::TEntityInfo& EntityInfo() const override { return Info(); }
};

}  // namespace quelvo
