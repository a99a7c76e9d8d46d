#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>

// USER_INFO, the user's account record: one text per field of the account
// service's answer, by the field's name, plus what the single-sign-on data
// adds.
struct USER_INFO
{
    QHash<QString, QString> values;

    QString value(const QString &field) const { return values.value(field); }
    void set(const QString &field, const QString &text) { values.insert(field, text); }

    // The account service's fields, in its order.
    static const QStringList &serviceFields();
    // The fields the single-sign-on data carries.
    static const QStringList &singleSignOnFields();
};

Q_DECLARE_METATYPE(USER_INFO)
