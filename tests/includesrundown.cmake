# Every include in the program's own code runs down: a room may use what lies
# on a lower floor and never what lies on its own floor elsewhere or above
# it, so no two rooms use each other. Run as
#   cmake -DROOT=<source folder> -P includesrundown.cmake
# Tests, benches and fuzz targets stand above everything and are not read.

# Rooms and their floors, the lowest first.
set(rooms engine/platform engine/image engine/copies engine/run engine translations settings window cli app)
set(floor_engine/platform 1)
set(floor_engine/image 2)
set(floor_engine/copies 3)
set(floor_engine/run 4)
set(floor_engine 5)
set(floor_translations 1)
set(floor_settings 6)
set(floor_window 7)
set(floor_cli 7)
set(floor_app 8)

# The room a file lies in: the longest room folder holding it.
function(room_of file out)
    set(found "")
    foreach(room IN LISTS rooms)
        string(LENGTH "${found}" found_length)
        string(LENGTH "${room}" room_length)
        if(file MATCHES "^${room}/" AND room_length GREATER found_length)
            set(found ${room})
        endif()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(faults "")
set(read 0)
foreach(top engine translations settings window cli app)
    file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${top}/*.cpp" "${ROOT}/${top}/*.h")
    foreach(source IN LISTS sources)
        math(EXPR read "${read} + 1")
        room_of("${source}" from)
        get_filename_component(folder "${source}" DIRECTORY)
        file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
            # Where the compiler finds it: beside the file first, then in the
            # include folder of a room's library.
            set(target "")
            foreach(base "${folder}" engine settings window translations cli app)
                if(NOT target AND EXISTS "${ROOT}/${base}/${name}")
                    file(RELATIVE_PATH target "${ROOT}" "${ROOT}/${base}/${name}")
                endif()
            endforeach()
            if(NOT target)
                continue()  # Qt's, the system's or a generated file
            endif()
            room_of("${target}" to)
            if(to STREQUAL from)
                continue()
            endif()
            if(NOT floor_${to} LESS floor_${from})
                list(APPEND faults "${source} (${from}, floor ${floor_${from}}) includes ${target} (${to}, floor ${floor_${to}})")
            endif()
        endforeach()
    endforeach()
endforeach()

if(read LESS 50)
    message(FATAL_ERROR "read only ${read} files under ${ROOT}: not the program's source folder")
endif()
if(faults)
    list(JOIN faults "\n  " lines)
    message(FATAL_ERROR "includes that run back up:\n  ${lines}")
endif()
message(STATUS "${read} files read; every include runs down")
