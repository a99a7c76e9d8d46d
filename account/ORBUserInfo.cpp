/*
 * Builds two lists of account-record field names. Each is split once, on the first call, from a
 * space-separated literal and returned by reference. Callers use them as keys into
 * USER_INFO::values.
 */
#include "ORBUserInfo.h"

const QStringList &USER_INFO::serviceFields()
{
    // A function-local static is initialised once, thread-safely under C++11. The list keeps the
    // literal's order.
    static const QStringList fields = QStringLiteral(
        "UserName RealityName Nick bAuth AuthGroup IsPublic IconID IconUrl nRegisterTime bOnline nLoginTimes "
        "nLastLoginTime LastLogon Birthday sMobile email company department Address ZipCode TelePhone areaID "
        "regionID RootRegionName regionname Point TodayPoint QuestionCount IsEntityChecked IsEntityEmpty "
        "UserWorkInfoID CompanyName CompanyProID WorkProID WorkTitleID WorkSubjectIDs WorkQualIDs WorkSubjectOther "
        "WorkQualOther ServiceRegionID ContributePoint LuckCount MobileIsChecked EmailIsValidated IsExpert IsActive "
        "tem_test_user ddkf VipFlag VipCompanyName VipCompanyID").split(QLatin1Char(' '));
    return fields;
}

const QStringList &USER_INFO::singleSignOnFields()
{
    // Same pattern; these names are separate from the list above.
    static const QStringList fields = QStringLiteral(
        "Nick email UIN CacheIconUrl VipFlag VipCompanyID VipCompanyName Point TodayPoint Region City")
                                          .split(QLatin1Char(' '));
    return fields;
}
