# Run by CPack between installing and packing: Debian keeps games in /usr/games. The program still
# finds its assets at ../share/ballchain, as it does from bin/.
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(MAKE_DIRECTORY ${root}/games)
file(RENAME ${root}/bin/ballchain ${root}/games/ballchain)
file(REMOVE_RECURSE ${root}/bin)
