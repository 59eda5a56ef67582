# Runs at install time (cmake --install): lays out the launcher folder and the
# desktop entries. The folder is CMAKE_INSTALL_PREFIX: the executable and the
# schedule beside it. Menu entry and icons go where desktops look for that
# prefix: the user's data folder ($XDG_DATA_HOME, else ~/.local/share) for a
# prefix inside the home folder, PREFIX/share otherwise. QMLAUNCH_DATA_DIR in
# the environment overrides the choice.

set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(home "$ENV{HOME}")

if(DEFINED ENV{QMLAUNCH_DATA_DIR})
    set(data_dir "$ENV{QMLAUNCH_DATA_DIR}")
elseif(home AND CMAKE_INSTALL_PREFIX MATCHES "^${home}/")
    if(DEFINED ENV{XDG_DATA_HOME} AND NOT "$ENV{XDG_DATA_HOME}" STREQUAL "")
        set(data_dir "$ENV{XDG_DATA_HOME}")
    else()
        set(data_dir "${home}/.local/share")
    endif()
else()
    set(data_dir "${CMAKE_INSTALL_PREFIX}/share")
endif()
set(data_dir "$ENV{DESTDIR}${data_dir}")

# A desktop entry's Exec quotes a path with blanks.
set(exe "${CMAKE_INSTALL_PREFIX}/qmlaunch")
if(exe MATCHES "[ \t]")
    set(QMLAUNCH_EXEC "\"${exe}\"")
else()
    set(QMLAUNCH_EXEC "${exe}")
endif()

# Placed by the user: on (the package's own entry is off until copied).
set(QMLAUNCH_AUTOSTART_ENABLED true)
set(QMLAUNCH_AUTOSTART_HIDDEN false)

if(QMLAUNCH_COMPONENT STREQUAL "autostart")
    if(DEFINED ENV{XDG_CONFIG_HOME} AND NOT "$ENV{XDG_CONFIG_HOME}" STREQUAL "")
        set(autostart_dir "$ENV{XDG_CONFIG_HOME}/autostart")
    else()
        set(autostart_dir "${home}/.config/autostart")
    endif()
    configure_file("${QMLAUNCH_SOURCE_DIR}/packaging/qmlaunch-autostart.desktop.in"
                   "$ENV{DESTDIR}${autostart_dir}/qmlaunch.desktop" @ONLY)
    message(STATUS "Installing: $ENV{DESTDIR}${autostart_dir}/qmlaunch.desktop (start at login)")
    return()
endif()

# The schedule: an empty one on a first install, never over the operator's.
if(NOT EXISTS "${prefix}/qmlaunch.dat")
    file(WRITE "${prefix}/qmlaunch.dat" "")
    message(STATUS "Installing: ${prefix}/qmlaunch.dat (empty schedule)")
endif()

configure_file("${QMLAUNCH_SOURCE_DIR}/packaging/qmlaunch.desktop.in"
               "${data_dir}/applications/qmlaunch.desktop" @ONLY)
message(STATUS "Installing: ${data_dir}/applications/qmlaunch.desktop")
# The autostart entry, ready to copy into ~/.config/autostart.
configure_file("${QMLAUNCH_SOURCE_DIR}/packaging/qmlaunch-autostart.desktop.in"
               "${prefix}/qmlaunch-autostart.desktop" @ONLY)
# man finds PREFIX/share/man through the launcher folder on PATH; bash
# completion looks in the data folder (the user's own for a home install).
configure_file("${QMLAUNCH_SOURCE_DIR}/docs/qmlaunch.1" "${prefix}/share/man/man1/qmlaunch.1" COPYONLY)
message(STATUS "Installing: ${prefix}/share/man/man1/qmlaunch.1")
# GNOME Shell finds a user's extensions in the user's data folder, and
# systemd a user's units there too.
set(extension_dir "${data_dir}/gnome-shell/extensions/${QMLAUNCH_GNOME_EXTENSION_UUID}")
file(INSTALL ${QMLAUNCH_GNOME_EXTENSION_FILES} DESTINATION "${extension_dir}")
configure_file("${QMLAUNCH_SOURCE_DIR}/packaging/qmlaunch.service.in" "${data_dir}/systemd/user/qmlaunch.service" @ONLY)
message(STATUS "Installing: ${data_dir}/systemd/user/qmlaunch.service")
configure_file("${QMLAUNCH_SOURCE_DIR}/packaging/qmlaunch.bash-completion"
               "${data_dir}/bash-completion/completions/qmlaunch" COPYONLY)
message(STATUS "Installing: ${data_dir}/bash-completion/completions/qmlaunch")
foreach(size 16 22 24 32 48 64 128 256)
    set(target "${data_dir}/icons/hicolor/${size}x${size}/apps/qmlaunch.png")
    configure_file("${QMLAUNCH_SOURCE_DIR}/resources/icons/qmlaunch-${size}.png" "${target}" COPYONLY)
    message(STATUS "Installing: ${target}")
endforeach()
