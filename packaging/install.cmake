# What `cmake --install` puts on a machine, and the Debian package made of it
# (scripts/package). Only the console and its desktop files are installed:
# the tests, benchmarks and fuzz targets have no install rule.
include(GNUInstallDirs)

install(TARGETS velk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/velk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The menu icon at the hicolor theme's square sizes, drawn from the window
# icon at build time.
add_executable(velk_icon tools/icon.cpp)
target_link_libraries(velk_icon PRIVATE PkgConfig::STB)
set(velk_icon_files)
foreach(size 16 24 32 48 64 128 256)
  set(png "${CMAKE_BINARY_DIR}/icons/${size}x${size}/velk.png")
  add_custom_command(OUTPUT "${png}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/icons/${size}x${size}"
    COMMAND velk_icon "${CMAKE_SOURCE_DIR}/assets/icon.png" ${size} "${png}"
    DEPENDS velk_icon "${CMAKE_SOURCE_DIR}/assets/icon.png" VERBATIM)
  list(APPEND velk_icon_files "${png}")
  install(FILES "${png}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "velk developers <velk@example.org>")
# A native package carries a Debian changelog; its one entry names the
# version and the time of the configure (SOURCE_DATE_EPOCH when set).
string(TIMESTAMP velk_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
set(velk_changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${velk_changelog_gz}
  COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog > ${velk_changelog_gz}
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
install(FILES ${velk_changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})

add_custom_target(velk_install_files ALL DEPENDS ${velk_icon_files} ${velk_changelog_gz})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Computed from the binary's libraries, and OpenGL, which SDL loads at run
# time and so no library of the binary names.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libgl1)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop console for kvb database servers")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "velk administers and monitors kvb database servers (a PostgreSQL-family\n"
  "server), their hosts and their high-availability clusters (Patroni and\n"
  "strovel) from one window: a navigator tree of groups, hosts, clusters,\n"
  "instances, databases, schemas and objects beside the selected node's panel.\n"
  "It sends named presets over HTTP to the velk agent on each host and talks\n"
  "REST to the cluster members; it never connects to a database itself.")
include(CPack)
