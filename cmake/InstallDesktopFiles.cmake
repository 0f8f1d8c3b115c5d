# Installs the menu entry and the autostart entry with the installed program's full path in Exec,
# so that both work where the prefix's bin folder is not on the session's PATH (~/.local/bin), and
# strips the installed program and its mail module. Run at install time, when CMAKE_INSTALL_PREFIX is the prefix given
# to `cmake --install`. Expects KALVOR_SOURCE_DIR, KALVOR_BINARY_DIR, KALVOR_BINDIR, KALVOR_DATADIR,
# KALVOR_LIBDIR, KALVOR_ID (the AppStream component id, which names the menu entry) and KALVOR_STRIP.

set(program "${CMAKE_INSTALL_PREFIX}/${KALVOR_BINDIR}/kalvor")
if(program MATCHES " ")
  set(exec "\"${program}\"")
else()
  set(exec "${program}")
endif()

# The entries are made in the build folder, whatever folder the install runs from.
file(READ "${KALVOR_SOURCE_DIR}/data/${KALVOR_ID}.desktop" entry)
set(staging "${KALVOR_BINARY_DIR}/desktop-entries")
file(MAKE_DIRECTORY "${staging}")
string(REPLACE "Exec=kalvor" "TryExec=${program}\nExec=${exec}" menu "${entry}")
file(WRITE "${staging}/${KALVOR_ID}.desktop" "${menu}")
# At login Kalvor starts quietly, in the notification area.
string(REPLACE "Exec=kalvor" "TryExec=${program}\nExec=${exec} --tray" autostartEntry "${entry}")
file(WRITE "${staging}/kalvor.desktop" "${autostartEntry}")

set(applications "${CMAKE_INSTALL_PREFIX}/${KALVOR_DATADIR}/applications")
file(INSTALL "${staging}/${KALVOR_ID}.desktop" DESTINATION "${applications}")
# The menu entry of earlier versions had the program's name.
file(REMOVE "$ENV{DESTDIR}${applications}/kalvor.desktop")

# Started with the session: for one user (a prefix inside their home), in their autostart folder;
# for all, in the system's.
set(home "$ENV{HOME}")
set(forOneUser FALSE)
if(home)
  cmake_path(IS_PREFIX home "${CMAKE_INSTALL_PREFIX}" NORMALIZE forOneUser)
endif()
if(forOneUser)
  if(DEFINED ENV{XDG_CONFIG_HOME} AND NOT "$ENV{XDG_CONFIG_HOME}" STREQUAL "")
    set(autostart "$ENV{XDG_CONFIG_HOME}/autostart")
  else()
    set(autostart "${home}/.config/autostart")
  endif()
else()
  set(autostart "/etc/xdg/autostart")
endif()

# An install never overrides the user's choice: an entry switched off (Hidden=true, as the
# desktop's startup settings write it) stays off, and one the user deleted after an earlier install
# is not made again. The mark of that earlier install lives in the prefix.
set(entryPath "$ENV{DESTDIR}${autostart}/kalvor.desktop")
set(mark "${CMAKE_INSTALL_PREFIX}/${KALVOR_DATADIR}/kalvor/autostart-installed")
set(switchedOff FALSE)
if(EXISTS "${entryPath}")
  file(STRINGS "${entryPath}" hidden REGEX "^Hidden=[Tt]rue")
  if(hidden)
    set(switchedOff TRUE)
  endif()
elseif(EXISTS "$ENV{DESTDIR}${mark}")
  set(switchedOff TRUE)
endif()
if(switchedOff)
  message(STATUS "Kept switched off: ${autostart}/kalvor.desktop")
else()
  file(INSTALL "${staging}/kalvor.desktop" DESTINATION "${autostart}")
endif()
file(WRITE "$ENV{DESTDIR}${mark}" "Kalvor's autostart entry was installed in ${autostart}.\n")

foreach(binary "${program}" "${CMAKE_INSTALL_PREFIX}/${KALVOR_LIBDIR}/kalvor/kalvor-mail.so")
  if(KALVOR_STRIP AND EXISTS "$ENV{DESTDIR}${binary}")
    execute_process(COMMAND "${KALVOR_STRIP}" "$ENV{DESTDIR}${binary}" RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
      message(WARNING "Could not strip ${binary}")
    endif()
  endif()
endforeach()
