#include <QtTest>

#include "paramnames.h"

class TestParamNames : public QObject
{
    Q_OBJECT

private slots:
    void standards_data();
    void standards();
    void modulations_data();
    void modulations();
    void codeRates_data();
    void codeRates();
};

void TestParamNames::standards_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    const char* const known[] = {nullptr, "DVB-S", "DVB-S2", "DSS",   "DVB-Turbo",
                                 "DCII",  "DVB-T", "DVB-T2", "DVB-C", "DVB-C2",
                                 "ATSC",  nullptr, "ISDB-T", nullptr, "ISDB-S"};
    for (int code = 0; code < int(sizeof known / sizeof *known); ++code)
        QTest::addRow("%d", code) << code << QString(known[code] ? known[code] : "Unknown");
    QTest::newRow("15") << 15 << "Unknown";
    QTest::newRow("-1") << -1 << "Unknown";
    QTest::newRow("-6") << -6 << "Unknown";
    QTest::newRow("int min") << std::numeric_limits<int>::min() << "Unknown";
    QTest::newRow("int max") << std::numeric_limits<int>::max() << "Unknown";
}

void TestParamNames::standards()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QCOMPARE(QString(standardName(code)), name);
}

void TestParamNames::modulations_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    const char* const known[] = {"Unknown", "QPSK",     "8PSK",     "16APSK",   "32APSK",     "QPSK",
                                 "QPSK",    "8PSK",     "16APSK",   "QPSK",     "DVB-S/BPSK", "OQPSK",
                                 "Combo",   "Split(I)", "Split(Q)", "OQPSK",    "8VSB",       "16VSB",
                                 "16QAM",   "32QAM",    "64QAM",    "128QAM",   "256QAM",     "512QAM",
                                 "1024QAM", "4096QAM",  "Unknown",  "64APSK",   "128APSK",    "256APSK",
                                 "8PSK_L",  "16APSK_L", "32APSK_L", "64APSK_L", "256APSK_L"};
    for (int code = 0; code < int(sizeof known / sizeof *known); ++code)
        QTest::addRow("%d", code) << code << QString(known[code]);
    QTest::newRow("35") << 35 << "Unknown";
    QTest::newRow("1000") << 1000 << "Unknown";
    QTest::newRow("-1") << -1 << "Unknown";
    QTest::newRow("-20") << -20 << "Unknown";
}

void TestParamNames::modulations()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QCOMPARE(QString(modulationName(code)), name);
}

void TestParamNames::codeRates_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    const char* const known[] = {"?/?",   "1/2",   "2/3",   "3/4",   "4/5",   "5/6",   "6/7",
                                 "7/8",   "8/9",   "9/10",  "1/4",   "1/3",   "2/5",   "3/5",
                                 "5/9",   "7/9",   "8/15",  "11/15", "13/18", "9/20",  "11/20",
                                 "23/36", "25/36", "13/45", "26/45", "28/45", "32/45", "77/90"};
    for (int code = 0; code < int(sizeof known / sizeof *known); ++code)
        QTest::addRow("%d", code) << code << QString(known[code]);
    QTest::newRow("28") << 28 << "?/?";
    QTest::newRow("-1") << -1 << "?/?";
    QTest::newRow("-2") << -2 << "?/?";
}

void TestParamNames::codeRates()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QCOMPARE(QString(codeRateName(code)), name);
}

QTEST_APPLESS_MAIN(TestParamNames)
#include "tst_paramnames.moc"
