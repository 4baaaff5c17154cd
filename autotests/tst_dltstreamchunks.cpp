// The DLT decoder shows the same messages of the same link bytes however they are cut into two chunks or single
// bytes. A program of its own: it decodes a stream once for every place it can be cut, which on busy cores took two
// thirds of the time of the stream tests it was part of.

#include "dltfixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using namespace dltfixture;

class TstDltStreamChunks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
    }

    // The same link bytes show the same messages whether they come in one chunk or cut anywhere (TCP may deliver
    // them in one segment or many): messages written by libdlt, a glitch among them.
    void sameBytesCutAnyWayGiveTheSameTexts_data()
    {
        QTest::addColumn<QByteArray>("baGlitch");
        QTest::addColumn<int>("iCutMessageKeeps"); // > 0: the message behind the glitch is cut to this many bytes
        QTest::newRow("a message cut short") << QByteArray() << 10;
        // Version 1 without extended header, 48 bytes long: it reaches into the messages behind it.
        QTest::newRow("a bare header over the next messages") << QByteArray("\x20\x00\x00\x30", 4) << 0;
        QTest::newRow("bare messages, then a header over the next message")
            << QByteArray("\x20\x00\x00\x04\x20\x00\x00\x04\x20\x00\x00\x08", 12) << 0;
    }

    void sameBytesCutAnyWayGiveTheSameTexts()
    {
        QFETCH(QByteArray, baGlitch);
        QFETCH(int, iCutMessageKeeps);
        QTemporaryDir dir;
        QList<QByteArray> lMessages;
        for (const QString& strMode : {QStringLiteral("verbose"), QStringLiteral("named"), QStringLiteral("nonverbose")}) {
            const QString strFile = dir.filePath(strMode + QStringLiteral(".dlt"));
            QVERIFY(writeWithLibdlt(strMode, strFile));
            lMessages += linkMessagesOf(strFile);
        }
        QVERIFY(lMessages.size() >= 8);
        QByteArray baStream = lMessages[0] + lMessages[1] + baGlitch;
        if (iCutMessageKeeps > 0)
            baStream += lMessages[2].left(iCutMessageKeeps);
        for (int i = 0; i < 2; ++i) {
            for (const QByteArray& baMessage : std::as_const(lMessages))
                baStream += baMessage;
        }
        const QStringList lWhole = textsOf(baStream);
        QVERIFY(lWhole.size() >= 2 * lMessages.size());
        for (qsizetype i = 1; i < baStream.size(); ++i) {
            const QStringList lTexts = textsOf(QList<QByteArray>{baStream.left(i), baStream.mid(i)});
            QVERIFY2(lTexts == lWhole, qPrintable(QStringLiteral("cut after %1 bytes: %2 texts, %3 in one chunk")
                                                      .arg(i)
                                                      .arg(lTexts.size())
                                                      .arg(lWhole.size())));
        }
        QList<QByteArray> lBytes;
        for (const char c : std::as_const(baStream))
            lBytes.append(QByteArray(1, c));
        QCOMPARE(textsOf(lBytes), lWhole);
    }
};

QTEST_GUILESS_MAIN(TstDltStreamChunks)
#include "tst_dltstreamchunks.moc"
