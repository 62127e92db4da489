# Installs the build into a scratch prefix, as `cmake --install` does for a user, and checks
# that the program, its icon and its menu entry (and quillwatchd with its systemd unit) land
# where a Debian desktop looks for them.
#   cmake -DBUILD=<build folder> -DPREFIX=<scratch folder> -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()
set(expected
    bin/quillwatch
    share/icons/hicolor/scalable/apps/quillwatch.svg
    share/applications/quillwatch.desktop)
if(NOT WIN32)
  list(APPEND expected bin/quillwatchd share/systemd/user/quillwatchd.service)
endif()
foreach(file IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}\n${output}")
  endif()
endforeach()
file(READ "${PREFIX}/share/applications/quillwatch.desktop" entry)
foreach(line "[Desktop Entry]" "Type=Application" "Name=Quillwatch" "Exec=quillwatch"
             "Icon=quillwatch" "Categories=Network@News@")
  string(REPLACE "@" ";" line "${line}")
  string(FIND "\n${entry}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "quillwatch.desktop lacks the line ${line}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
