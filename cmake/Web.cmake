# The web page's build of the program (Emscripten; scripts/web.sh configures it): velmi.js, velmi.wasm
# and the package velmi.data, which holds assets/ at /assets and the descriptor at /velmi-app.xml, the
# program's install folder being /. web/HOOKS.md says what the page and the program agree on.

if(NOT TARGET velmi)
    return()
endif()

# What the page and the program's pre-js use: the file system and the run dependencies that hold main.
set(VELMI_WEB_RUNTIME_METHODS "['FS','addRunDependency','removeRunDependency']")

# SDL2's Emscripten audio calls these runtime helpers from its inline JavaScript, which the linker
# cannot see (Emscripten's own SDL2 port adds them the same way). In a file: the build tools would mangle
# the "$" of their names on a command line.
set(velmi_web_js_funcs ${PROJECT_BINARY_DIR}/web-library-funcs.json)
file(WRITE ${velmi_web_js_funcs} "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")

target_link_options(velmi PRIVATE
    # The stage's textures and decoded sounds grow with the deck; start small, grow as needed.
    -sINITIAL_MEMORY=64MB
    -sALLOW_MEMORY_GROWTH=1
    -sENVIRONMENT=web
    -sEXIT_RUNTIME=0
    -sMIN_WEBGL_VERSION=1
    -sMAX_WEBGL_VERSION=2
    "-sEXPORTED_RUNTIME_METHODS=${VELMI_WEB_RUNTIME_METHODS}"
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${velmi_web_js_funcs}"
    # SHELL: keeps the two --preload-file apart (CMake drops a repeated option otherwise).
    "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/assets@/assets"
    "SHELL:--preload-file ${PROJECT_BINARY_DIR}/velmi-app.xml@/velmi-app.xml")

# The package is made at link time: link again when a file of it changes.
file(GLOB_RECURSE velmi_web_package CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*)
set_property(TARGET velmi APPEND PROPERTY LINK_DEPENDS ${velmi_web_package} ${PROJECT_BINARY_DIR}/velmi-app.xml)
