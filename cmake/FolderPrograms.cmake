# Every subfolder of the calling directory is one program: a folder with its own
# CMakeLists.txt builds itself; otherwise all its sources make <prefix>_<folder>.
# <out> receives the folders made here, for the caller to link; folders listed after
# <out> are skipped.
function(ovn_folder_programs prefix out)
  set(made)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    get_filename_component(area ${child} NAME)
    if(NOT IS_DIRECTORY ${child} OR area IN_LIST ARGN)
      continue()
    endif()
    if(EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
      continue()
    endif()
    file(GLOB area_sources CONFIGURE_DEPENDS ${child}/*.cpp)
    if(area_sources)
      add_executable(${prefix}_${area} ${area_sources})
      list(APPEND made ${area})
    endif()
  endforeach()
  set(${out} ${made} PARENT_SCOPE)
endfunction()
