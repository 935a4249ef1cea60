# The install rules, shared by `cmake --install` and the Debian package: the programs and
# help files under lib/chronotab, launchers in bin that lay out the user's installation
# directory (HVDIR) and start a program from it, and the manual pages.
include(GNUInstallDirs)
set(CHRONOTAB_VERSION ${PROJECT_VERSION})

# The programs, and `programs`, the target that builds them alone (tools/run.sh).
set(chronotab_programs CHRONTBP CTLOGP KWIDO CTHELP HVHELP CTCLI)
add_custom_target(programs)
foreach(t ${chronotab_programs})
  if(TARGET ${t})
    install(TARGETS ${t} RUNTIME DESTINATION lib/chronotab)
    add_dependencies(programs ${t})
  endif()
endforeach()
file(GLOB chronotab_help_files ${CMAKE_SOURCE_DIR}/help/*.HLP)
if(chronotab_help_files)
  install(FILES ${chronotab_help_files} DESTINATION lib/chronotab)
endif()

# The launcher carries the suite's version; the other commands are links to it.
configure_file(${CMAKE_SOURCE_DIR}/tools/chronotab ${CMAKE_BINARY_DIR}/launcher/chronotab @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/launcher/chronotab DESTINATION ${CMAKE_INSTALL_BINDIR})
set(chronotab_commands chrontbp ctlogp hvhelp kwido cthelp)
foreach(name ${chronotab_commands})
  file(CREATE_LINK chronotab ${CMAKE_BINARY_DIR}/launcher/${name} SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/launcher/${name} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# The manual pages, compressed as Debian keeps them (gzip -n: the same bytes every time).
find_program(CHRONOTAB_GZIP gzip)
foreach(page chronotab ${chronotab_commands})
  set(page_file ${CMAKE_BINARY_DIR}/man/${page}.1)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page}.1 ${page_file} @ONLY)
  if(CHRONOTAB_GZIP)
    execute_process(COMMAND ${CHRONOTAB_GZIP} -9nkf ${page_file} RESULT_VARIABLE gzip_result)
    if(gzip_result EQUAL 0)
      set(page_file ${page_file}.gz)
    endif()
  endif()
  install(FILES ${page_file} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
