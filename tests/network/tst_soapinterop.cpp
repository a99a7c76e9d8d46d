/*
 * Runs the CWebService client against an external SOAP service started as a Python child process,
 * over both SOAP 1.1 and 1.2. initTestCase starts the service script and reads its port from the
 * first line of its output; url then builds each request address from that port, the protocol name
 * and the method. Each call row sets the URL, request type and parameters, then sends, waits,
 * parses and reads one named result. unknownMethodIsAFault checks that a fault reply fails the
 * wait yet still parses, and cleanupTestCase stops the process.
 */
#include "NetworkTestEnvironment.h"
#include "Utf8Texts.h"

#include "network/CWebService.h"

#include <QProcess>
#include <QtTest>

// The socket client against a SOAP service written by others: spyne, from
// the system's packages, serving SOAP 1.1 and 1.2 on loopback.
class tst_SoapInterop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void call_data();
    void call();
    void unknownMethodIsAFault_data();
    void unknownMethodIsAFault();

private:
    QString url(const QString &protocol, const QString &method) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2/%3").arg(m_port).arg(protocol, method);
    }

    NetworkTestEnvironment m_environment;
    QProcess m_service;
    // Stays 0 until the service reports its port; initTestCase fails if it is still 0.
    quint16 m_port = 0;
};

namespace {

// The interpreter the system's python3-spyne package belongs to.
const QString SystemPython = QStringLiteral("/usr/bin/python3");
} // namespace

void tst_SoapInterop::initTestCase()
{
    QVERIFY(m_environment.setUp());
    // Skips rather than fails when the module is missing; execute returns non-zero when the import
    // fails or the interpreter cannot run.
    if (QProcess::execute(SystemPython, {QStringLiteral("-c"), QStringLiteral("import spyne")}) != 0)
        QSKIP("spyne is not installed for /usr/bin/python3 (Debian package python3-spyne)");

    // The service's stderr is forwarded to the test's, and stdout is kept for the port line.
    m_service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_service.start(SystemPython, {QStringLiteral(ORB_SPYNE_SERVICE)});
    QVERIFY(m_service.waitForStarted());
    // Polls up to 20 seconds for a full line; toUInt yields 0 for anything that is not a number,
    // which the next check rejects.
    QTRY_VERIFY_WITH_TIMEOUT(m_service.canReadLine(), 20000);
    m_port = quint16(m_service.readLine().trimmed().toUInt());
    QVERIFY(m_port != 0);
}

void tst_SoapInterop::cleanupTestCase()
{
    // The state is NotRunning when the service was never started or has already exited.
    if (m_service.state() != QProcess::NotRunning) {
        m_service.kill();
        m_service.waitForFinished();
    }
}

void tst_SoapInterop::call_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("resultName");
    QTest::addColumn<QString>("expected");

    // Each case is added once per protocol and tagged with the protocol name; params alternate
    // names and values.
    const QList<QPair<const char *, int>> protocols{{"soap11", CWebService::RequestSoap11},
                                                    {"soap12", CWebService::RequestSoap12}};
    for (const auto &protocol : protocols) {
        const char *name = protocol.first;
        // The text mixes non-ASCII characters with XML specials, and times=2 expects the greeting
        // twice, so both escaping and encoding must round-trip.
        QTest::addRow("%s text in and out", name)
            << protocol.second << QStringLiteral("Greet")
            << texts({"name", "钢筋 <&>", "times", "2"}) << QStringLiteral("tns:GreetResult")
            << QStringLiteral("你好 钢筋 <&> 你好 钢筋 <&>");
        QTest::addRow("%s numbers", name) << protocol.second << QStringLiteral("Add")
                                         << texts({"a", "40", "b", "2"}) << QStringLiteral("tns:AddResult")
                                         << QStringLiteral("42");
        // Split returns several elements with the same name; GetValue must give the first.
        QTest::addRow("%s the first of equal names", name)
            << protocol.second << QStringLiteral("Split") << texts({"text", "first second third"})
            << QStringLiteral("tns:string") << QStringLiteral("first");
    }
}

void tst_SoapInterop::call()
{
    QFETCH(int, type);
    QFETCH(QString, method);
    QFETCH(QStringList, params);
    QFETCH(QString, resultName);
    QFETCH(QString, expected);

    CWebService service;
    QVERIFY(service.SetUrl(url(type == CWebService::RequestSoap11 ? QStringLiteral("soap11")
                                                                  : QStringLiteral("soap12"),
                               method)));
    QVERIFY(service.SetRequestType(type));
    // The index + 1 bound skips a trailing name that has no value.
    for (int index = 0; index + 1 < params.size(); index += 2)
        service.AddParam(params.at(index), params.at(index + 1));
    QVERIFY(service.SendRequest());
    // On failure the raw response is printed as the message.
    QVERIFY2(service.WaitResponse(), service.GetRawResponse().constData());
    QVERIFY(service.ParseXmlResult());
    QCOMPARE(service.GetValue(resultName), expected);
}

void tst_SoapInterop::unknownMethodIsAFault_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("soap11") << int(CWebService::RequestSoap11);
    QTest::newRow("soap12") << int(CWebService::RequestSoap12);
}

void tst_SoapInterop::unknownMethodIsAFault()
{
    QFETCH(int, type);
    CWebService service;
    // The data tag doubles as the protocol path segment, so the tags must stay "soap11" and
    // "soap12".
    QVERIFY(service.SetUrl(url(QString::fromLatin1(QTest::currentDataTag()), QStringLiteral("NoSuchMethod"))));
    QVERIFY(service.SetRequestType(type));
    QVERIFY(service.SendRequest());
    // A fault makes WaitResponse fail with BadResponse, yet the body still parses; the fault text
    // sits under faultstring in SOAP 1.1 or soap12env:Text in 1.2.
    QVERIFY(!service.WaitResponse());
    QCOMPARE(service.GetErrorCode(), int(CWebService::BadResponse));
    QVERIFY(service.ParseXmlResult());
    QVERIFY(!service.GetValue(QStringLiteral("faultstring")).isEmpty()
            || !service.GetValue(QStringLiteral("soap12env:Text")).isEmpty());
}

QTEST_GUILESS_MAIN(tst_SoapInterop)
#include "tst_soapinterop.moc"
