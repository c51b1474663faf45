# The Debian packages: quelvo-monitor-scanntech (the program folder /opt/quelvo-monitor-scanntech
# with the program and a sample settings file, the systemd unit, the maintainer scripts that make
# the service's user) and quelvo-monitor-scanntech-bandeja (the tray module beside the program, the
# only part that needs Qt and a desktop). Destinations are relative to the package's root, "/".

set(QUELVO_PASTA_PROGRAMA opt/quelvo-monitor-scanntech)
set(QUELVO_PACOTE quelvo-monitor-scanntech)
set(QUELVO_PACOTE_BANDEJA quelvo-monitor-scanntech-bandeja)
# cpack installs what is built and builds nothing itself, so that packaging a tree does not build
# its tests too: scripts/package.sh builds the program first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS QuelvoMonitorScanntech RUNTIME DESTINATION ${QUELVO_PASTA_PROGRAMA} COMPONENT servico)
# Only a sample: arquivo.ini is the technician's and never part of the package, so no upgrade or
# removal touches it.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/arquivo.ini.exemplo DESTINATION ${QUELVO_PASTA_PROGRAMA}
        COMPONENT servico)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/quelvo-monitor-scanntech.service DESTINATION lib/systemd/system
        COMPONENT servico)
set(QUELVO_COMPONENTES servico)
if(TARGET QuelvoMonitorBandeja)
  # Where the program looks for it: beside itself.
  install(TARGETS QuelvoMonitorBandeja LIBRARY DESTINATION ${QUELVO_PASTA_PROGRAMA} COMPONENT bandeja)
  list(APPEND QUELVO_COMPONENTES bandeja)
endif()

# Each package carries the changelog (compressed as Debian wants it: best compression, no name or
# time stamp, so that the same text gives the same bytes), the copyright and its lintian override.
set(QUELVO_DOC_GERADO ${PROJECT_BINARY_DIR}/pacote-doc)
file(MAKE_DIRECTORY ${QUELVO_DOC_GERADO})
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_LIST_DIR}/changelog ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides)
execute_process(COMMAND gzip -9 -n -c ${CMAKE_CURRENT_LIST_DIR}/changelog
                OUTPUT_FILE ${QUELVO_DOC_GERADO}/changelog.gz RESULT_VARIABLE resultado)
if(NOT resultado EQUAL 0)
  message(FATAL_ERROR "gzip of packaging/changelog failed (${resultado})")
endif()
foreach(componente IN LISTS QUELVO_COMPONENTES)
  if(componente STREQUAL bandeja)
    set(PACOTE ${QUELVO_PACOTE_BANDEJA})
  else()
    set(PACOTE ${QUELVO_PACOTE})
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/lintian-overrides ${QUELVO_DOC_GERADO}/${PACOTE} @ONLY)
  install(FILES ${QUELVO_DOC_GERADO}/${PACOTE} DESTINATION usr/share/lintian/overrides COMPONENT ${componente})
  install(FILES ${QUELVO_DOC_GERADO}/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/copyright
          DESTINATION usr/share/doc/${PACOTE} COMPONENT ${componente})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${QUELVO_COMPONENTES})
set(CPACK_PACKAGE_NAME ${QUELVO_PACOTE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quelvo Sistemas")
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The team that makes the package; the address is on a reserved domain until the team has one.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Equipe Quelvo Monitor <monitor@example.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SOURCE ${QUELVO_PACOTE})
# Each package's dependencies come from the shared libraries of its own files: Qt and the
# desktop's libraries only for the tray module.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_SERVICO_PACKAGE_NAME ${QUELVO_PACOTE})
# Each package's description starts with its own synopsis, then the text below it (lines under 80
# columns, as Debian wants them). CPack puts the project's description before it as a second
# synopsis unless the summary stays CPack's default, which no package shows.
set(CMAKE_PROJECT_DESCRIPTION "")
string(CONCAT CPACK_DEBIAN_SERVICO_DESCRIPTION
       "Monitor de Promoções Scanntech\n"
       "Mantém o banco de dados PostgreSQL da loja em dia com a plataforma de\n"
       "promoções Scanntech: importa as promoções, envia as vendas, os cancelamentos\n"
       "e os fechamentos de caixa, e se atualiza. Roda como serviço (systemd), sem\n"
       "área de trabalho; a bandeja vem no pacote " ${QUELVO_PACOTE_BANDEJA} ".")
# postinst makes the service's user with addgroup and adduser.
set(CPACK_DEBIAN_SERVICO_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_SERVICO_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/postinst ${CMAKE_CURRENT_LIST_DIR}/prerm ${CMAKE_CURRENT_LIST_DIR}/postrm)

set(CPACK_DEBIAN_BANDEJA_PACKAGE_NAME ${QUELVO_PACOTE_BANDEJA})
set(CPACK_DEBIAN_BANDEJA_PACKAGE_SECTION x11)
string(CONCAT CPACK_DEBIAN_BANDEJA_DESCRIPTION
       "Monitor de Promoções Scanntech: área de notificação\n"
       "A janela principal, o ícone na área de notificação e as janelas de alerta e\n"
       "de download do monitor, para quem o roda numa área de trabalho. Sem este\n"
       "pacote o monitor roda só como serviço.")
# The module works only with the program of its own version.
set(CPACK_COMPONENT_BANDEJA_DEPENDS servico)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
