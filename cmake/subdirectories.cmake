# add_every_subdirectory(): adds each folder below the current one that has a CMakeLists.txt, in name order,
# so that a new subsystem's tests, benchmarks or tool joins the build without an edit to a shared list.
function(add_every_subdirectory)
    file(GLOB entries LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT entries)
    foreach(dir IN LISTS entries)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()
