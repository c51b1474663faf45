# The Debian package: the program folder /opt/quelvo-monitor-scanntech (the program, its tray
# module, a sample settings file), the systemd unit, and the maintainer scripts that make the
# service's user. Destinations are relative to the package's root, "/".

set(QUELVO_PASTA_PROGRAMA opt/quelvo-monitor-scanntech)
# cpack installs what is built and builds nothing itself, so that packaging a tree does not build
# its tests too: scripts/package.sh builds the program first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS QuelvoMonitorScanntech RUNTIME DESTINATION ${QUELVO_PASTA_PROGRAMA})
if(TARGET QuelvoMonitorBandeja)
  install(TARGETS QuelvoMonitorBandeja LIBRARY DESTINATION ${QUELVO_PASTA_PROGRAMA})
endif()
# Only a sample: arquivo.ini is the technician's and never part of the package, so no upgrade or
# removal touches it.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/arquivo.ini.exemplo DESTINATION ${QUELVO_PASTA_PROGRAMA})
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/quelvo-monitor-scanntech.service)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/quelvo-monitor-scanntech.service DESTINATION lib/systemd/system)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelvo-monitor-scanntech)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quelvo Sistemas")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Monitor de Promoções Scanntech")
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quelvo Sistemas")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The summary is the synopsis line; this is the text below it.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "Mantém o banco de dados PostgreSQL da loja em dia com a plataforma de promoções Scanntech:\n"
       "importa as promoções, envia as vendas, os cancelamentos e os fechamentos de caixa, e se\n"
       "atualiza. Roda como serviço (systemd) ou na área de notificação.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# postinst makes the service's user with addgroup and adduser.
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/postinst ${CMAKE_CURRENT_LIST_DIR}/prerm ${CMAKE_CURRENT_LIST_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
