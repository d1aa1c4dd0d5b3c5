# GoogleTest and GoogleMock: Debian's libraries for a native build; for a cross build,
# made for the target from Debian's source package (googletest, /usr/src/googletest).
if(TARGET GTest::gtest)
    return()
endif()
if(CMAKE_CROSSCOMPILING)
    set(GROWMETER_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${GROWMETER_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
    find_package(GTest REQUIRED)
endif()
