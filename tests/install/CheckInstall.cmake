# Installs the build into an empty folder and checks that what the desktop needs
# lies where it looks: the program, the menu entry that starts it, the icon the
# entry names.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" RESULT_VARIABLE Result OUTPUT_QUIET)
if(NOT Result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${Result}")
endif()

set(Entry "${PREFIX}/share/applications/bivoxa.desktop")
foreach(File bin/bivoxa share/applications/bivoxa.desktop share/icons/hicolor/scalable/apps/bivoxa.svg)
  if(NOT EXISTS "${PREFIX}/${File}")
    message(FATAL_ERROR "not installed: ${File}")
  endif()
endforeach()
file(STRINGS "${Entry}" Exec REGEX "^Exec=")
file(STRINGS "${Entry}" Icon REGEX "^Icon=")
if(NOT Exec STREQUAL "Exec=bivoxa %F" OR NOT Icon STREQUAL "Icon=bivoxa")
  message(FATAL_ERROR "the entry starts '${Exec}' with '${Icon}'")
endif()
# The song types the file manager offers the program for (.kar files are audio/midi to the shared database).
file(STRINGS "${Entry}" MimeLine REGEX "^MimeType=")
string(REGEX REPLACE "^MimeType=" "" MimeTypes "${MimeLine}")
string(REPLACE "\\;" ";" MimeTypes "${MimeTypes}") # file(STRINGS) escapes the separators
foreach(Type audio/midi audio/x-midi audio/x-karaoke)
  if(NOT Type IN_LIST MimeTypes)
    message(FATAL_ERROR "the entry does not open ${Type}: '${MimeLine}'")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
