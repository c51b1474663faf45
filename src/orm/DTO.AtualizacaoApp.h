#pragma once
// The envelope of an incremental, paged read of entities of type T: the request's start time
// and page, and what the data access object's FindUpdate fills in.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/DateTime.h"

namespace quelvo::orm {

template <class T>
class TAtualizacaoApp {
public:
    // Rows changed after this moment (0: all); after page 1 the newest change time.
    TDateTime DataInicio;
    // Newest updated_at of the table, set with page 1.
    TDateTime MaxDate;
    // From 1; page 1 also computes the counts and MaxDate.
    int32_t Pagina = 0;
    // Company whose rows are read (MySQL only; 0: no filter).
    int32_t Empresa_id = 0;
    // The page of entities, owned by the envelope; absent until a page is read.
    std::unique_ptr<std::vector<std::unique_ptr<T>>> Dados;
    // Pages of 300 rows and matching rows, set with page 1.
    int32_t QtdPagina = 0;
    int32_t QtdRegistros = 0;
};

}  // namespace quelvo::orm
