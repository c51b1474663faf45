# Makes the Debian packages of an already built tree and unpacks them into throwaway roots, as dpkg
# would install them but without root rights: raiz/ holds the service's package and the tray's,
# raiz-servico/ the service's alone (a machine without a desktop). A second service package,
# numbered one above, is what an upgrade brings.
#   cmake -DCPACK=... -DCONFIG=<build>/CPackConfig.cmake -DSAIDA=<dir> -DVERSAO=<n> -P ConstroiPacote.cmake
file(REMOVE_RECURSE ${SAIDA})
file(MAKE_DIRECTORY ${SAIDA})

function(empacota pasta)
  execute_process(COMMAND ${CPACK} -G DEB --config ${CONFIG} -B ${pasta} ${ARGN}
                  RESULT_VARIABLE resultado OUTPUT_VARIABLE saida ERROR_VARIABLE saida)
  message("${saida}")
  if(NOT resultado EQUAL 0)
    message(FATAL_ERROR "cpack failed (${resultado})")
  endif()
endfunction()

function(copia_unico padrao destino)
  file(GLOB pacotes ${padrao})
  list(LENGTH pacotes quantos)
  if(NOT quantos EQUAL 1)
    message(FATAL_ERROR "expected one ${padrao}, found: ${pacotes}")
  endif()
  file(COPY_FILE ${pacotes} ${destino})
endfunction()

function(desempacota deb raiz)
  execute_process(COMMAND dpkg-deb -x ${deb} ${raiz} RESULT_VARIABLE resultado)
  if(NOT resultado EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x ${deb} failed (${resultado})")
  endif()
endfunction()

empacota(${SAIDA}/cpack)
copia_unico("${SAIDA}/cpack/quelvo-monitor-scanntech_*.deb" ${SAIDA}/pacote.deb)
desempacota(${SAIDA}/pacote.deb ${SAIDA}/raiz)
desempacota(${SAIDA}/pacote.deb ${SAIDA}/raiz-servico)
file(GLOB bandeja "${SAIDA}/cpack/quelvo-monitor-scanntech-bandeja_*.deb")
if(bandeja)
  copia_unico("${SAIDA}/cpack/quelvo-monitor-scanntech-bandeja_*.deb" ${SAIDA}/bandeja.deb)
  desempacota(${SAIDA}/bandeja.deb ${SAIDA}/raiz)
endif()

math(EXPR seguinte "${VERSAO} + 1")
empacota(${SAIDA}/cpack-seguinte -D CPACK_PACKAGE_VERSION=${seguinte} -D CPACK_COMPONENTS_ALL=servico)
copia_unico("${SAIDA}/cpack-seguinte/quelvo-monitor-scanntech_*.deb" ${SAIDA}/pacote-seguinte.deb)
