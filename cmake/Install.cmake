# `cmake --install`: the game, the session server and the reference backend, with the game's
# desktop entry, icon, the example input script and the README.
include(GNUInstallDirs)
set(ORVANE_INSTALLED_PROGRAMS orvane)
if(ORVANE_BUILD_SERVERS)
    list(APPEND ORVANE_INSTALLED_PROGRAMS orvane-server)
endif()
if(ORVANE_BUILD_BACKEND)
    list(APPEND ORVANE_INSTALLED_PROGRAMS orvane-backend)
endif()
foreach(program IN LISTS ORVANE_INSTALLED_PROGRAMS)
    if(NOT TARGET ${program})
        message(FATAL_ERROR "install: the program ${program} is not defined by this build")
    endif()
endforeach()
install(TARGETS ${ORVANE_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/orvane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/orvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/examples/moves.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/orvane/examples)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
