/*
 * Detects the user's province and city on a worker thread and records them. It fetches the
 * location site's index page, follows its first iframe, cuts the location text out of that page
 * and matches it against the installed region dictionary. A match is written to the Options key
 * with its province code, may become the update region, and is announced to the software manager
 * window. Message 326 is posted in every case, carrying whatever names were found.
 */
#include "ORBRegionCityThread.h"

#include "ORBGetSelfInfoIniDataII.h"
#include "ORBServerQuerySettings.h"
#include "ORBWebRequests.h"
#include "core/ORBCompanionNames.h"
#include "core/ORBRegistryRoots.h"
#include "core/ORBServiceHosts.h"
#include "core/ORBWindowMessages.h"
#include "core/ORBWindowUtils.h"
#include "messaging/ORBMessageClient.h"
#include "messaging/ORBMessageID.h"
#include "platform/NativeWindows.h"
#include "platform/RegistrySettings.h"

using namespace ORBServerQuerySettings;

QString ORBRegionCityThread::frameAddress(const QString &page)
{
    const QString marker = QStringLiteral("<iframe src=\"");
    const int start = page.indexOf(marker);
    if (start < 0)
        return QString();
    // Example: a page holding <iframe src="a/b.html"> gives a/b.html; a missing closing quote
    // gives an empty address.
    const int from = start + marker.size();
    const int end = page.indexOf(QLatin1Char('"'), from);
    return end < 0 ? QString() : page.mid(from, end - from);
}

QString ORBRegionCityThread::locationText(const QString &page)
{
    const int end = page.indexOf(QStringLiteral("</center>"));
    if (end < 0)
        return QString();
    // The text starts after the last '>' before the marker; with none, tag is -1 and the text runs
    // from the start of the page. Example: "<p> X Y </center>" gives "X Y".
    const int tag = page.lastIndexOf(QLatin1Char('>'), end - 1);
    return page.mid(tag + 1, end - tag - 1).trimmed();
}

void ORBRegionCityThread::threadRun()
{
    QString province;
    QString city;
    const QString index = ORBWebRequests::get(ORBServiceHosts::url(ORBServiceHosts::ServiceSite, IndexPath));
    const QString frame = frameAddress(index);
    // An empty frame address skips the second fetch.
    const QString location = frame.isEmpty() ? QString() : locationText(ORBWebRequests::get(frame));
    // Without a location the dictionary stays empty, so the installed data is not loaded and the
    // loop below finds nothing.
    const ORBGetSelfInfoIniDataII dictionary =
        location.isEmpty() ? ORBGetSelfInfoIniDataII() : ORBGetSelfInfoIniDataII::loadInstalled();
    for (const ORBGetSelfInfoIniDataII::Province &candidate : dictionary.provinces()) {
        // Only the first province whose name begins the location is tried. The outer break ends
        // the search whether or not one of its cities appears, so both names are set together or
        // neither is.
        if (candidate.name.isEmpty() || !location.startsWith(candidate.name))
            continue;
        // The city may appear anywhere after the province name; the first city in dictionary order
        // that appears wins.
        const QString rest = location.mid(candidate.name.size()).trimmed();
        for (const ORBGetSelfInfoIniDataII::City &place : candidate.cities) {
            if (!place.name.isEmpty() && rest.contains(place.name)) {
                province = candidate.name;
                city = place.name;
                break;
            }
        }
        break;
    }

    if (!province.isEmpty() && !city.isEmpty()) {
        RegistrySettings options(ORBRegistryRoots::Options);
        // The province code is derived from the city's code in the dictionary.
        const QString provinceCode = ORBGetSelfInfoIniDataII::provinceCode(dictionary.cityCode(province, city));
        options.setValue(ProvinceValue, province);
        options.setValue(CityValue, city);
        options.setValue(ProvinceCodeValue, provinceCode);
        // The update region is replaced only while it is still the whole-country value or unset,
        // so a region the user picked stays.
        if (options.value(UpgradeRegionValue, WholeCountry).toString() == WholeCountry) {
            options.setValue(UpgradeRegionValue, province);
            options.setValue(UpgradeRegionCodeValue, provinceCode);
        }
        // The notice is posted only when a window with the software manager's property exists.
        if (const WindowHandle manager = FindWindowByProp(ORBCompanion::SoftwareManagerProperty))
            NativeWindows::post(manager, WindowMessage::plain(ORBWindowMessage::RegionDetected));
    }
    // Sent even when nothing matched, then with an empty text; otherwise the text is the province
    // name directly followed by the city name.
    ORBMessageClient::sendMessage(ORBMessage::ForeignNotice326, province + city);
}
