# Installs the menu entry and the autostart entry with the installed program's full path in Exec,
# so that both work where the prefix's bin folder is not on the session's PATH (~/.local/bin), and
# strips the installed program. Run at install time, when CMAKE_INSTALL_PREFIX is the prefix given
# to `cmake --install`. Expects KALVOR_SOURCE_DIR, KALVOR_BINDIR, KALVOR_DATADIR and KALVOR_STRIP.

set(program "${CMAKE_INSTALL_PREFIX}/${KALVOR_BINDIR}/kalvor")
if(program MATCHES " ")
  set(exec "\"${program}\"")
else()
  set(exec "${program}")
endif()

file(READ "${KALVOR_SOURCE_DIR}/data/kalvor.desktop" entry)
string(REPLACE "Exec=kalvor" "TryExec=${program}\nExec=${exec}" entry "${entry}")
set(staging "${CMAKE_CURRENT_BINARY_DIR}/desktop-entries")
file(MAKE_DIRECTORY "${staging}")
file(WRITE "${staging}/kalvor.desktop" "${entry}")

file(INSTALL "${staging}/kalvor.desktop" DESTINATION "${CMAKE_INSTALL_PREFIX}/${KALVOR_DATADIR}/applications")

# Started with the session: for one user, in their autostart folder; for all, in the system's.
# The desktop's startup settings switch it off (they write a copy with Hidden=true).
set(home "$ENV{HOME}")
if(home AND CMAKE_INSTALL_PREFIX MATCHES "^${home}(/|$)")
  if(DEFINED ENV{XDG_CONFIG_HOME} AND NOT "$ENV{XDG_CONFIG_HOME}" STREQUAL "")
    set(autostart "$ENV{XDG_CONFIG_HOME}/autostart")
  else()
    set(autostart "${home}/.config/autostart")
  endif()
else()
  set(autostart "/etc/xdg/autostart")
endif()
file(INSTALL "${staging}/kalvor.desktop" DESTINATION "${autostart}")

if(KALVOR_STRIP AND EXISTS "$ENV{DESTDIR}${program}")
  execute_process(COMMAND "${KALVOR_STRIP}" "$ENV{DESTDIR}${program}" RESULT_VARIABLE stripped)
  if(NOT stripped EQUAL 0)
    message(WARNING "Could not strip ${program}")
  endif()
endif()
