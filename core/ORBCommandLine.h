#pragma once

#include <QString>
#include <QStringList>

// The words of the workbench's command line.
namespace OrbCommandWord {
inline const QString Install = QStringLiteral("Install");
inline const QString Uninstall = QStringLiteral("Uninstall");
inline const QString Force = QStringLiteral("Force");
inline const QString PakmonParam = QStringLiteral("PakmonParam:");
inline const QString ShowVaultryDeletedPage = QStringLiteral("ShowVaultryDeletedPage");
inline const QString SendCrashLog = QStringLiteral("/SendCrashLog::");
inline const QString AutoRun = QStringLiteral("-AutoRun");
inline const QString Hide = QStringLiteral("-hide");
inline const QString HideBare = QStringLiteral("hide");
inline const QString SetMultiOption = QStringLiteral("SetMultiOption");
} // namespace OrbCommandWord

// Reads the workbench's command line in its two ways: the word test, which
// looks at every argument, and the tests on the first argument alone.
class ORBCommandLine
{
public:
    // arguments[0] is the program itself.
    explicit ORBCommandLine(const QStringList &arguments) : m_arguments(arguments) {}

    // True when an argument, trimmed and without one leading "-" or "/",
    // equals the word case-insensitively.
    bool HasArgument(const QString &word) const;

    bool hasFirstArgument() const { return m_arguments.size() > 1; }
    // argv[1], empty when there is none.
    QString firstArgument() const { return m_arguments.value(1); }

    // The request forwarded with "PakmonParam:": argv[1] after its first ":",
    // then a blank and each further argument.
    QString pakmonParameter() const;

    // A forwarded request that is a knowledge search, and the search text the
    // main window is given for it ("Knowledge:" + the part after the first "=").
    static bool isKnowledgeSearch(const QString &parameter);
    static QString knowledgeRequest(const QString &parameter);

    // The detail of "/SendCrashLog::<detail>" in argv[1].
    QString crashDetail() const;

private:
    QStringList m_arguments;
};
