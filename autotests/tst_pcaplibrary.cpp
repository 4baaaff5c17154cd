// The capture library is loaded at run time under the name from the settings; it counts as loaded only when
// every entry point resolved. The loader's state is process-wide and only ever goes from unloaded to loaded,
// so the functions below run in this order: failures first, then the real library.

#include "devices/pcaplibrary.h"

#include <QRegularExpression>
#include <QtTest>

class TestPcapLibrary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingLoadedAtStart();
    void missingLibraryLeavesCaptureUnavailable();
    void libraryLackingAnEntryPointIsNotUsed();
    void defaultNameLoadsTheSystemLibrary();
    void loadedLibraryStaysLoaded();

private:
    static bool allResolved(const PcapFunctions& f);
    static bool noneResolved(const PcapFunctions& f);
};

bool TestPcapLibrary::allResolved(const PcapFunctions& f)
{
    return f.fp_pcap_findalldevs && f.fp_pcap_freealldevs && f.fp_pcap_lookupdev && f.fp_pcap_open_live
        && f.fp_pcap_lookupnet && f.fp_pcap_compile && f.fp_pcap_setfilter && f.fp_pcap_loop && f.fp_pcap_dispatch
        && f.fp_pcap_breakloop && f.fp_pcap_close && f.fp_pcap_sendpacket && f.fp_pcap_inject
        && f.fp_pcap_setnonblock && f.fp_pcap_geterr && f.fp_pcap_freecode;
}

bool TestPcapLibrary::noneResolved(const PcapFunctions& f)
{
    return !f.fp_pcap_findalldevs && !f.fp_pcap_freealldevs && !f.fp_pcap_lookupdev && !f.fp_pcap_open_live
        && !f.fp_pcap_lookupnet && !f.fp_pcap_compile && !f.fp_pcap_setfilter && !f.fp_pcap_loop
        && !f.fp_pcap_dispatch && !f.fp_pcap_breakloop && !f.fp_pcap_close && !f.fp_pcap_sendpacket
        && !f.fp_pcap_inject && !f.fp_pcap_setnonblock
        && !f.fp_pcap_geterr && !f.fp_pcap_freecode;
}

void TestPcapLibrary::nothingLoadedAtStart()
{
    QVERIFY(getLibPcapFileName().isEmpty());
    QVERIFY(!isLibPcapLoaded());
    QVERIFY(noneResolved(pcapFunctions()));
}

void TestPcapLibrary::missingLibraryLeavesCaptureUnavailable()
{
    const QString strMissing = QStringLiteral("/nonexistent/libpcap-missing.so");
    setLibPcapFileName(strMissing);
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("loadOptionalLibraries: try to load libpcap: ") + strMissing));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^loadOptionalLibraries: failed to load ")
                                                        + QRegularExpression::escape(strMissing)));
    loadOptionalLibraries();
    QVERIFY(!isLibPcapLoaded());
    QVERIFY(noneResolved(pcapFunctions()));
    QCOMPARE(getLibPcapFileName(), strMissing);
}

void TestPcapLibrary::libraryLackingAnEntryPointIsNotUsed()
{
    setLibPcapFileName(QStringLiteral(VORANTIS_PCAP_STUB));
    QTest::ignoreMessage(QtWarningMsg, "loadOptionalLibraries: symbol not found: pcap_inject");
    QTest::ignoreMessage(QtDebugMsg, "loadOptionalLibraries: error: libpcap symbols not loaded");
    loadOptionalLibraries();
    QVERIFY(!isLibPcapLoaded());
    // The entry points the stub has are not handed out either.
    QVERIFY(noneResolved(pcapFunctions()));
}

void TestPcapLibrary::defaultNameLoadsTheSystemLibrary()
{
    setLibPcapFileName(QStringLiteral("pcap"));
    loadOptionalLibraries();
    QVERIFY(isLibPcapLoaded());
    QVERIFY(allResolved(pcapFunctions()));
    QCOMPARE(getLibPcapFileName(), QStringLiteral("pcap"));

    // The entry points are the library's own: listing devices works without capture rights.
    char szError[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* pDevices = nullptr;
    QCOMPARE(pcapFunctions().fp_pcap_findalldevs(&pDevices, szError), 0);
    pcapFunctions().fp_pcap_freealldevs(pDevices);
}

void TestPcapLibrary::loadedLibraryStaysLoaded()
{
    const auto fpInject = pcapFunctions().fp_pcap_inject;
    // A name chosen while running is kept for the next start; the loaded library stays in use.
    setLibPcapFileName(QStringLiteral(VORANTIS_PCAP_STUB));
    loadOptionalLibraries();
    QVERIFY(isLibPcapLoaded());
    QVERIFY(pcapFunctions().fp_pcap_inject == fpInject);
    QCOMPARE(getLibPcapFileName(), QStringLiteral(VORANTIS_PCAP_STUB));
}

QTEST_GUILESS_MAIN(TestPcapLibrary)
#include "tst_pcaplibrary.moc"
