# The maker's domain, the platform's app host and the second sub-domain. Both hosts are
# sub-domains of the maker's domain. The defaults use a reserved name that never
# resolves on the public network; a real build sets its own values here.
set(ORVEL_MAKER_DOMAIN "orvel.example" CACHE STRING "The maker's domain")
set(ORVEL_APP_HOST "app.${ORVEL_MAKER_DOMAIN}" CACHE STRING "The platform's app host")
set(ORVEL_SECOND_HOST "web.${ORVEL_MAKER_DOMAIN}" CACHE STRING "The maker's second sub-domain")

# The panel build: the panel whose page the start address names. It decides which command
# families work (the others answer their guard text) and which managed state setup
# registers. One of terminal, file-manager, system-monitor, remote-desktop.
set(ORVEL_PANELS terminal file-manager system-monitor remote-desktop)
set(ORVEL_PANEL "terminal" CACHE STRING "The panel build")
set_property(CACHE ORVEL_PANEL PROPERTY STRINGS ${ORVEL_PANELS})
if(NOT ORVEL_PANEL IN_LIST ORVEL_PANELS)
  message(FATAL_ERROR "ORVEL_PANEL must be one of: ${ORVEL_PANELS}")
endif()
# Path and query of the start address.
set(ORVEL_START_PATH "/app/${ORVEL_PANEL}?standalone=1&sv=1.0.0.5")

set(ORVEL_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${ORVEL_GENERATED_DIR}/orvel/build_settings.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.js.in
               ${ORVEL_GENERATED_DIR}/build_settings.js @ONLY)
