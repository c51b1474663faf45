# Runs the ctest of tests/harness/alvo and checks each verdict: a suite whose set-up or tear-down
# throws is failed, a skip without a reason is failed, a skip with one is skipped.
#   cmake -DCTEST=ctest -DPASTA=<build>/tests/harness/alvo -P ConfereResultados.cmake
execute_process(COMMAND ${CTEST} --test-dir ${PASTA} OUTPUT_VARIABLE saida ERROR_VARIABLE erros
                RESULT_VARIABLE rc)
set(esperados
    "alvo.SetUpQueFalha.NaoChegaARodar|\\*\\*\\*Failed"
    "alvo.TearDownQueFalha.Roda|\\*\\*\\*Failed"
    "alvo.Pulos.SemMotivo|\\*\\*\\*Failed"
    "alvo.Pulos.ComMotivo|\\*\\*\\*Skipped"
    "alvo.Passa.Passa|Passed")
set(errado "")
foreach(e IN LISTS esperados)
  string(REPLACE "|" ";" partes "${e}")
  list(GET partes 0 nome)
  list(GET partes 1 veredito)
  string(REPLACE "." "\\." padrao "${nome}")
  if(NOT saida MATCHES "Test +#[0-9]+: ${padrao} [. ]*${veredito}")
    string(APPEND errado "  ${nome}: expected ${veredito}\n")
  endif()
endforeach()
if(rc EQUAL 0)
  string(APPEND errado "  ctest ended with status 0 although tests failed\n")
endif()
if(NOT errado STREQUAL "")
  message(FATAL_ERROR "the harness reports wrongly:\n${errado}ctest said:\n${saida}${erros}")
endif()
message(STATUS "set-up and tear-down failures and a skip without a reason are failed; a skip with one is skipped")
