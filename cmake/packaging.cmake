# The Debian package: `cpack -G DEB` in a build directory (scripts/package.sh makes a Release one).
#
#   /usr/bin/quiz-server                  the binary
#   /usr/share/quiz-server/               the deployment tree the unit serves (-srcPath): framework,
#                                         modules, quiz/ (views, public files, routes)
#   /usr/share/quiz-server/quiz/conf/app.conf -> /etc/quiz-server/app.conf   (conffile)
#   /usr/share/quiz-server/quiz/log       -> /var/log/quiz-server            (log files of prod)
#   /usr/share/quiz-server/schema/        schema.sql, schema-keys.sql, demo-data.sql
#   /usr/share/doc/quiz-server/           README.md, API.md
#   /lib/systemd/system/quiz-server.service, /etc/logrotate.d/quiz-server   (conffile)
#
# The maintainer scripts (deploy/debian/) make the system user and the secrets file
# /etc/quiz-server/environment.
set(QUIZ_PKG_DIR ${PROJECT_SOURCE_DIR}/deploy/debian)
set(QUIZ_SHARE share/quiz-server)

install(TARGETS quiz-server RUNTIME DESTINATION bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/deploy/framework ${PROJECT_SOURCE_DIR}/deploy/modules
        DESTINATION ${QUIZ_SHARE})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/deploy/quiz/
        DESTINATION ${QUIZ_SHARE}/quiz
        PATTERN log EXCLUDE
        PATTERN app.conf EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/deploy/schema.sql ${PROJECT_SOURCE_DIR}/deploy/schema-keys.sql
              ${PROJECT_SOURCE_DIR}/deploy/demo-data.sql
        DESTINATION ${QUIZ_SHARE}/schema)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/API.md DESTINATION share/doc/quiz-server)
install(FILES ${PROJECT_SOURCE_DIR}/deploy/quiz/conf/app.conf DESTINATION /etc/quiz-server)
install(FILES ${QUIZ_PKG_DIR}/quiz-server.service DESTINATION /lib/systemd/system)
install(FILES ${QUIZ_PKG_DIR}/logrotate RENAME quiz-server DESTINATION /etc/logrotate.d)
# The server reads <srcPath>/quiz/conf/app.conf and writes the prod request log below
# <srcPath>/quiz/log: both lead out of the read-only tree.
install(CODE [[
  set(share "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/quiz-server/quiz")
  file(MAKE_DIRECTORY "${share}/conf")
  file(CREATE_LINK /etc/quiz-server/app.conf "${share}/conf/app.conf" SYMBOLIC)
  file(CREATE_LINK /var/log/quiz-server "${share}/log" SYMBOLIC)
]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quiz-server)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "server of an educational quiz game")
set(CPACK_PACKAGE_DESCRIPTION "HTTP server of an educational quiz game for university students: the game
client's JSON API and the administration pages, with its state in a MariaDB or MySQL database.")
# /etc and /lib are outside the prefix: install into the staging tree through DESTDIR, with the
# prefix /usr whatever the build directory's CMAKE_INSTALL_PREFIX.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quiz server maintainers <root@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mariadb-server | default-mysql-server, logrotate")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${QUIZ_PKG_DIR}/conffiles ${QUIZ_PKG_DIR}/postinst ${QUIZ_PKG_DIR}/prerm ${QUIZ_PKG_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
