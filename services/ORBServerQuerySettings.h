#pragma once

#include <QString>

// The values the server queries read and keep, under the workbench's
// Options and Debug keys, and the sibling product whose version the push
// query sends.
namespace ORBServerQuerySettings {

// Debug: delays from start-up, in milliseconds.
inline const QString TrainTipDelayValue = QStringLiteral("TrainTip");
inline const QString PushDelayValue = QStringLiteral("PushMsg");
constexpr int DefaultTrainTipDelayMs = 1800000;
constexpr int DefaultPushDelayMs = 180000;

// Options.
inline const QString TrainTipTimeValue = QStringLiteral("TrainTipTime");
inline const QString TrainTipDateValue = QStringLiteral("TrainTipDate");
inline const QString ProvinceValue = QStringLiteral("Province");
inline const QString CityValue = QStringLiteral("City");
inline const QString ProvinceCodeValue = QStringLiteral("ProvinceCode");
inline const QString UpgradeRegionValue = QStringLiteral("UpgradeRegion");
inline const QString UpgradeRegionCodeValue = QStringLiteral("UpgradeRegionCode");
inline const QString WholeCountry = QStringLiteral("全国");
inline const QString AllMaxIdValue = QStringLiteral("AllMaxID");
// %1: the province code as a decimal number.
inline const QString AreaMaxIdValue = QStringLiteral("MaxID_%1");
constexpr uint DefaultMaxId = 1;
constexpr double EveryStart = 0.5;
inline const QString DateFormat = QStringLiteral("yyyy-MM-dd");

// The account the client web service knows the workbench by (values of
// the Services key; the defaults are the service's own).
inline const QString ClientServiceUserValue = QStringLiteral("ClientServiceUser");
inline const QString ClientServicePasswordValue = QStringLiteral("ClientServicePassword");
inline const QString DefaultClientServiceUser = QStringLiteral("800");
inline const QString DefaultClientServicePassword = QStringLiteral("286");

inline const QString HeskKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvik\\Hesk\\3.0");
inline const QString HeskVersionValue = QStringLiteral("Version");
inline const QString DefaultHeskVersion = QStringLiteral("0.0.0.0");

} // namespace ORBServerQuerySettings
