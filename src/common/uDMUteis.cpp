#include "common/uDMUteis.h"

#include <string>

#include "common/uArredondaABNT.h"

namespace quelvo {

TDMUteis::TDMUteis(db::TConnection& dbPostgres) : QListaIBPT(dbPostgres) {
    QListaIBPT.SetSQL(
        "select codibpt,\n"
        "       aliqnacional \n"
        "from ibpt\n"
        "where ncm = :ncm");
}

double TDMUteis::ValorImpostoIBPT(std::string_view ncm, double valor) {
    QListaIBPT.Close();
    QListaIBPT.ParamByName("ncm").SetString(std::string(ncm));
    QListaIBPT.Open();
    if (QListaIBPT.IsEmpty() || QListaIBPT.FieldByName("codibpt").AsInteger() <= 0) return 0;
    return ArredondaABNT(QListaIBPT.FieldByName("aliqnacional").AsFloat() * valor / 100, -2, 0.00001);
}

}  // namespace quelvo
