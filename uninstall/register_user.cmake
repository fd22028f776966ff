# Quillvane: install step that registers an installation for the user who runs it: the
# Start-menu folder with its four launchers, and the settings key that tells qvdrop where the
# program folder and the Start-menu folder are. Runs inside `cmake --install`, after the program
# folder has been filled; expects QV_PROGRAM_SUBDIR and QV_DIST_DIR.

# A staged install (packaging) has no user to register for.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  message(STATUS "DESTDIR is set: skipping the per-user menu folder and settings key")
  return()
endif()

if("$ENV{HOME}" STREQUAL "")
  message(FATAL_ERROR "HOME is not set: no user to install Quillvane for")
endif()

# The XDG base folders; a relative value is invalid and falls back to the default.
function(qv_xdg_home out variable fallback)
  set(value "$ENV{${variable}}")
  if(value STREQUAL "" OR NOT IS_ABSOLUTE "${value}")
    set(value "$ENV{HOME}/${fallback}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# One argument of a desktop entry's Exec key: quoted, with `"`, "`", "$" and "\" escaped by a
# backslash inside the quotes, then every backslash doubled by the string rule, and "%" doubled
# so that no field code is seen.
function(qv_exec_argument out path)
  string(REPLACE "\\" "\\\\" s "${path}")
  string(REPLACE "\"" "\\\"" s "${s}")
  string(REPLACE "`" "\\`" s "${s}")
  string(REPLACE "$" "\\$" s "${s}")
  string(REPLACE "\\" "\\\\" s "${s}")
  string(REPLACE "%" "%%" s "${s}")
  set(${out} "\"${s}\"" PARENT_SCOPE)
endfunction()

# A desktop entry string value (TryExec): only the backslash needs escaping.
function(qv_desktop_string out path)
  string(REPLACE "\\" "\\\\" s "${path}")
  set(${out} "${s}" PARENT_SCOPE)
endfunction()

# A settings file string value: quoted, so that commas stay text instead of making a list, with
# "\" and `"` escaped.
function(qv_settings_string out text)
  string(REPLACE "\\" "\\\\" s "${text}")
  string(REPLACE "\"" "\\\"" s "${s}")
  set(${out} "\"${s}\"" PARENT_SCOPE)
endfunction()

if(IS_ABSOLUTE "${QV_PROGRAM_SUBDIR}")
  set(program_folder "${QV_PROGRAM_SUBDIR}")
else()
  set(program_folder "${CMAKE_INSTALL_PREFIX}/${QV_PROGRAM_SUBDIR}")
endif()
qv_xdg_home(data_home XDG_DATA_HOME ".local/share")
qv_xdg_home(config_home XDG_CONFIG_HOME ".config")
set(start_menu_folder "${data_home}/applications/Quillvane V3.0")
file(MAKE_DIRECTORY "${start_menu_folder}")

# The uninstaller refuses to pass through symbolic links, so it is given the folders' real paths.
file(REAL_PATH "${program_folder}" program_folder)
file(REAL_PATH "${start_menu_folder}" start_menu_folder)
foreach(path IN ITEMS "${program_folder}" "${start_menu_folder}")
  if(path MATCHES "[\r\n]")
    message(FATAL_ERROR "A folder path with a line break cannot be registered: ${path}")
  endif()
endforeach()

qv_exec_argument(QVANE_EXEC "${program_folder}/qvane")
qv_exec_argument(QVDROP_EXEC "${program_folder}/qvdrop")
qv_exec_argument(HELP_EXEC "${program_folder}/qvane.hlp")
qv_exec_argument(README_EXEC "${program_folder}/readme.txt")
qv_desktop_string(QVANE_PATH "${program_folder}/qvane")
qv_desktop_string(QVDROP_PATH "${program_folder}/qvdrop")
foreach(pair IN ITEMS "program|Quillvane V3.0" "help|Help" "readme|Read me" "uninstall|Uninstall")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 template)
  list(GET pair 1 name)
  configure_file("${QV_DIST_DIR}/desktop/${template}.desktop.in"
                 "${start_menu_folder}/${name}.desktop" @ONLY)
  message(STATUS "Installing: ${start_menu_folder}/${name}.desktop")
endforeach()

# The key: group V3.0 of the settings of organisation Morvath, application Quillvane, as
# QSettings keeps them in its native format on Linux. The file belongs to the installation alone.
qv_settings_string(programdir "${program_folder}")
qv_settings_string(startmenudir "${start_menu_folder}")
set(settings_file "${config_home}/Morvath/Quillvane.conf")
file(WRITE "${settings_file}" "[V3.0]\nprogramdir=${programdir}\nstartmenudir=${startmenudir}\n")
message(STATUS "Installing: ${settings_file}")
