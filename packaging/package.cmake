# The Debian package: `cpack -G DEB` in the build folder makes
# qmlaunch_VERSION_ARCH.deb. It installs the component "deb", a system layout
# that `cmake --install` leaves alone: the program in /usr/bin (stripped), the
# menu entry and icons under /usr/share, and an autostart entry in
# /etc/xdg/autostart that stays off until the user turns it on, a systemd
# user unit that does the same, and the GNOME Shell extension. With the
# program's folder closed to its user, the schedule goes to the user's data
# folder (store/datafile.h).
include(GNUInstallDirs)

set(deb_dir "${PROJECT_BINARY_DIR}/deb")
set(deb_prefix /usr)
# By path: KWin grants its window management to the program an entry names
# by the path it runs from, never to a name found on PATH.
set(QMLAUNCH_EXEC ${deb_prefix}/${CMAKE_INSTALL_BINDIR}/qmlaunch)
configure_file(${PROJECT_SOURCE_DIR}/packaging/qmlaunch.desktop.in ${deb_dir}/qmlaunch.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/qmlaunch.service.in ${deb_dir}/qmlaunch.service @ONLY)
# Hidden=true: desktops ignore the entry until the user's own copy in
# ~/.config/autostart, without it, overrides it (README).
set(QMLAUNCH_AUTOSTART_ENABLED false)
set(QMLAUNCH_AUTOSTART_HIDDEN true)
configure_file(${PROJECT_SOURCE_DIR}/packaging/qmlaunch-autostart.desktop.in ${deb_dir}/qmlaunch-autostart.desktop
    @ONLY)

install(TARGETS qmlaunch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${deb_dir}/qmlaunch.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${deb_dir}/qmlaunch-autostart.desktop DESTINATION /etc/xdg/autostart RENAME qmlaunch.desktop
    COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${deb_dir}/qmlaunch.service DESTINATION lib/systemd/user COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${QMLAUNCH_GNOME_EXTENSION_FILES}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions/${QMLAUNCH_GNOME_EXTENSION_UUID}
    COMPONENT deb EXCLUDE_FROM_ALL)
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/qmlaunch-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME qmlaunch.png
        COMPONENT deb EXCLUDE_FROM_ALL)
endforeach()

# Debian keeps manuals and change logs compressed, without a time stamp.
function(qmlaunch_gzip source output)
    add_custom_command(OUTPUT ${output} COMMAND gzip -9nc ${source} > ${output} DEPENDS ${source} VERBATIM)
endfunction()
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/qmlaunch)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${deb_dir}/changelog @ONLY)
qmlaunch_gzip(${deb_dir}/changelog ${deb_dir}/changelog.gz)
qmlaunch_gzip(${PROJECT_SOURCE_DIR}/docs/qmlaunch.1 ${deb_dir}/qmlaunch.1.gz)
add_custom_target(qmlaunch_deb_files ALL DEPENDS ${deb_dir}/changelog.gz ${deb_dir}/qmlaunch.1.gz)
install(FILES ${deb_dir}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${doc_dir}
    COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${deb_dir}/qmlaunch.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/qmlaunch.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME qmlaunch
    COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qmlaunch)
set(CPACK_PACKAGE_VENDOR "Kestrion Media")
set(CPACK_PACKAGE_CONTACT "QmLaunch developers <qmlaunch@kestrion.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "timed event launcher for a weekly schedule")
set(CPACK_PACKAGE_DESCRIPTION "QmLaunch keeps a schedule of up to 1000 events in one small window and
carries them out unattended, on chosen weekdays, at a time of day or after a
waiting interval: it launches programs and documents, closes programs it
launched, shows notices, restarts the computer and ends itself.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries do not say: the bitmap faces the window is drawn in (Qt's
# X11 platform plugin comes with libqt6gui6).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wine")
# A window of its own in a Wayland session; X11 and Xwayland do without.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/conffiles)
set(CPACK_STRIP_FILES ON)
# /etc/xdg/autostart is outside the prefix: the whole tree is staged under
# DESTDIR, so the prefix is the install prefix of that run.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${deb_prefix})
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};deb;/")
include(CPack)
