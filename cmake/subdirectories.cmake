# add_every_subdirectory(): adds each folder below the current one that has a CMakeLists.txt, in name order,
# so that a new subsystem's tests, benchmarks or tool joins the build without an edit to a shared list.
# The glob is for the CMakeLists.txt files themselves, checked again at every build (CONFIGURE_DEPENDS), so
# that a new folder with one, or one removed, makes the build configure itself again.
function(add_every_subdirectory)
    file(GLOB lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
        ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    list(SORT lists)
    foreach(list_file IN LISTS lists)
        get_filename_component(dir ${list_file} DIRECTORY)
        add_subdirectory(${dir})
    endforeach()
endfunction()
