# Debian packages, built by scripts/package.sh (cpack):
#   ovn-lpr-plugin  the plug-in folder PREFIX/${OVN_PLUGIN_INSTALL_DIR}: the plug-in, the SDK,
#                   the colour library and the GPU stand-in beside it (found through their
#                   $ORIGIN run paths), and the networks in VimoraSdk/VimoraNetworks (found
#                   beside the plug-in, as in the build's lib folder);
#   ovn-host        the reference host with its systemd unit and example configuration.
# Installing (and cpack) takes what scripts/package.sh built, not every target of the tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(OVN_PLUGIN_LIBRARIES LprDetector_Vimora vimora_numbers CvUtils)
if(TARGET OvnNppStub)
  list(APPEND OVN_PLUGIN_LIBRARIES OvnNppStub)
endif()
# Each library finds its neighbours in the installed folder, whichever loads it.
set_target_properties(${OVN_PLUGIN_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${OVN_PLUGIN_LIBRARIES} LIBRARY DESTINATION ${OVN_PLUGIN_INSTALL_DIR} COMPONENT plugin)
install(DIRECTORY ${VIMORA_NETWORKS_DIR}/ DESTINATION ${OVN_PLUGIN_INSTALL_DIR}/VimoraSdk/VimoraNetworks
        COMPONENT plugin)

set(OVN_HOST_PACKAGING ${CMAKE_SOURCE_DIR}/tools/ovn-host/packaging)
install(TARGETS ovn-host RUNTIME DESTINATION bin COMPONENT host)
install(FILES ${OVN_HOST_PACKAGING}/ovn-host.service DESTINATION lib/systemd/system COMPONENT host)
install(FILES ${OVN_HOST_PACKAGING}/config.json DESTINATION /etc/ovn-host COMPONENT host)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ovn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ovn maintainers <ovn@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plugin host)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_COMPONENT_PLUGIN_DESCRIPTION "Licence-plate recognition plug-in with its SDK and networks")
set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME ovn-lpr-plugin)

set(CPACK_COMPONENT_HOST_DESCRIPTION "Reference host running the plate recognition plug-in as a service")
set(CPACK_COMPONENT_HOST_DEPENDS plugin)
set(CPACK_DEBIAN_HOST_PACKAGE_NAME ovn-host)
set(CPACK_DEBIAN_HOST_PACKAGE_CONTROL_EXTRA ${OVN_HOST_PACKAGING}/conffiles)

include(CPack)
