#pragma once

#include <QString>

// One usage event as a caller records it: what happened and the texts that
// go with it. Empty user, product and version names mean the defaults.
struct ORBUsageEvent
{
    static inline const QString AutomaticKind = QStringLiteral("自动发送;");
    static inline const QString ManualKind = QStringLiteral("手动操作;");

    QString operation;
    QString detail;
    QString third;
    QString userName;
    QString productName;
    QString reserved;
    // AutomaticKind for what the program does by itself, ManualKind for what
    // a user action caused.
    QString kind;
    QString version;
};
