# The install tree the workbench and its companions expect:
#
#   <prefix>/ORBLoader                              the loader ("Path" names <prefix>)
#   <prefix>/Channels/ORBHomePage/<version>/        the workbench and its libraries (download,
#                                                   channel pages, image viewer, login, usage)
#   <prefix>/Channels/ORBHomePage/Update/ORBUpdate  the updater, beside the version folders
#   <prefix>/Channels/ORBHomePage/Service/Tiplark   the tip program, beside them too
#   <prefix>/Core/Service/libCorvane.so             the download library for programs outside
#                                                   a version folder (the updater)
#   <prefix>/Apps/                                  sub-applications
#
# cmake --install build --prefix DIR lays it out; the version folder is named
# after ORB_INSTALL_VERSION.
set(ORB_INSTALL_VERSION ${PROJECT_VERSION} CACHE STRING "Name of the workbench's version folder in the install tree")
set(ORB_VERSION_FOLDER Channels/ORBHomePage/${ORB_INSTALL_VERSION})

install(TARGETS ORB ORBStart ORBCrash ORBAppCloser Pakmon orb-reg orb-msg orb-spy
        RUNTIME DESTINATION ${ORB_VERSION_FOLDER})
install(TARGETS Corvane ORBWebChannelDll Imvora Tracelle ORBLogin LIBRARY DESTINATION ${ORB_VERSION_FOLDER})
install(TARGETS Corvane LIBRARY DESTINATION Core/Service)
install(TARGETS ORBUpdate RUNTIME DESTINATION Channels/ORBHomePage/Update)
install(TARGETS Tiplark RUNTIME DESTINATION Channels/ORBHomePage/Service)
install(TARGETS ORBLoader RUNTIME DESTINATION .)
install(DIRECTORY DESTINATION Apps)
