# The install (cmake --install build --prefix P): the three programs, a manual page for each written from its
# own --help at build time, and a desktop entry that puts the show in the desktop's menu. A cross build, whose
# programs cannot run here to say their --help, installs the programs alone.
include(GNUInstallDirs)

install(TARGETS vesperine vesperine-capture vesperine-modrender RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(NOT CMAKE_CROSSCOMPILING)
    # The show in section 6 (games and demos), the tools in section 1.
    foreach(page IN ITEMS vesperine:6 vesperine-capture:1 vesperine-modrender:1)
        string(REPLACE ":" ";" page "${page}")
        list(GET page 0 program)
        list(GET page 1 section)
        set(file ${PROJECT_BINARY_DIR}/man/${program}.${section})
        add_custom_command(OUTPUT ${file}
            COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program} -DSECTION=${section}
                    -DVERSION=${PROJECT_VERSION} -DOUTPUT=${file} -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
            DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
            COMMENT "Writing the manual page ${program}(${section}) from its --help")
        add_custom_target(${program}-man-page ALL DEPENDS ${file})
        install(FILES ${file} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
    endforeach()

    # The desktop entry names the installed show by its full path, which is known only at install time
    # (--prefix).
    set(desktop_template ${PROJECT_SOURCE_DIR}/show/vesperine.desktop.in)
    set(desktop_staged ${PROJECT_BINARY_DIR}/install/vesperine.desktop)
    install(CODE "
        set(VESPERINE_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vesperine\")
        configure_file(\"${desktop_template}\" \"${desktop_staged}\" @ONLY)
        file(INSTALL \"${desktop_staged}\"
             DESTINATION \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES
             \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/vesperine.desktop\")
    ")
endif()
