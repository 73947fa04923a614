# The About window's sources and libraries, added to the plug-in's code.
target_sources(corvalink_objects PRIVATE ${CMAKE_CURRENT_LIST_DIR}/about_launch.cpp)
