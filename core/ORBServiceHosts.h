#pragma once

#include <QString>

// Where the maker's web services are. Each service has one base address
// ("http://host:port", no trailing slash) under Root\Services, so a
// deployment, a test or the run command points the workbench elsewhere by
// changing one value. A missing or empty value means the reference service
// on this machine.
class ORBServiceHosts
{
public:
    enum Service {
        WorkbenchService, // channels, upgrades, tools, skins, profile, strategies
        UpdateService,    // server configuration and the region dictionary
        ClientWebService, // SOAP push, Q&A and search queries
        ServiceSite,      // system messages, user information, training, surveys
        AccountApi,       // login, ticket renewal, logout, user data
    };

    static constexpr quint16 DefaultPort = 18680;

    static QString baseUrl(Service service);
    // The base address followed by path, which starts with "/".
    static QString url(Service service, const QString &path);
    // The registry value under Root\Services that holds the address.
    static QString valueName(Service service);
    static QString defaultBaseUrl();
};
