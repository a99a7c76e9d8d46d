#include "platform/LocalTimeOffsets.h"

#include <QtTest>

#include <ctime>

// The table a crash handler reads the local time from must give what
// localtime_r gives, across daylight-saving changes after it was made.
class tst_LocalTimeOffsets : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void followsTheZoneAcrossChanges_data();
    void followsTheZoneAcrossChanges();
    void findsEveryChangeOfAShortSummer();
};

namespace {

time_t utc(int year, int month, int day, int hour, int minute, int second)
{
    std::tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return ::timegm(&parts);
}

} // namespace

void tst_LocalTimeOffsets::cleanup()
{
    qunsetenv("TZ");
    ::tzset();
}

void tst_LocalTimeOffsets::followsTheZoneAcrossChanges_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("prepared");
    QTest::addColumn<qint64>("moment");
    QTest::addColumn<int>("offset");

    // Rules written out, so no zone files are needed: central Europe (+1,
    // +2 in summer, from the last Sunday of March 01:00 UTC to the last
    // Sunday of October 01:00 UTC), and a southern zone whose summer is at
    // the turn of the year.
    const QByteArray europe("CET-1CEST,M3.5.0,M10.5.0/3");
    const QByteArray south("AEST-10AEDT,M10.1.0,M4.1.0/3");
    const qint64 winter2024 = utc(2024, 1, 15, 12, 0, 0);
    QTest::newRow("same day") << europe << winter2024 << qint64(utc(2024, 1, 15, 18, 0, 0)) << 3600;
    QTest::newRow("second before the spring change") << europe << winter2024 << qint64(utc(2024, 3, 31, 0, 59, 59)) << 3600;
    QTest::newRow("spring change") << europe << winter2024 << qint64(utc(2024, 3, 31, 1, 0, 0)) << 7200;
    QTest::newRow("summer") << europe << winter2024 << qint64(utc(2024, 7, 1, 12, 0, 0)) << 7200;
    QTest::newRow("second before the autumn change") << europe << winter2024 << qint64(utc(2024, 10, 27, 0, 59, 59)) << 7200;
    QTest::newRow("autumn change") << europe << winter2024 << qint64(utc(2024, 10, 27, 1, 0, 0)) << 3600;
    QTest::newRow("summer nine years on") << europe << winter2024 << qint64(utc(2033, 8, 1, 0, 0, 0)) << 7200;
    QTest::newRow("southern summer to winter") << south << qint64(utc(2024, 1, 10, 0, 0, 0))
                                               << qint64(utc(2024, 6, 1, 0, 0, 0)) << 36000;
    QTest::newRow("southern winter to summer") << south << qint64(utc(2024, 6, 1, 0, 0, 0))
                                               << qint64(utc(2025, 1, 1, 0, 0, 0)) << 39600;
    QTest::newRow("zone without changes") << QByteArray("UTC-8") << winter2024 << qint64(utc(2030, 7, 1, 0, 0, 0)) << 28800;
}

void tst_LocalTimeOffsets::followsTheZoneAcrossChanges()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, prepared);
    QFETCH(qint64, moment);
    QFETCH(int, offset);

    qputenv("TZ", zone);
    LocalTimeOffsets offsets;
    offsets.prepare(time_t(prepared), 10);
    QCOMPARE(offsets.offsetAt(time_t(moment)), long(offset));

    std::tm local {};
    const time_t asked = time_t(moment);
    ::localtime_r(&asked, &local);
    QCOMPARE(offsets.offsetAt(asked), local.tm_gmtoff);
}

// A summer of eight days, twice a year apart, checked against localtime_r at
// every hour for three years: a change the table missed shows as a day off.
void tst_LocalTimeOffsets::findsEveryChangeOfAShortSummer()
{
    qputenv("TZ", "XST-1XDT,J100,J108");
    ::tzset();
    const time_t start = utc(2025, 1, 1, 0, 0, 0);
    LocalTimeOffsets offsets;
    offsets.prepare(start, 3);
    int summerHours = 0;
    for (time_t moment = start; moment < utc(2028, 1, 1, 0, 0, 0); moment += 3600) {
        std::tm local {};
        ::localtime_r(&moment, &local);
        QCOMPARE(offsets.offsetAt(moment), local.tm_gmtoff);
        summerHours += local.tm_gmtoff == 7200 ? 1 : 0;
    }
    // Summer starts at 02:00 winter time and ends at 02:00 summer time.
    QCOMPARE(summerHours, 3 * (8 * 24 - 1));
}

QTEST_GUILESS_MAIN(tst_LocalTimeOffsets)
#include "tst_localtimeoffsets.moc"
