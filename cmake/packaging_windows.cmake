# The Windows zip, refolder-VERSION-win64.zip: refolder.exe and refolder-mail.exe, the README and
# their manuals as text with CR LF line ends, and the example folder with what it converts to.
find_program(REFOLDER_GROFF groff REQUIRED)
set(REFOLDER_TEXTS ${PROJECT_BINARY_DIR}/texts)
set(REFOLDER_MANUAL_TEXT ${REFOLDER_TEXTS}/refolder.txt)
set(REFOLDER_MAIL_MANUAL_TEXT ${REFOLDER_TEXTS}/refolder-mail.txt)
file(MAKE_DIRECTORY ${REFOLDER_TEXTS}/examples)
set(text_outputs)
foreach(page REFOLDER_MANUAL REFOLDER_MAIL_MANUAL)
  set(text ${${page}_TEXT})
  add_custom_command(
    OUTPUT ${text}
    # Plain ASCII with no overstriking, as Notepad shows it.
    COMMAND ${REFOLDER_GROFF} -man -Tascii -P-cbou ${${page}} > ${text}.lf
    COMMAND ${CMAKE_COMMAND} -DINPUT=${text}.lf -DOUTPUT=${text}
      -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    DEPENDS ${${page}} ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    COMMENT "Rendering a manual as text"
    VERBATIM)
  list(APPEND text_outputs ${text})
endforeach()
foreach(entry README.md:README.txt examples/README.md:examples/README.txt)
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 from)
  list(GET parts 1 to)
  add_custom_command(
    OUTPUT ${REFOLDER_TEXTS}/${to}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${from} -DOUTPUT=${REFOLDER_TEXTS}/${to}
      -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/${from} ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    VERBATIM)
  list(APPEND text_outputs ${REFOLDER_TEXTS}/${to})
endforeach()
add_custom_target(refolder_texts ALL DEPENDS ${text_outputs})

install(TARGETS refolder refolder-mail RUNTIME DESTINATION .)
install(FILES ${REFOLDER_TEXTS}/README.txt ${REFOLDER_MANUAL_TEXT} ${REFOLDER_MAIL_MANUAL_TEXT}
        DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/mail.sav ${REFOLDER_TEXTS}/examples/README.txt
        DESTINATION examples)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/converted/ DESTINATION examples/converted)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME refolder)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME refolder-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
