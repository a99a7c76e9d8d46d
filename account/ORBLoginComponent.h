#pragma once

#include "companions/ORBLogin/ORBLoginApi.h"

#include <QString>

// The workbench's road to the login component "ORBLogin.dll": looked for
// once per process, loaded, and its three objects fetched by export name.
// Without the component nobody signs in and the avatar stays the default.
class ORBLoginComponent
{
public:
    static ORBLoginComponent &instance();

    // Where the component is looked for from applicationFolder: the folder
    // itself, the parent's "Service", two levels up "Core", the installed
    // version and "Service", then the same below the registered install
    // path. Empty when none holds it.
    static QString libraryPath(const QString &applicationFolder);

    bool isLoaded() const { return m_login != nullptr; }
    ILoginIntf *login() const { return m_login; }
    ILoginOptionIntf *options() const { return m_options; }
    ISSOIntf *sso() const { return m_sso; }
    // The login state, 0 without a component.
    int loginState() const;

    // Hands the component back its objects; called at shutdown.
    void release();

private:
    ORBLoginComponent();

    ILoginIntf *m_login = nullptr;
    ILoginOptionIntf *m_options = nullptr;
    ISSOIntf *m_sso = nullptr;
    ReleaseFunction m_release = nullptr;
};
