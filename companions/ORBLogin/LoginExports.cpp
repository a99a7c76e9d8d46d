// The component's exports, resolved by name by the workbench.

#include "LoginOptionFile.h"
#include "LoginService.h"
#include "ORBLoginApi.h"
#include "SingleSignOn.h"
#include "core/ORBAppFiles.h"

#include <QDir>

#include <memory>

#define ORB_LOGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The three objects live from the first call to release(), on the GUI
// thread.
struct Component
{
    Component()
        : folder(ORBAppFiles::userDataFolder() + QStringLiteral("Login"))
        , options((QDir().mkpath(folder), folder))
        , service(options, sso, folder + QStringLiteral("/private"))
    {
    }

    QString folder;
    LoginOptionFile options;
    SingleSignOn sso;
    LoginService service;
};

std::unique_ptr<Component> &component()
{
    static std::unique_ptr<Component> instance;
    if (!instance)
        instance = std::make_unique<Component>();
    return instance;
}

} // namespace

ORB_LOGIN_EXPORT ILoginIntf *getLoginIntf()
{
    return &component()->service;
}

ORB_LOGIN_EXPORT ILoginOptionIntf *getLoginOptionIntf()
{
    return &component()->options;
}

ORB_LOGIN_EXPORT ISSOIntf *getSSOIntf()
{
    return &component()->sso;
}

ORB_LOGIN_EXPORT void release()
{
    component().reset();
}
