# What `cmake --install` puts under the prefix:
#
#   bin/                    every tvo- tool (tvo_collect_tools)
#   lib/talvero/            the shared libraries, with the data each one
#                           reads from its own folder (a library finds its
#                           folder with dladdr): the recognizers'
#                           dictionaries and the segmenter's dictionaries
#   share/talvero/          the data the tools look up by name:
#                           metaphone.dat (the phonetic data, signed with
#                           the test key) and stamp_key.txt (the public test
#                           key that checks it)
#
# The libraries have a folder of their own because their data files sit
# beside them. The tools find them through their run path, relative to
# their own folder, so the installed tree can be moved as a whole. Test
# programs, benchmarks and fuzz targets are not installed.
include(GNUInstallDirs)

set(TVO_INSTALL_LIBDIR "${CMAKE_INSTALL_LIBDIR}/talvero")
set(TVO_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/talvero")
file(RELATIVE_PATH tvo_bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${TVO_INSTALL_LIBDIR}")

tvo_collect_tools(tvo_tools)
set_target_properties(${tvo_tools} PROPERTIES INSTALL_RPATH "$ORIGIN/${tvo_bin_to_lib}")
install(TARGETS ${tvo_tools} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The shipped libraries. The pen framework needs the run loop's library
# beside it.
set(tvo_libraries StyloCore tvo_runloop pixeltools hanseg big5seg alpharecGR alpharecEN
                  ocrkit framesplit glyphcut latindetect fieldsense linetrans spellfix)
set_target_properties(${tvo_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${tvo_libraries} LIBRARY DESTINATION "${TVO_INSTALL_LIBDIR}")

# The data beside the libraries. The recognizers' dictionaries are made only
# where Debian's word lists are installed (deps/ocr-dictionary.txt).
install(FILES
  "$<TARGET_FILE_DIR:hanseg>/hanseg.dat" "$<TARGET_FILE_DIR:hanseg>/scut.dat"
  "$<TARGET_FILE_DIR:big5seg>/hansegb.dat" "$<TARGET_FILE_DIR:big5seg>/scutb.dat"
  DESTINATION "${TVO_INSTALL_LIBDIR}")
if(TARGET alpharecGR_dictionary)
  install(FILES "$<TARGET_FILE_DIR:alpharecGR>/dict_gr.dat" DESTINATION "${TVO_INSTALL_LIBDIR}")
endif()
if(TARGET spellfix_word_list)
  install(FILES "$<TARGET_FILE_DIR:spellfix>/dict.dat" DESTINATION "${TVO_INSTALL_LIBDIR}")
endif()
if(TARGET alpharecEN_dictionaries)
  install(FILES "$<TARGET_FILE_DIR:alpharecEN>/dict_eng.dat" "$<TARGET_FILE_DIR:alpharecEN>/DictEng.dat"
          DESTINATION "${TVO_INSTALL_LIBDIR}")
endif()

# The data the tools find by name (tools/common/data_paths.h looks in
# <tool folder>/../share/talvero).
install(FILES "${PROJECT_BINARY_DIR}/data/metaphone.dat" DESTINATION "${TVO_INSTALL_DATADIR}")
install(FILES "${PROJECT_BINARY_DIR}/tools/mkphon/test_key.txt" DESTINATION "${TVO_INSTALL_DATADIR}"
        RENAME stamp_key.txt)
