# growmeter_winepath(VAR [DIR...]): in VAR, the WINEPATH setting for ctest's ENVIRONMENT
# under which a program built for Windows runs under Wine from the build folder: the
# folders of the compiler's run-time DLLs and the given ones (such as Qt's), as Wine's
# drive Z: names them.
function(growmeter_winepath var)
    set(dirs)
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
            OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component(folder ${file} DIRECTORY REALPATH)
        list(APPEND dirs Z:${folder})
    endforeach()
    foreach(folder ${ARGN})
        list(APPEND dirs Z:${folder})
    endforeach()
    list(REMOVE_DUPLICATES dirs)
    # Wine separates the folders with semicolons, which ENVIRONMENT's list must keep.
    string(REPLACE ";" "\\;" joined "${dirs}")
    set(${var} "WINEPATH=${joined}" PARENT_SCOPE)
endfunction()
