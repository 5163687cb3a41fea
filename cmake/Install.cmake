# What an installed copy holds, in two components (scripts/package.sh makes one package of each):
#   vorntone     the program folder <prefix>/lib/vorntone (as build/bin holds it), /usr/bin links,
#                the desktop entry, theme icons, AppStream metadata and manual pages
#   ringservice  the ring service, its manual page and its system user
# Files only a Debian system takes (/etc, the systemd unit, the packages' own documents) are added
# by scripts/package.sh.

set(VT_INSTALL_PROGRAM_DIR lib/vorntone)
set(VT_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

# Whatever a program or plug-in brings along it finds beside itself ($ORIGIN), never at a path of
# this machine: the build folder, an unpacked package and an installed copy run the same files.
set_target_properties(vorntone vorntone-cut vorntone-hostsim vorntone-ringservice ZEZadede PROPERTIES
  INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
set_target_properties(VornAac PROPERTIES INSTALL_RPATH "$ORIGIN/.." BUILD_WITH_INSTALL_RPATH ON)

install(TARGETS vorntone vorntone-cut vorntone-hostsim
  RUNTIME DESTINATION ${VT_INSTALL_PROGRAM_DIR} COMPONENT vorntone)
install(TARGETS ZEZadede LIBRARY DESTINATION ${VT_INSTALL_PROGRAM_DIR} COMPONENT vorntone)
install(TARGETS VornAac LIBRARY DESTINATION ${VT_INSTALL_PROGRAM_DIR}/AudioPlugins COMPONENT vorntone)
install(FILES ${VT_PROGRAM_DIR}/SkinRes.skn ${VT_PROGRAM_DIR}/vorntone.png ${VT_PROGRAM_DIR}/vorntone-16.png
  DESTINATION ${VT_INSTALL_PROGRAM_DIR} COMPONENT vorntone)
install(FILES ${VT_PROGRAM_DIR}/Skins/VornDark.zip DESTINATION ${VT_INSTALL_PROGRAM_DIR}/Skins COMPONENT vorntone)
# Translations of the program's texts, when the build has made any.
install(DIRECTORY ${VT_PROGRAM_DIR}/translations/ DESTINATION ${VT_INSTALL_PROGRAM_DIR}/translations
  COMPONENT vorntone FILES_MATCHING PATTERN "*.qm")

# Links, relative so that they hold under any root: the host player's name for the simulator, LAME
# from the system (the program also finds the system's when this link is gone), and the commands.
set(_links ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${_links}/program ${_links}/plugins ${_links}/bin ${VT_PROGRAM_DIR}/translations)
file(CREATE_LINK vorntone-hostsim ${_links}/program/Vorn SYMBOLIC)
file(CREATE_LINK ../../${CMAKE_LIBRARY_ARCHITECTURE}/libmp3lame.so.0 ${_links}/plugins/libmp3lame.so.0 SYMBOLIC)
foreach(_command vorntone vorntone-cut)
  file(CREATE_LINK ../${VT_INSTALL_PROGRAM_DIR}/${_command} ${_links}/bin/${_command} SYMBOLIC)
endforeach()
install(FILES ${_links}/program/Vorn DESTINATION ${VT_INSTALL_PROGRAM_DIR} COMPONENT vorntone)
install(FILES ${_links}/plugins/libmp3lame.so.0 DESTINATION ${VT_INSTALL_PROGRAM_DIR}/AudioPlugins COMPONENT vorntone)
install(FILES ${_links}/bin/vorntone ${_links}/bin/vorntone-cut DESTINATION bin COMPONENT vorntone)

# Desktop integration.
install(FILES ${VT_PACKAGING_DIR}/${VT_ICON_NAME}.desktop DESTINATION share/applications COMPONENT vorntone)
install(FILES ${VT_PACKAGING_DIR}/${VT_ICON_NAME}.metainfo.xml DESTINATION share/metainfo COMPONENT vorntone)
install(DIRECTORY ${VT_ICON_DIR}/ DESTINATION share/icons/hicolor COMPONENT vorntone)
install(FILES ${VT_PACKAGING_DIR}/vorntone.1 ${VT_PACKAGING_DIR}/vorntone-cut.1
  DESTINATION share/man/man1 COMPONENT vorntone)

# The ring service: a system program, run by its own user (sysusers.d).
install(TARGETS vorntone-ringservice RUNTIME DESTINATION sbin COMPONENT ringservice)
install(FILES ${VT_PACKAGING_DIR}/ringservice/vorntone-ringservice.8 DESTINATION share/man/man8 COMPONENT ringservice)
install(FILES ${VT_PACKAGING_DIR}/ringservice/vorntone-ringservice.sysusers
  DESTINATION lib/sysusers.d RENAME vorntone-ringservice.conf COMPONENT ringservice)
