# The project's warning options, given to each of its own targets rather than to every compile of the
# build: velmi_add_warnings(DIR) walks DIR and its subfolders after they have made their targets.
set(VELMI_WARNING_OPTIONS -Wall -Wextra -Wpedantic)
if(VELMI_WERROR)
    list(APPEND VELMI_WARNING_OPTIONS -Werror)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC 12 reports false "may be used uninitialized" inside std::variant and std::string when the
        # sanitizers instrument the code, and false -Wrestrict inside std::string at -O2 (GCC bug 105329).
        # They stay warnings; every other warning fails the build.
        list(APPEND VELMI_WARNING_OPTIONS -Wno-error=maybe-uninitialized -Wno-error=restrict)
    endif()
endif()

function(velmi_add_warnings dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            target_compile_options(${target} PRIVATE ${VELMI_WARNING_OPTIONS})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        velmi_add_warnings(${sub})
    endforeach()
endfunction()
