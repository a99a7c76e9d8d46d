#include "SecretMask.h"

#include <QRegularExpression>
#include <QString>

namespace SecretMask {

namespace {

// A name with one of the secret words in it, made of the characters the
// names of each notation may hold.
const QString SecretWords = QStringLiteral("(?:pass|pwd|password|token|ticket)");

struct Rule
{
    QRegularExpression pattern;
    QString replacement;
};

QVector<Rule> makeRules()
{
    const auto options = QRegularExpression::CaseInsensitiveOption;
    return {
        // name=value, at the start, after "?", "&" or a blank (a request line).
        {QRegularExpression(QStringLiteral("((?:^|[?&\\s])[^=&?\\s]*") + SecretWords
                                + QStringLiteral("[^=&?\\s]*=)[^&\\s]+"),
                            options),
         QStringLiteral("\\1***")},
        // <name attributes>value, up to the next tag.
        {QRegularExpression(QStringLiteral("(<[\\w.:-]*") + SecretWords
                                + QStringLiteral("[\\w.:-]*(?:\\s[^<>]*)?>)[^<]+"),
                            options),
         QStringLiteral("\\1***")},
        // "name" : "value"
        {QRegularExpression(QStringLiteral("(\"[^\"]*") + SecretWords + QStringLiteral("[^\"]*\"\\s*:\\s*\")[^\"]+"),
                            options),
         QStringLiteral("\\1***")},
    };
}

} // namespace

QByteArray mask(const QByteArray &text)
{
    // Latin-1 keeps every byte as one character, so texts in any code page
    // come back unchanged except for the hidden values.
    QString masked = QString::fromLatin1(text);
    // Patterns are compiled on first use behind a lock of their own; one set
    // per thread keeps the worker threads apart.
    static thread_local const QVector<Rule> rules = makeRules();
    for (const Rule &rule : rules)
        masked.replace(rule.pattern, rule.replacement);
    return masked.toLatin1();
}

} // namespace SecretMask
