# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack between installing and packing: Debian keeps games in /usr/games and their data in
# /usr/share/games. The program finds its assets at ../share/games/ballchain from there, as it
# finds ../share/ballchain from bin/.
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(MAKE_DIRECTORY ${root}/games ${root}/share/games)
file(RENAME ${root}/bin/ballchain ${root}/games/ballchain)
file(REMOVE_RECURSE ${root}/bin)
file(RENAME ${root}/share/ballchain ${root}/share/games/ballchain)
# As Debian's own tools strip a program: the compiler's notes go too. The window program stays
# in libexec/ballchain, found from games/ as from bin/.
set(programs ${root}/games/ballchain)
if(EXISTS ${root}/libexec/ballchain/ballchain-window)
  list(APPEND programs ${root}/libexec/ballchain/ballchain-window)
endif()
foreach(program ${programs})
  execute_process(COMMAND ${CPACK_BALLCHAIN_STRIP} --remove-section=.comment --remove-section=.note
                          --strip-unneeded ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(MAKE_DIRECTORY ${root}/share/lintian/overrides)
file(COPY_FILE ${CPACK_BALLCHAIN_SOURCE_DIR}/data/ballchain.lintian-overrides
     ${root}/share/lintian/overrides/ballchain)
