# A sanitized build (VELMI_SANITIZE): every compile and link with AddressSanitizer and
# UndefinedBehaviorSanitizer, and velmi_add_sanitizer_defaults(DIR) gives each executable made in DIR
# and its subfolders the runtime's defaults (SanitizerDefaults.cpp).
add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)

function(velmi_add_sanitizer_defaults dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/SanitizerDefaults.cpp)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        velmi_add_sanitizer_defaults(${sub})
    endforeach()
endfunction()
