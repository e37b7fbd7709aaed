# Where an install puts the game, below the prefix: the paths a distribution gives games
# (programs in games/, their data in share/games/), so that the Debian package made of it is
# one a distribution would take. The engine's libraries, headers and tools keep the usual
# lib/, include/ and bin/.
set(DRIFTFIELD_INSTALL_GAMESDIR games CACHE STRING "The game's launcher and driftfield-autoplay")
set(DRIFTFIELD_INSTALL_GAMEDATADIR ${CMAKE_INSTALL_DATADIR}/games/driftfield CACHE STRING
  "The models the game reads from the folder it runs in")
set(DRIFTFIELD_INSTALL_GAMEPROGRAMDIR ${CMAKE_INSTALL_LIBEXECDIR}/driftfield CACHE STRING
  "The game's program itself, which the launcher starts in the data folder")
# The data folder as seen from the games folder: the launcher and driftfield-autoplay find it
# relative to themselves, so that the prefix can move.
file(RELATIVE_PATH DRIFTFIELD_GAMES_TO_DATA ${CMAKE_INSTALL_PREFIX}/${DRIFTFIELD_INSTALL_GAMESDIR}
  ${CMAKE_INSTALL_PREFIX}/${DRIFTFIELD_INSTALL_GAMEDATADIR})
file(RELATIVE_PATH DRIFTFIELD_GAMES_TO_PROGRAM ${CMAKE_INSTALL_PREFIX}/${DRIFTFIELD_INSTALL_GAMESDIR}
  ${CMAKE_INSTALL_PREFIX}/${DRIFTFIELD_INSTALL_GAMEPROGRAMDIR})
