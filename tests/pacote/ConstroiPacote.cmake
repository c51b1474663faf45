# Makes the Debian package of an already built tree and unpacks it into a throwaway root, as dpkg
# would install it but without root rights.
#   cmake -DCPACK=... -DCONFIG=<build>/CPackConfig.cmake -DSAIDA=<dir> -P ConstroiPacote.cmake
file(REMOVE_RECURSE ${SAIDA})
file(MAKE_DIRECTORY ${SAIDA})
execute_process(COMMAND ${CPACK} -G DEB --config ${CONFIG} -B ${SAIDA}
                RESULT_VARIABLE resultado OUTPUT_VARIABLE saida ERROR_VARIABLE saida)
message("${saida}")
if(NOT resultado EQUAL 0)
  message(FATAL_ERROR "cpack failed (${resultado})")
endif()
file(GLOB pacotes ${SAIDA}/*.deb)
list(LENGTH pacotes quantos)
if(NOT quantos EQUAL 1)
  message(FATAL_ERROR "expected one .deb in ${SAIDA}, found: ${pacotes}")
endif()
file(COPY_FILE ${pacotes} ${SAIDA}/pacote.deb)
execute_process(COMMAND dpkg-deb -x ${SAIDA}/pacote.deb ${SAIDA}/raiz RESULT_VARIABLE resultado)
if(NOT resultado EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -x failed (${resultado})")
endif()
