// Records the real dlt-daemon captures the DLT decoder's capture tests decode (dltcaptures.h): every message the
// test writers logged comes through the daemons. The captures are kept in the directory VORANTIS_DLT_RECORD_INTO
// names, where ctest has the decoding programs read them, so that the daemons run once for all of them.

#include "dltcaptures.h"

using namespace dltcaptures;

class TstDltCaptureRecording : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!DltDaemonPeers::installed())
            QSKIP("dlt-daemon or dlt-convert is not installed (scripts/install-deps adds them)");
        QVERIFY(m_peers.isValid());
    }

    void daemonsPassOnEveryWritersMessage()
    {
        // A failed recording leaves no captures of an earlier run behind for the decoding programs to take.
        const QString strInto = qEnvironmentVariable("VORANTIS_DLT_RECORD_INTO");
        if (!strInto.isEmpty()) {
            for (const QString& strCapture : kRecorded)
                QFile::remove(keptFile(strInto, strCapture));
        }
        DltCaptureSet set;
        set.record(m_peers, m_recordings);
        if (QTest::currentTestFailed())
            return;
        if (!strInto.isEmpty())
            QVERIFY2(set.keep(strInto), qPrintable(QStringLiteral("the captures could not be kept in ") + strInto));
    }

private:
    DltDaemonPeers m_peers;
    WriterRecordings m_recordings;
};

QTEST_GUILESS_MAIN(TstDltCaptureRecording)
#include "tst_dltcapturerecording.moc"
