# Run by `cmake --install`: writes the manual page with the shell functions
# where this install puts them, and tells the installed shell functions which
# zek is this install's. ZEK_SOURCE, ZEK_BINDIR, ZEK_DATADIR and ZEK_MANDIR
# come from the install step before this one.
set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(datadir "${CMAKE_INSTALL_PREFIX}/${ZEK_DATADIR}/zek")
set(program "${CMAKE_INSTALL_PREFIX}/${ZEK_BINDIR}/zek")

file(READ "${ZEK_SOURCE}/doc/zek.1" page)
string(REPLACE "/usr/local/share/zek" "${datadir}" page "${page}")
file(MAKE_DIRECTORY "${prefix}/${ZEK_MANDIR}/man1")
message(STATUS "Installing: ${prefix}/${ZEK_MANDIR}/man1/zek.1")
file(WRITE "${prefix}/${ZEK_MANDIR}/man1/zek.1" "${page}")

foreach(name zek.bash zek.fish)
  set(file "$ENV{DESTDIR}${datadir}/${name}")
  if(EXISTS "${file}")
    file(READ "${file}" text)
    string(REPLACE "_zek_installed=\"\"" "_zek_installed=\"${program}\"" text "${text}")
    string(REPLACE "set -g __zek_installed \"\"" "set -g __zek_installed \"${program}\"" text "${text}")
    file(WRITE "${file}" "${text}")
  endif()
endforeach()
