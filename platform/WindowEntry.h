#pragma once

#include "WindowMessage.h"

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

#include <optional>

// What other processes know of a registered window: its handle, the process
// that owns it and the socket that process receives messages on, and the
// window's properties. Property names, like the atoms they are elsewhere,
// compare without regard to case.
struct WindowEntry
{
    WindowHandle handle = 0;
    qint64 pid = 0;
    quint64 started = 0;
    QString socketPath;
    QVector<QPair<QString, quint64>> properties;

    // 0 when the window has no such property.
    quint64 property(const QString &name) const;
    void setProperty(const QString &name, quint64 value);
    void removeProperty(const QString &name);

    QByteArray toJson() const;
    static std::optional<WindowEntry> fromJson(const QByteArray &json);
};
