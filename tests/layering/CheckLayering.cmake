# Fails when a file in a layer that must stay off the machine includes a platform library:
# game, content, engine and core code talk to the engine's models, never to these headers.
set(forbidden
    "SDL[2]?/" "SDL\\.h" "SDL_" "GL/" "epoxy/" "imgui" "bullet/" "btBulletDynamicsCommon"
    "Bullet[A-Za-z]*/" "LinearMath/" "enet/" "curl/" "sqlite3\\.h" "httplib\\.h" "libpq" "sodium"
    "espeak" "lame\\.h" "mpg123\\.h" "libsecret")
set(violations "")
foreach(layer core engine game content)
    file(GLOB_RECURSE files "${SOURCE_DIR}/src/${layer}/*.hpp" "${SOURCE_DIR}/src/${layer}/*.cpp"
                           "${SOURCE_DIR}/src/${layer}/*.h")
    foreach(f ${files})
        file(STRINGS "${f}" includes REGEX "^[ \t]*#[ \t]*include")
        foreach(line ${includes})
            foreach(pattern ${forbidden})
                if(line MATCHES "[<\"]([^>\"]*/)?${pattern}")
                    file(RELATIVE_PATH rel "${SOURCE_DIR}" "${f}")
                    list(APPEND violations "${rel}: ${line}")
                    break()
                endif()
            endforeach()
        endforeach()
    endforeach()
endforeach()
if(violations)
    list(JOIN violations "\n  " text)
    message(FATAL_ERROR "platform headers included above the platform layer:\n  ${text}")
endif()
message(STATUS "layering: no platform header above src/platform")
