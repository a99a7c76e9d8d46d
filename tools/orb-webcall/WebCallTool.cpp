#include "WebCallTool.h"

#include "network/CWebService.h"

namespace {

struct Call
{
    int type = CWebService::RequestGet;
    bool raw = false;
    QStringList valueNames;
    QString url;
    QList<QStringList> params;
};

bool parseArguments(const QStringList &arguments, Call *call)
{
    bool methodSeen = false;
    for (int index = 0; index < arguments.size(); ++index) {
        const QString &argument = arguments.at(index);
        if (argument == QLatin1String("--get"))
            call->type = CWebService::RequestGet;
        else if (argument == QLatin1String("--post"))
            call->type = CWebService::RequestFormPost;
        else if (argument == QLatin1String("--soap11"))
            call->type = CWebService::RequestSoap11;
        else if (argument == QLatin1String("--soap12"))
            call->type = CWebService::RequestSoap12;
        else if (argument == QLatin1String("--raw"))
            call->raw = true;
        else if (argument == QLatin1String("--value") && index + 1 < arguments.size())
            call->valueNames.append(arguments.at(++index));
        else if (argument.startsWith(QLatin1String("--")))
            return false;
        else if (call->url.isEmpty())
            call->url = argument;
        else if (argument.contains(QLatin1Char('='))) {
            const int equals = argument.indexOf(QLatin1Char('='));
            const QString key = argument.left(equals);
            const int slash = key.lastIndexOf(QLatin1Char('/'));
            call->params.append({key.mid(slash + 1), argument.mid(equals + 1), slash < 0 ? QString() : key.left(slash)});
        } else if (!methodSeen && call->params.isEmpty()) {
            methodSeen = true;
            if (!call->url.endsWith(QLatin1Char('/')))
                call->url += QLatin1Char('/');
            call->url += argument;
        } else {
            return false;
        }
    }
    return !call->url.isEmpty();
}

} // namespace

int WebCallTool::usage()
{
    m_err << "usage: orb-webcall [--soap11|--soap12|--get|--post] [--raw] [--value NAME]... URL [METHOD] "
             "[[PARENT/]NAME=VALUE]...\n";
    return UsageError;
}

int WebCallTool::run(const QStringList &arguments)
{
    Call call;
    if (!parseArguments(arguments, &call))
        return usage();

    CWebService service;
    if (service.SetUrl(call.url) && service.SetRequestType(call.type)) {
        for (const QStringList &param : qAsConst(call.params))
            service.AddParam(param.at(0), param.at(1), param.at(2));
        if (service.SendRequest())
            service.WaitResponse();
    }

    if (!call.valueNames.isEmpty()) {
        service.ParseXmlResult();
        for (const QString &name : qAsConst(call.valueNames))
            m_out << service.GetValue(name) << '\n';
    } else if (call.raw) {
        m_out << QString::fromUtf8(service.GetRawResponse());
    } else {
        m_out << service.GetResponseText();
    }
    m_out.flush();

    const int code = service.GetErrorCode();
    if (code != CWebService::NoError)
        m_err << "orb-webcall: error code " << code << '\n';
    return code;
}
