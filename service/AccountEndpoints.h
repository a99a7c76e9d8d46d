#pragma once

#include "EndpointGroup.h"

class AccountStore;

// The account API of the login component: sign-in with user name and
// password, ticket renewal, sign-out and the user's data, as JSON under
// "/api/account/v1/"; and the account service's SOAP method
// "GetUserInfoAndWorkByUserName" at "/service.asmx".
class AccountEndpoints : public EndpointGroup
{
public:
    explicit AccountEndpoints(AccountStore &accounts);
    void registerRoutes(httplib::Server &server) override;

private:
    AccountStore &m_accounts;
};
