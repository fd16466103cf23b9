# Resource scripts for the Windows programs, compiled by windres.
#
#   kovalo_windows_resources(TARGET FILE_NAME DESCRIPTION [PROGRAM])
#
# adds the version information to TARGET; PROGRAM also adds the program icon
# (4001), the version text (3002) and the manifest.
set(KOVALO_WINDOWS_PACKAGING ${PROJECT_SOURCE_DIR}/packaging/windows)

# The program icon as a Windows icon file, rendered from its scalable source;
# called once (top-level CMakeLists.txt). Sets KOVALO_ICON_ICO; targets that
# use the file depend on kovalo_program_icon.
function(kovalo_program_icon)
  find_program(KOVALO_RSVG_CONVERT rsvg-convert REQUIRED)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  set(dir ${PROJECT_BINARY_DIR}/icons/windows)
  set(pngs "")
  foreach(side 16 20 24 32 40 48 64 256)
    add_custom_command(OUTPUT ${dir}/${side}.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${KOVALO_RSVG_CONVERT} -w ${side} -h ${side} -o ${dir}/${side}.png ${KOVALO_ICON_SVG}
      DEPENDS ${KOVALO_ICON_SVG} VERBATIM)
    list(APPEND pngs ${dir}/${side}.png)
  endforeach()
  add_custom_command(OUTPUT ${dir}/kovalo_agent.ico
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/make_ico.py ${dir}/kovalo_agent.ico ${pngs}
    DEPENDS ${pngs} ${PROJECT_SOURCE_DIR}/cmake/make_ico.py
    COMMENT "Packing the program icon" VERBATIM)
  add_custom_target(kovalo_program_icon DEPENDS ${dir}/kovalo_agent.ico)
  set(KOVALO_ICON_ICO ${dir}/kovalo_agent.ico CACHE INTERNAL "The program icon for Windows")
endfunction()

function(kovalo_windows_resources target file_name description)
  cmake_parse_arguments(ARG "PROGRAM" "" "" ${ARGN})
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/resources/${target})
  set(KOVALO_FILE_NAME ${file_name})
  set(KOVALO_FILE_DESCRIPTION ${description})
  set(KOVALO_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(KOVALO_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  if(ARG_PROGRAM)
    set(KOVALO_FILE_TYPE VFT_APP)
  else()
    set(KOVALO_FILE_TYPE VFT_DLL)
  endif()
  configure_file(${KOVALO_WINDOWS_PACKAGING}/version_info.rc.in ${gen}/version_info.rc @ONLY)
  if(ARG_PROGRAM)
    add_dependencies(${target} kovalo_program_icon)
    set(KOVALO_MANIFEST ${gen}/kovalo_agent.manifest)
    configure_file(${KOVALO_WINDOWS_PACKAGING}/kovalo_agent.manifest ${KOVALO_MANIFEST} @ONLY)
    configure_file(${KOVALO_WINDOWS_PACKAGING}/kovalo_agent.rc.in ${gen}/${target}.rc @ONLY)
    set_source_files_properties(${gen}/${target}.rc PROPERTIES
      OBJECT_DEPENDS "${KOVALO_ICON_ICO};${KOVALO_MANIFEST};${gen}/version_info.rc")
  else()
    configure_file(${KOVALO_WINDOWS_PACKAGING}/KOVALO.rc.in ${gen}/${target}.rc @ONLY)
    set_source_files_properties(${gen}/${target}.rc PROPERTIES
      OBJECT_DEPENDS ${gen}/version_info.rc)
  endif()
  target_sources(${target} PRIVATE ${gen}/${target}.rc)
  # windres finds version_info.rc beside the script and the shared numbers
  # under the source tree.
  target_include_directories(${target} PRIVATE ${gen} ${PROJECT_SOURCE_DIR})
endfunction()
