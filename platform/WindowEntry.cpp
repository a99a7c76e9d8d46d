/*
 * Keeps a window entry's named properties and turns entries into one line of compact JSON and
 * back. Lookups go through a linear search that ignores case, so "Title" and "title" name the same
 * property. Handle, start time and property values are written as decimal strings and read back
 * with the same conversion. fromJson refuses an entry that lacks any field a sender needs.
 */
#include "WindowEntry.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

int indexOf(const QVector<QPair<QString, quint64>> &properties, const QString &name)
{
    for (int i = 0; i < properties.size(); ++i) {
        if (properties.at(i).first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// 64-bit numbers travel as decimal texts: JSON readers of many languages
// hold numbers as doubles, which keep only 53 bits.
QString numberText(quint64 value)
{
    return QString::number(value);
}

quint64 number(const QJsonValue &value, bool *ok)
{
    // A value that is not a string reads as empty, which fails to convert and sets ok to false.
    return value.toString().toULongLong(ok);
}

} // namespace

quint64 WindowEntry::property(const QString &name) const
{
    const int index = indexOf(properties, name);
    return index < 0 ? 0 : properties.at(index).second;
}

void WindowEntry::setProperty(const QString &name, quint64 value)
{
    // Replacing the pair also takes the new spelling of the name: setting "TITLE" after "Title"
    // leaves one property, named "TITLE".
    const int index = indexOf(properties, name);
    if (index < 0)
        properties.append({name, value});
    else
        properties[index] = {name, value};
}

void WindowEntry::removeProperty(const QString &name)
{
    const int index = indexOf(properties, name);
    if (index >= 0)
        properties.remove(index);
}

QByteArray WindowEntry::toJson() const
{
    QJsonObject props;
    for (const auto &property : properties)
        props.insert(property.first, numberText(property.second));
    // pid goes in as a plain JSON number, unlike the other 64-bit fields.
    const QJsonObject object{
        {QStringLiteral("handle"), numberText(handle)},
        {QStringLiteral("pid"), pid},
        {QStringLiteral("started"), numberText(started)},
        {QStringLiteral("socket"), socketPath},
        {QStringLiteral("properties"), props},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<WindowEntry> WindowEntry::fromJson(const QByteArray &json)
{
    // Text that is not a JSON object gives an empty object, which then fails the checks below for
    // want of a handle.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    WindowEntry entry;
    bool handleOk = false;
    bool startedOk = false;
    entry.handle = number(object.value(QStringLiteral("handle")), &handleOk);
    entry.started = number(object.value(QStringLiteral("started")), &startedOk);
    entry.pid = object.value(QStringLiteral("pid")).toVariant().toLongLong();
    entry.socketPath = object.value(QStringLiteral("socket")).toString();
    // An entry with handle 0, a pid not above 0 or no socket path is refused whole; a missing pid,
    // for instance, reads as 0.
    if (!handleOk || !startedOk || entry.handle == 0 || entry.pid <= 0 || entry.socketPath.isEmpty())
        return std::nullopt;
    const QJsonObject props = object.value(QStringLiteral("properties")).toObject();
    for (auto it = props.begin(); it != props.end(); ++it) {
        bool ok = false;
        const quint64 value = number(it.value(), &ok);
        // A property whose value is not a decimal string is skipped alone, without refusing the
        // entry.
        if (ok)
            entry.properties.append({it.key(), value});
    }
    return entry;
}
