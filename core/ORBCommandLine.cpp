/*
 * Answers questions about the workbench's command line. HasArgument scans every argument after the
 * program name; the other readers look at argv[1], and pakmonParameter also gathers the arguments
 * after it.
 */
#include "ORBCommandLine.h"

bool ORBCommandLine::HasArgument(const QString &word) const
{
    // Starts at 1 to skip the program itself.
    for (int i = 1; i < m_arguments.size(); ++i) {
        QString argument = m_arguments.at(i).trimmed();
        if (argument.isEmpty())
            continue;
        // Only one leading "-" or "/" is stripped, so "--hide" is compared as "-hide" and does not
        // match "hide".
        if (argument.startsWith(QLatin1Char('-')) || argument.startsWith(QLatin1Char('/')))
            argument.remove(0, 1);
        if (argument.compare(word, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString ORBCommandLine::pakmonParameter() const
{
    const QString first = firstArgument();
    const int colon = first.indexOf(QLatin1Char(':'));
    // ["orb", "PakmonParam:open", "a", "b"] gives "open a b"; with no ":" in argv[1] the result is
    // " a b", leading blank included.
    QString parameter = colon < 0 ? QString() : first.mid(colon + 1);
    for (int i = 2; i < m_arguments.size(); ++i)
        parameter += QLatin1Char(' ') + m_arguments.at(i);
    return parameter;
}

bool ORBCommandLine::isKnowledgeSearch(const QString &parameter)
{
    const QString lower = parameter.toLower();
    // Both texts must appear somewhere, in any case and any order.
    return lower.contains(QLatin1String("orbis:webaction?search=")) && lower.contains(QLatin1String("kmsearch"));
}

QString ORBCommandLine::knowledgeRequest(const QString &parameter)
{
    const int equals = parameter.indexOf(QLatin1Char('='));
    // Cuts at the first "=": "orbis:webaction?search=kmsearch&q=x" gives "Knowledge:kmsearch&q=x".
    return QStringLiteral("Knowledge:") + (equals < 0 ? QString() : parameter.mid(equals + 1));
}

QString ORBCommandLine::crashDetail() const
{
    const QString first = firstArgument();
    // Splits at the first "::" whatever precedes it: "/SendCrashLog::abc" gives "abc", and an
    // argv[1] without "::" gives an empty text.
    const int separator = first.indexOf(QLatin1String("::"));
    return separator < 0 ? QString() : first.mid(separator + 2);
}
