/*
 * Runs the operators' admin commands against the data folder. run() dispatches on the command
 * name. Simple catalogue entries go through addItem(), which reads a JSON array, puts the new
 * object first and writes the whole file back. Channels, the channel list and skins first build or
 * copy their files, so their catalogue is rewritten only after those files exist. Every command
 * returns 0 on success, or 1 through fail() with a message on the error stream; buildPackages()
 * rebuilds the packages whose entries still name a source folder.
 */
#include "ServiceAdmin.h"

#include "AccountStore.h"
#include "DataFileNames.h"
#include "DataFolder.h"
#include "DottedVersion.h"
#include "JsonKey.h"
#include "PackageBuilder.h"
#include "ServiceContext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>

namespace {

// Fixed-width, so comparing two stamps as text orders them in time.
const QString TimeStampFormat = QStringLiteral("yyyyMMddhhmm");

QString now(const QString &format)
{
    return QDateTime::currentDateTime().toString(format);
}

// The site's time texts carry the maker's zone.
QString siteNow()
{
    // The offset is appended as text, not taken from the host's zone.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")) + QStringLiteral("+08:00");
}

bool isPlainName(const QString &name)
{
    // One segment that is safe, not hidden and free of '/'.
    return !name.isEmpty() && DataFolder::isSafeRelativePath(name.toUtf8()) && !name.contains(QLatin1Char('/'));
}

} // namespace

// m_files serves catalogue reads and writes, and the raw path is kept for the DataFolder that
// addUser() builds.
ServiceAdmin::ServiceAdmin(const QString &dataFolder, QTextStream &out, QTextStream &err)
    : m_files(dataFolder)
    , m_dataFolder(dataFolder)
    , m_out(out)
    , m_err(err)
{
}

QString ServiceAdmin::usage()
{
    return QStringLiteral(
        "orb-service admin --data DIR COMMAND [OPTIONS]\n"
        "  publish-channel --id C_ID --version V --from FOLDER [--name NAME] [--format zip|7z]\n"
        "  publish-list --from CHANNEL.INI\n"
        "  add-skin --title TITLE --from FOLDER [--force]   (FOLDER: TITLE.png or .jpg, thumbnail.png)\n"
        "  add-push --title T --content C [--url U] [--area ID] [--soft-name S]\n"
        "  add-qa --title T --description D [--url U] [--user NAME]\n"
        "  add-training --name N --soft S --begin yyyy-MM-dd [--end yyyy-MM-dd] [--area-name A] [--org CODE]\n"
        "  add-notice --title T [--page PATH] [--user ID]      (training notice)\n"
        "  add-survey --title T [--page PATH] [--user NAME]\n"
        "  add-message --user NAME --title T [--content C]     (system message)\n"
        "  add-user --name NAME [--real-name R] [--email E]   (password: first line of standard input)\n");
}

int ServiceAdmin::fail(const QString &message)
{
    m_err << "orb-service admin: " << message << '\n';
    m_err.flush();
    return 1;
}

int ServiceAdmin::nextId(const QString &file, const QString &idKey) const
{
    int highest = 0;
    for (const QJsonValue &value : m_files.read(file).array())
        highest = std::max(highest, value.toObject().value(idKey).toInt());
    // When the read yields no array the first id is 1; an id that is not a number counts as 0.
    return highest + 1;
}

int ServiceAdmin::run(const QString &command, const QMap<QString, QString> &options)
{
    // A missing option reads as an empty text.
    const auto text = [&options](const char *name) { return options.value(QString::fromLatin1(name)); };
    if (command == QLatin1String("publish-channel"))
        return publishChannel(options);
    if (command == QLatin1String("publish-list"))
        return publishList(options);
    if (command == QLatin1String("add-skin"))
        return addSkin(options);
    if (command == QLatin1String("add-user"))
        return addUser(options);
    if (command == QLatin1String("add-push")) {
        if (text("title").isEmpty() || text("content").isEmpty())
            return fail(QStringLiteral("add-push needs --title and --content"));
        const QDateTime start = QDateTime::currentDateTime();
        // EndTime is 30 days after BeginTime, and an --area that is missing or not a number gives
        // 0.
        return addItem(DataFileNames::Push,
                       {{key("ID"), nextId(DataFileNames::Push, key("ID"))},
                        {key("MessageTitle"), text("title")}, {key("MessageContent"), text("content")},
                        {key("MessageType"), 6}, {key("MessageUrl"), text("url")},
                        {key("AreaID"), text("area").toInt()}, {key("CityID"), 0}, {key("UserName"), QString()},
                        {key("AreaName"), QString()}, {key("CityName"), QString()},
                        {key("BeginTime"), start.toString(Qt::ISODate)},
                        {key("EndTime"), start.addDays(30).toString(Qt::ISODate)}, {key("SoftType"), 0},
                        {key("SoftName"), text("soft-name")}, {key("ShowType"), 1}, {key("BeginHour"), 0},
                        {key("EndHour"), 24}, {key("Version"), QString()}});
    }
    if (command == QLatin1String("add-qa")) {
        if (text("title").isEmpty() || text("description").isEmpty())
            return fail(QStringLiteral("add-qa needs --title and --description"));
        return addItem(DataFileNames::Answers,
                       {{key("ID"), nextId(DataFileNames::Answers, key("ID"))}, {key("ShowType"), 1},
                        {key("BeginHour"), 0}, {key("EndHour"), 24}, {key("UserName"), text("user")},
                        {key("Title"), text("title")}, {key("Description"), text("description")},
                        {key("URL"), text("url")}, {key("CreateDate"), siteNow()}});
    }
    if (command == QLatin1String("add-training")) {
        // Only the begin date is checked; --end goes in as given.
        if (text("name").isEmpty() || text("soft").isEmpty()
            || !QDate::fromString(text("begin"), Qt::ISODate).isValid())
            return fail(QStringLiteral("add-training needs --name, --soft and --begin yyyy-MM-dd"));
        return addItem(DataFileNames::Classes,
                       {{key("ClassID"), nextId(DataFileNames::Classes, key("ClassID"))},
                        {key("BeginDate"), text("begin")}, {key("EndDate"), text("end")},
                        {key("ClassNum"), QString()}, {key("SoftName"), text("soft")},
                        {key("ClassName"), text("name")}, {key("ClassArea"), text("area-name")},
                        {key("Org"), text("org")}});
    }
    if (command == QLatin1String("add-notice")) {
        if (text("title").isEmpty())
            return fail(QStringLiteral("add-notice needs --title"));
        // Without --user the notice goes to everyone as "all"; with it, to a one-name array.
        const QJsonValue users = text("user").isEmpty() ? QJsonValue(key("all")) : QJsonArray{text("user")};
        return addItem(DataFileNames::Notices,
                       {{key("id"), nextId(DataFileNames::Notices, key("id"))},
                        {key("title"), text("title")}, {key("page"), text("page")}, {key("published"), siteNow()},
                        {key("users"), users}, {key("read_by"), QJsonArray()}});
    }
    if (command == QLatin1String("add-survey")) {
        if (text("title").isEmpty())
            return fail(QStringLiteral("add-survey needs --title"));
        const QJsonValue users = text("user").isEmpty() ? QJsonValue(key("all")) : QJsonArray{text("user")};
        // The id is the creation time to the second, and the default page is built from it as
        // survey/ID/index.html.
        const QString id = now(QStringLiteral("yyyyMMddhhmmss"));
        return addItem(DataFileNames::Surveys,
                       {{key("id"), id}, {key("title"), text("title")},
                        {key("page"), text("page").isEmpty() ? QStringLiteral("survey/%1/index.html").arg(id) : text("page")},
                        {key("begin"), siteNow()}, {key("users"), users}});
    }
    if (command == QLatin1String("add-message")) {
        if (text("user").isEmpty() || text("title").isEmpty())
            return fail(QStringLiteral("add-message needs --user and --title"));
        // UserName is an array even for a single recipient.
        return addItem(DataFileNames::Messages,
                       {{key("ID"), nextId(DataFileNames::Messages, key("ID"))},
                        {key("UserName"), QJsonArray{text("user")}}, {key("Title"), text("title")},
                        {key("Content"), text("content")}, {key("CreateDate"), siteNow()}, {key("Status"), 0}});
    }
    // The unknown command and the usage text go to the error stream with status 1.
    return fail(QStringLiteral("unknown command %1\n").arg(command) + usage());
}

int ServiceAdmin::addItem(const QString &file, const QJsonObject &item)
{
    // Newest first: the catalogues list the latest at the top.
    QJsonArray items = m_files.read(file).array();
    items.prepend(item);
    QString error;
    // On a failed write nothing is printed to the output stream, and the status is 1.
    if (!m_files.write(file, QJsonDocument(items), &error))
        return fail(error);
    m_out << "added to " << file << '\n';
    return 0;
}

int ServiceAdmin::publishChannel(const QMap<QString, QString> &options)
{
    bool ok = false;
    const int id = options.value(key("id")).toInt(&ok);
    const QString version = options.value(key("version"));
    const QString source = options.value(key("from"));
    PackageBuilder::Format format;
    // The format defaults to zip. A format name other than zip or 7z fails, as does a version that
    // is not four numbers.
    if (!ok || !DottedVersion::isValid(version) || source.isEmpty()
        || !PackageBuilder::formatFromName(options.value(key("format"), key("zip")), &format))
        return fail(QStringLiteral("publish-channel needs --id, a version a.b.c.d and --from FOLDER"));

    QJsonArray channels = m_files.read(DataFileNames::Channels).array();
    int index = -1;
    int highestDbid = 0;
    // One pass finds the highest dbid of all channels and the channel with this c_id; with
    // duplicate c_ids, the last one wins.
    for (int i = 0; i < channels.size(); ++i) {
        const QJsonObject channel = channels.at(i).toObject();
        highestDbid = std::max(highestDbid, channel.value(key("dbid")).toInt());
        if (channel.value(key("c_id")).toInt() == id)
            index = i;
    }
    QJsonObject channel = index >= 0 ? channels.at(index).toObject() : QJsonObject{{key("c_id"), id}};
    // An existing channel keeps its stored name unless --name is given; a new one has none and
    // must get it.
    const QString name = options.value(key("name"), channel.value(key("name")).toString());
    if (!isPlainName(name))
        return fail(QStringLiteral("a new channel needs --name"));
    const QString package = QStringLiteral("channels/%1/%1-%2.%3")
                                .arg(name, version, format == PackageBuilder::Zip ? key("zip") : key("7z"));
    QString error;
    // The package is built before the catalogue changes, so a failed build leaves the channel
    // catalogue untouched.
    if (!PackageBuilder::build(source, m_files.path(package), format, &error))
        return fail(error);
    channel.insert(key("name"), name);
    channel.insert(key("version"), version);
    // Every publish takes a dbid above all others, even when it updates an existing channel.
    channel.insert(key("dbid"), highestDbid + 1);
    channel.insert(key("package"), package);
    // Taken once here rather than at every check: packages are large, and a
    // package changed on disk afterwards no longer matches what was published.
    channel.insert(key("md5"), m_files.md5Of(package));
    // Without source, buildPackages() no longer rebuilds this entry over the published package.
    channel.remove(key("source"));
    channel.remove(key("format"));
    if (index >= 0)
        channels.replace(index, channel);
    else
        channels.append(channel);
    if (!m_files.write(DataFileNames::Channels, QJsonDocument(channels), &error))
        return fail(error);
    m_out << "published " << name << ' ' << version << " as " << package << '\n';
    return 0;
}

int ServiceAdmin::publishList(const QMap<QString, QString> &options)
{
    QFile source(options.value(key("from")));
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("publish-list needs --from CHANNEL.INI"));
    QJsonObject list = m_files.read(DataFileNames::ChannelList).object();
    // The list names its own file; without one, the default path is used and written back.
    const QString file = list.value(key("file")).toString(QStringLiteral("channel/channel.ini"));
    QSaveFile target(m_files.path(file));
    QDir().mkpath(QFileInfo(target.fileName()).absolutePath());
    // QSaveFile writes to a temporary file and commit() renames it into place, so the list file is
    // never half written.
    if (!target.open(QIODevice::WriteOnly) || target.write(source.readAll()) < 0 || !target.commit())
        return fail(QStringLiteral("cannot write %1").arg(file));
    // Strictly later than the list clients have, even within one minute.
    QString stamp = now(TimeStampFormat);
    const QString previous = list.value(key("updated_at")).toString();
    // If the stored stamp is this minute or later, the new one is that stamp plus 60 seconds
    // rather than the current time.
    if (stamp <= previous)
        stamp = QDateTime::fromString(previous, TimeStampFormat).addSecs(60).toString(TimeStampFormat);
    list.insert(key("updated_at"), stamp);
    // A missing dbid counts as 0, so the first list gets 1.
    list.insert(key("dbid"), list.value(key("dbid")).toInt() + 1);
    list.insert(key("file"), file);
    QString error;
    if (!m_files.write(DataFileNames::ChannelList, QJsonDocument(list), &error))
        return fail(error);
    m_out << "published the channel list of " << stamp << '\n';
    return 0;
}

int ServiceAdmin::addSkin(const QMap<QString, QString> &options)
{
    const QString title = options.value(key("title"));
    const QString source = options.value(key("from"));
    const QDir folder(source);
    // The title becomes a folder and file name, so it must be one plain segment. The folder needs
    // thumbnail.png and a background TITLE.png or TITLE.jpg.
    if (!isPlainName(title) || source.isEmpty() || !folder.exists(QStringLiteral("thumbnail.png"))
        || !(folder.exists(title + QStringLiteral(".png")) || folder.exists(title + QStringLiteral(".jpg"))))
        return fail(QStringLiteral("add-skin needs --title and --from FOLDER with the background and thumbnail.png"));
    const QString image = QStringLiteral("skins/%1/thumbnail.png").arg(title);
    const QString package = QStringLiteral("skins/%1/skin.zip").arg(title);
    QString error;
    QDir().mkpath(QFileInfo(m_files.path(image)).absolutePath());
    // QFile::copy does not overwrite, so the old thumbnail is removed first.
    QFile::remove(m_files.path(image));
    // The whole folder, thumbnail included, goes into skin.zip. A failed copy leaves error empty,
    // which selects the copy message.
    if (!QFile::copy(folder.filePath(QStringLiteral("thumbnail.png")), m_files.path(image))
        || !PackageBuilder::build(source, m_files.path(package), PackageBuilder::Zip, &error))
        return fail(error.isEmpty() ? QStringLiteral("cannot copy the thumbnail") : error);
    QJsonArray skins = m_files.read(DataFileNames::Skins).array();
    // Walking backwards keeps removeAt from shifting entries not yet checked. Every entry with
    // this title is removed, so the new one is the only one.
    for (int i = skins.size() - 1; i >= 0; --i) {
        if (skins.at(i).toObject().value(key("title")).toString() == title)
            skins.removeAt(i);
    }
    // force_update is true whenever --force is present, whatever its value.
    skins.prepend(QJsonObject{{key("title"), title}, {key("image"), image}, {key("package"), package},
                              {key("force_update"), options.contains(key("force"))},
                              {key("created_at"), now(QStringLiteral("yyyy-MM-dd hh:mm:ss"))}});
    if (!m_files.write(DataFileNames::Skins, QJsonDocument(skins), &error))
        return fail(error);
    m_out << "added the skin " << title << '\n';
    return 0;
}

int ServiceAdmin::addUser(const QMap<QString, QString> &options)
{
    // From standard input, so the password shows in no process list.
    QTextStream in(stdin);
    // Only the first line is taken; an empty line gives an empty password, which
    // AccountStore::addUser receives as it is.
    const QString password = in.readLine();
    // The real name fills both RealityName and Nick, and points start as the text "0".
    QJsonObject profile{{key("RealityName"), options.value(key("real-name"))},
                        {key("Nick"), options.value(key("real-name"))},
                        {key("email"), options.value(key("email"))},
                        {key("Point"), QStringLiteral("0")},
                        {key("TodayPoint"), QStringLiteral("0")},
                        {key("VipFlag"), QStringLiteral("common")}};
    // AccountStore works through a ServiceContext, so one is made over the same data folder.
    DataFolder folder(m_dataFolder);
    ServiceContext context(folder);
    QString error;
    if (!AccountStore::addUser(context, options.value(key("name")), password, profile, &error))
        return fail(error);
    m_out << "added the user " << options.value(key("name")) << '\n';
    return 0;
}

bool ServiceAdmin::buildPackage(const QJsonObject &entry, QString *error)
{
    const QString source = entry.value(key("source")).toString();
    const QString package = entry.value(key("package")).toString();
    if (source.isEmpty() || package.isEmpty())
        return true;
    PackageBuilder::Format format = PackageBuilder::Zip;
    // On an unknown format name, formatFromName leaves Zip in place.
    PackageBuilder::formatFromName(entry.value(key("format")).toString(key("zip")), &format);
    // source and package are names inside the data folder.
    return PackageBuilder::build(m_files.path(source), m_files.path(package), format, error);
}

bool ServiceAdmin::buildPackages(QString *error)
{
    // Channels, skins and every value of the tools object are built in turn; the first failure
    // stops the run with its error.
    QJsonArray entries = m_files.read(DataFileNames::Channels).array();
    for (const QJsonValue &skin : m_files.read(DataFileNames::Skins).array())
        entries.append(skin);
    const QJsonObject tools = m_files.read(DataFileNames::Tools).object();
    for (auto it = tools.constBegin(); it != tools.constEnd(); ++it)
        entries.append(it.value());
    for (const QJsonValue &entry : entries) {
        if (!buildPackage(entry.toObject(), error))
            return false;
    }
    return true;
}
