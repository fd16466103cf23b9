# Builds the setup program (cmake -P): installs the build into a staging
# folder, writes the NSIS script with the exact list of installed files (so
# that the setup checks each can be replaced before it replaces any, and the
# uninstaller removes those and the earlier versions' files, nothing else)
# and runs makensis.
# Variables: BUILD_DIR STAGING SCRIPT_IN SCRIPT MAKENSIS, X86_DIR (the 32-bit
# build whose KOVALO.dll a 64-bit setup carries too; empty for a 32-bit
# setup) plus the values the
# script template uses (PROJECT_VERSION KOVALO_VERSION_QUAD KOVALO_NSIS_TARGET
# KOVALO_SETUP_FILE KOVALO_ICON_ICO).
file(REMOVE_RECURSE ${STAGING})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGING}
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "installing into ${STAGING} failed")
endif()

# The product's 32-bit programs cannot load a 64-bit library: the 32-bit
# KOVALO.dll goes beside the 64-bit one in a folder of its own, its import
# library and definitions (which name the __stdcall NACHFRAGE@20) under sdk.
if(X86_DIR)
  foreach(file KOVALO.dll KOVALO.lib KOVALO.def)
    if(NOT EXISTS ${X86_DIR}/inquiry/${file})
      message(FATAL_ERROR "the setup carries the 32-bit library too, and ${X86_DIR}/inquiry/${file} "
                          "is missing: build the 32-bit library first (scripts/build-windows)")
    endif()
  endforeach()
  file(COPY ${X86_DIR}/inquiry/KOVALO.dll DESTINATION ${STAGING}/x86)
  file(COPY ${X86_DIR}/inquiry/KOVALO.lib ${X86_DIR}/inquiry/KOVALO.def
       DESTINATION ${STAGING}/sdk/x86)
endif()

# With a certificate in the environment (scripts/sign-windows), the programs
# are signed as they go into the setup, whatever the build folder holds;
# makensis signs the uninstaller before packing it and the setup program.
set(sign_script "")
if(DEFINED ENV{KOVALO_SIGN_PFX} AND NOT "$ENV{KOVALO_SIGN_PFX}" STREQUAL "")
  get_filename_component(sign_script ${CMAKE_CURRENT_LIST_DIR}/../../scripts/sign-windows ABSOLUTE)
  file(GLOB programs ${STAGING}/*.exe ${STAGING}/*.dll ${STAGING}/x86/*.dll)
  execute_process(COMMAND ${sign_script} ${programs} RESULT_VARIABLE signed)
  if(NOT signed EQUAL 0)
    message(FATAL_ERROR "signing the programs in ${STAGING} failed")
  endif()
endif()

file(GLOB_RECURSE files RELATIVE ${STAGING} ${STAGING}/*)
list(SORT files)

# What earlier versions installed (uninstall.exe aside): the uninstaller
# removes these too, and an upgrade those no longer shipped. Add a file here
# when a version stops installing it.
set(earlier_files
    KOVALO.dll
    LICENSE.txt
    README.md
    kovalo_agent.exe
    sdk/KOVALO.def
    sdk/KOVALO.lib
    sdk/kovalo_inquiry.h)
set(all_files ${files} ${earlier_files})
list(REMOVE_DUPLICATES all_files)
list(SORT all_files)

set(KOVALO_SETUP_CHECK_FILES "")
foreach(file IN LISTS files)
  string(REPLACE "/" "\\" windows_file "${file}")
  string(APPEND KOVALO_SETUP_CHECK_FILES "  !insertmacro CheckReplaceable \"${windows_file}\"\n")
endforeach()

set(KOVALO_SETUP_DELETE_EARLIER_FILES "")
set(KOVALO_SETUP_DELETE_FILES "")
set(folders "")
foreach(file IN LISTS all_files)
  string(REPLACE "/" "\\" windows_file "${file}")
  string(APPEND KOVALO_SETUP_DELETE_FILES "  Delete \"$INSTDIR\\${windows_file}\"\n")
  list(FIND files "${file}" shipped)
  if(shipped EQUAL -1)
    string(APPEND KOVALO_SETUP_DELETE_EARLIER_FILES "  Delete \"$INSTDIR\\${windows_file}\"\n")
  endif()
  get_filename_component(folder "${file}" DIRECTORY)
  while(folder)
    list(APPEND folders "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES folders)
# Deepest first, so that each is empty when its turn comes.
list(SORT folders ORDER DESCENDING)
set(KOVALO_SETUP_DELETE_FOLDERS "")
foreach(folder IN LISTS folders)
  string(REPLACE "/" "\\" windows_folder "${folder}")
  string(APPEND KOVALO_SETUP_DELETE_FOLDERS "  RMDir \"$INSTDIR\\${windows_folder}\"\n")
endforeach()

string(REPLACE "/" "\\" KOVALO_SETUP_STAGING "${STAGING}")
configure_file(${SCRIPT_IN} ${SCRIPT} @ONLY)
set(sign_define "")
if(sign_script)
  set(sign_define "-DKOVALO_SIGN=${sign_script}")
endif()
execute_process(COMMAND ${MAKENSIS} -V2 -INPUTCHARSET UTF8 ${sign_define} ${SCRIPT}
                RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "makensis failed")
endif()
