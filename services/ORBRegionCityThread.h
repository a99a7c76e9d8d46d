#pragma once

#include "core/ORBThread.h"

#include <QString>

// Finds the user's province and city from a public IP-location page (its
// index names the page that holds the location in an iframe), keeps them
// with the province's code when the region dictionary knows them, chooses
// the province as the update region unless the user chose one, tells the
// software manager, and posts message 326 with the names found.
class ORBRegionCityThread : public ORBThread
{
    Q_OBJECT
public:
    static inline const QString IndexPath = QStringLiteral("/ip/");

    using ORBThread::ORBThread;

    // The location text of a page: what stands before "</center>", after the
    // tag in front of it; empty without it.
    static QString locationText(const QString &page);
    // The address of the first iframe of a page; empty without one.
    static QString frameAddress(const QString &page);

protected:
    void threadRun() override;
};
