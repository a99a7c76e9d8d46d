/*
 * Runs the orb-service command line, choosing the mode from its first word: help, init, admin, or
 * otherwise serving. serve accepts only "--name value" pairs, binds a ServiceServer on loopback,
 * and gives TerminationWatcher a stop callback before blocking in run, so a termination request
 * ends the listen loop. init copies the sample tree found beside the executable into an empty
 * folder, creates an owner-only ".state", builds the packages and adds a demo account. admin takes
 * --data out of the options and hands the single command and the remaining options to
 * ServiceAdmin. The code here exits with 2 for command-line misuse and 1 for a failure while doing
 * the work.
 */
#include "ServiceProgram.h"

#include "AccountStore.h"
#include "DataFiles.h"
#include "ServiceAdmin.h"
#include "ServiceContext.h"
#include "ServiceServer.h"
#include "TerminationWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTextStream>

ServiceProgram::ServiceProgram(QTextStream &out, QTextStream &err, TerminationWatcher &termination)
    : m_out(out)
    , m_err(err)
    , m_termination(termination)
{
}

int ServiceProgram::run(const QStringList &arguments)
{
    // value(0) gives an empty string when there are no arguments, so a bare invocation goes to
    // serve and stops there because --data is missing.
    if (arguments.value(0) == QLatin1String("--help") || arguments.value(0) == QLatin1String("-h"))
        return usage();
    if (arguments.value(0) == QLatin1String("init"))
        return init(arguments.mid(1));
    if (arguments.value(0) == QLatin1String("admin"))
        return admin(arguments.mid(1));
    return serve(arguments);
}

int ServiceProgram::usage()
{
    m_out << "usage: orb-service [--port N] --data DIR [--log FILE]\n"
             "  --port N    listen on 127.0.0.1:N (0, the default, picks a free port)\n"
             "  --data DIR  the data folder to answer from\n"
             "  --log FILE  append one JSON line per request\n"
             "orb-service init DIR [--demo-password P]   a fresh copy of the sample data, packages built\n"
          << ServiceAdmin::usage();
    m_out.flush();
    return 0;
}

int ServiceProgram::serve(const QStringList &arguments)
{
    ServiceOptions options;
    // Every argument is read as a name followed by its value, so a trailing "--port" fails with
    // "needs a value". serve takes no switches without a value.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &name = arguments.at(i);
        if (i + 1 >= arguments.size()) {
            m_err << "orb-service: " << name << " needs a value\n";
            return 2;
        }
        const QString value = arguments.at(++i);
        if (name == QLatin1String("--port")) {
            bool ok = false;
            // "-1" and "abc" fail to parse. "70000" parses but is rejected by the range check.
            const uint port = value.toUInt(&ok);
            if (!ok || port > 65535) {
                m_err << "orb-service: bad port " << value << '\n';
                return 2;
            }
            options.port = static_cast<quint16>(port);
        } else if (name == QLatin1String("--data")) {
            options.dataFolder = value;
        } else if (name == QLatin1String("--log")) {
            options.logFile = value;
        } else {
            m_err << "orb-service: unknown option " << name << '\n';
            return 2;
        }
    }
    // If an option is repeated, the last value is the one used.
    if (options.dataFolder.isEmpty()) {
        m_err << "orb-service: --data DIR is required\n";
        return 2;
    }

    ServiceServer server(options);
    QString error;
    // bind opens the data folder and the log before it takes the port, so a bad folder is reported
    // without listening at all.
    if (!server.bind(&error)) {
        m_err << "orb-service: " << error << '\n';
        return 1;
    }
    m_out << "listening on 127.0.0.1:" << server.port() << '\n';
    m_out.flush();
    // The watcher is started only after a successful bind. The lambda holds a reference to server,
    // which stays valid because run blocks in this frame until stop makes it return.
    m_termination.start([&server] { server.stop(); });
    return server.run() ? 0 : 1;
}

QString ServiceProgram::sampleFolder()
{
    // The path is relative to the executable's folder: for /opt/x/bin it is
    // /opt/x/share/orb-service/sample.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../share/orb-service/sample");
}

bool ServiceProgram::parseOptions(const QStringList &arguments, QMap<QString, QString> *options,
                                  QStringList *positional)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!argument.startsWith(QLatin1String("--"))) {
            positional->append(argument);
            continue;
        }
        // The next argument is taken as the value unless it starts with "--". So "--force --data
        // d" gives force=true and data=d, and no value can begin with "--". Every other argument
        // is positional.
        const bool hasValue = i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--"));
        options->insert(argument.mid(2), hasValue ? arguments.at(++i) : QStringLiteral("true"));
    }
    return true;
}

int ServiceProgram::init(const QStringList &arguments)
{
    QMap<QString, QString> options;
    QStringList positional;
    parseOptions(arguments, &options, &positional);
    if (positional.size() != 1) {
        m_err << "orb-service: init needs one folder\n";
        return 2;
    }
    const QString target = QFileInfo(positional.first()).absoluteFilePath();
    // A folder that is missing or empty is accepted. Hidden entries count as content.
    if (QDir(target).exists() && !QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        m_err << "orb-service: " << target << " is not empty; nothing written\n";
        return 1;
    }
    QString error;
    if (!QFileInfo(sampleFolder()).isDir()) {
        m_err << "orb-service: no sample data at " << QDir::cleanPath(sampleFolder()) << '\n';
        return 1;
    }
    if (!QDir().mkpath(target) || !DataFiles::copyTree(sampleFolder(), target, &error)) {
        m_err << "orb-service: " << error << '\n';
        return 1;
    }
    // Permissions are set to 0700, so only the owner can enter the folder that holds client state
    // and accounts.
    QDir(target).mkpath(QStringLiteral(".state"));
    QFile::setPermissions(target + QStringLiteral("/.state"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The admin and the context work on the same target folder that was just filled.
    ServiceAdmin admin(target, m_out, m_err);
    DataFolder folder(target);
    ServiceContext context(folder);
    const QJsonObject demo{{QStringLiteral("RealityName"), QStringLiteral("演示用户")},
                           {QStringLiteral("Nick"), QStringLiteral("小演")},
                           {QStringLiteral("email"), QStringLiteral("demo@example.com")},
                           {QStringLiteral("UserWorkInfoID"), QStringLiteral("10001")},
                           {QStringLiteral("CompanyName"), QStringLiteral("示例建设工程咨询有限公司")},
                           {QStringLiteral("RootRegionName"), QStringLiteral("广东")},
                           {QStringLiteral("regionname"), QStringLiteral("深圳")},
                           {QStringLiteral("Point"), QStringLiteral("1280")},
                           {QStringLiteral("TodayPoint"), QStringLiteral("15")},
                           {QStringLiteral("VipFlag"), QStringLiteral("vip_base")},
                           {QStringLiteral("bAuth"), QStringLiteral("true")},
                           {QStringLiteral("IsExpert"), QStringLiteral("false")}};
    // Packages are built before the demo user is added. The built-in default password applies
    // unless --demo-password is given.
    if (!admin.buildPackages(&error)
        || !AccountStore::addUser(context, QStringLiteral("demo"), options.value(QStringLiteral("demo-password"),
                                                                                 QStringLiteral("demo1234")),
                                  demo, &error)) {
        m_err << "orb-service: " << error << '\n';
        return 1;
    }
    m_out << "sample data written to " << target << '\n';
    return 0;
}

int ServiceProgram::admin(const QStringList &arguments)
{
    QMap<QString, QString> options;
    QStringList positional;
    parseOptions(arguments, &options, &positional);
    // take() removes "data", so ServiceAdmin receives only the command's own options.
    const QString data = options.take(QStringLiteral("data"));
    if (data.isEmpty() || positional.size() != 1 || !QFileInfo(data).isDir()) {
        m_err << "orb-service: admin needs --data DIR and one command\n" << ServiceAdmin::usage();
        return 2;
    }
    return ServiceAdmin(data, m_out, m_err).run(positional.first(), options);
}
