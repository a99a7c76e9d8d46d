#include "ServiceProgram.h"

#include "ServiceServer.h"
#include "TerminationWatcher.h"

#include <QTextStream>

ServiceProgram::ServiceProgram(QTextStream &out, QTextStream &err, TerminationWatcher &termination)
    : m_out(out)
    , m_err(err)
    , m_termination(termination)
{
}

int ServiceProgram::run(const QStringList &arguments)
{
    if (arguments.value(0) == QLatin1String("--help") || arguments.value(0) == QLatin1String("-h"))
        return usage();
    return serve(arguments);
}

int ServiceProgram::usage()
{
    m_out << "usage: orb-service [--port N] --data DIR [--log FILE]\n"
             "  --port N    listen on 127.0.0.1:N (0, the default, picks a free port)\n"
             "  --data DIR  the data folder to answer from\n"
             "  --log FILE  append one JSON line per request\n";
    m_out.flush();
    return 0;
}

int ServiceProgram::serve(const QStringList &arguments)
{
    ServiceOptions options;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &name = arguments.at(i);
        if (i + 1 >= arguments.size()) {
            m_err << "orb-service: " << name << " needs a value\n";
            return 2;
        }
        const QString value = arguments.at(++i);
        if (name == QLatin1String("--port")) {
            bool ok = false;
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
    if (options.dataFolder.isEmpty()) {
        m_err << "orb-service: --data DIR is required\n";
        return 2;
    }

    ServiceServer server(options);
    QString error;
    if (!server.bind(&error)) {
        m_err << "orb-service: " << error << '\n';
        return 1;
    }
    m_out << "listening on 127.0.0.1:" << server.port() << '\n';
    m_out.flush();
    m_termination.start([&server] { server.stop(); });
    return server.run() ? 0 : 1;
}
