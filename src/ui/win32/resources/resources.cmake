# Resource build of the installer stub: the generated string table and the files
# the .rc pulls in. Included from the top-level CMakeLists after kezsfx is defined.
set(_kez_res ${CMAKE_CURRENT_LIST_DIR})
set(_kez_strings_rc ${CMAKE_BINARY_DIR}/generated/kezsfx_strings.rc)
add_custom_command(
  OUTPUT ${_kez_strings_rc}
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/src/base/message_strings.def
          -DOUT=${_kez_strings_rc} -P ${_kez_res}/strings.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/src/base/message_strings.def ${_kez_res}/strings.cmake
  COMMENT "Generating the stub's string table")
add_custom_target(kezsfx_strings DEPENDS ${_kez_strings_rc})
add_dependencies(kezsfx kezsfx_strings)
set_source_files_properties(${_kez_res}/kezsfx.rc PROPERTIES
  OBJECT_DEPENDS "${_kez_strings_rc};${_kez_res}/kezsfx.manifest;${_kez_res}/kezsfx.ico;${_kez_res}/side.bmp;${_kez_res}/dialogs.rc;${_kez_res}/resource_ids.h")
target_include_directories(kezsfx PRIVATE ${CMAKE_BINARY_DIR}/generated ${_kez_res})
