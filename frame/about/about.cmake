# The About window's sources and the system libraries it uses.
target_sources(corvalink_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/about_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/about_launch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/about_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/common_controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_picture.cpp)
target_link_libraries(corvalink_objects PUBLIC gdiplus comctl32 shell32 ole32 gdi32 uuid)

# The resource compiler does not see the files a script pulls in.
set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/corvalink.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_SOURCE_DIR}/resources/about_window.rc;${CMAKE_SOURCE_DIR}/resources/about.rc;${CMAKE_SOURCE_DIR}/resources/corvalink.manifest;${CMAKE_SOURCE_DIR}/resources/about_icon.png;${CMAKE_SOURCE_DIR}/resources/about_logo.png")
