#include "translation/translator.h"

#include "translatortestsupport.h"
#include "usertypetree.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Trees of every user type, filled with values and encoded, decode with a copy of the tree into the same
// values, and the copy sends the same bytes again. VORANTIS_ROUNDTRIP_SEED=n replays one tree;
// VORANTIS_ROUNDTRIP_SEEDS_DIR=dir writes each tree as a seed for the fuzz harness fuzz_usertypes.
class TestTranslatorRoundTrip : public QObject
{
    Q_OBJECT

private:
    // Empty when the tree reads back; otherwise what differed.
    static QString roundTrip(quint32 uSeed, bool* pEncoded)
    {
        TranslatorFixture f;
        UserTypeTree::RandomChoices choices(uSeed);
        UserTypeTree::Builder<UserTypeTree::RandomChoices> builder(f.translator, choices);
        TranslatorSignal* pRoot = builder.build();
        const QByteArray aTreeChoices = choices.takeRecord();
        const QStringList lExpected = builder.fill(pRoot);
        const QByteArray aValueChoices = choices.takeRecord();

        QByteArray aSent;
        *pEncoded = pRoot->translate(aSent);
        if (!*pEncoded)
            return QString(); // a length field too small for what was drawn
        writeSeed(uSeed, aTreeChoices, aSent, aValueChoices);

        f.owner.m_lTraces.clear(); // a name drawn twice was refused while building
        TranslatorSignal* pCopy = pRoot->clone(nullptr);
        UserTypeTree::matchSettings(pRoot, pCopy);
        QString strText;
        int iPos = 0;
        if (!pCopy->translate(aSent, strText, iPos))
            return QStringLiteral("decoding failed: ") + strText + QLatin1Char(' ') + QString::fromLatin1(aSent.toHex(' '));
        if (iPos != aSent.size())
            return QStringLiteral("position %1 after %2 bytes: ").arg(iPos).arg(aSent.size()) + strText;
        QStringList lReceived;
        UserTypeTree::readBack(pCopy, lReceived);
        if (lReceived != lExpected)
            return QStringLiteral("values %1, expected %2; text %3")
                .arg(lReceived.join(QLatin1Char('|')), lExpected.join(QLatin1Char('|')), strText);
        // Bit for bit: floats, NaNs included, and everything else the copy sends again.
        pCopy->copyValue();
        QByteArray aAgain;
        if (!pCopy->translate(aAgain) || aAgain != aSent)
            return QStringLiteral("sent again %1, first %2")
                .arg(QString::fromLatin1(aAgain.toHex(' ')), QString::fromLatin1(aSent.toHex(' ')));
        if (!f.owner.m_lTraces.isEmpty())
            return QStringLiteral("traces: ") + f.owner.m_lTraces.join(QLatin1Char('\n'));
        return QString();
    }

    // The fuzz harness's input: tree choices, the frame, value choices, each behind its 16-bit size.
    static void writeSeed(quint32 uSeed, const QByteArray& aTree, const QByteArray& aFrame, const QByteArray& aValues)
    {
        const QString strDir = qEnvironmentVariable("VORANTIS_ROUNDTRIP_SEEDS_DIR");
        if (strDir.isEmpty() || aTree.size() > 0xFFFF || aFrame.size() > 0xFFFF)
            return;
        QByteArray aSeed;
        for (const QByteArray& aPart : {aTree, aFrame}) {
            aSeed.append(char(aPart.size() >> 8)).append(char(aPart.size() & 0xFF));
            aSeed.append(aPart);
        }
        aSeed.append(aValues);
        QFile file(QDir(strDir).filePath(QStringLiteral("seed-%1").arg(uSeed)));
        if (file.open(QIODevice::WriteOnly))
            file.write(aSeed);
    }

private Q_SLOTS:
    void randomTrees()
    {
        bool bOk = false;
        const quint32 uReplay = qEnvironmentVariableIntValue("VORANTIS_ROUNDTRIP_SEED", &bOk);
        const quint32 uFirst = bOk ? uReplay : 1;
        const quint32 uLast = bOk ? uReplay : 1500;
        int iEncoded = 0;
        for (quint32 uSeed = uFirst; uSeed <= uLast; ++uSeed) {
            bool bEncoded = false;
            const QString strFailure = roundTrip(uSeed, &bEncoded);
            if (!strFailure.isEmpty())
                QFAIL(qPrintable(QStringLiteral("seed %1 (replay with VORANTIS_ROUNDTRIP_SEED=%1): %2").arg(uSeed).arg(strFailure)));
            iEncoded += bEncoded;
        }
        // Nearly every tree fits its length fields; a generator that made none would test nothing.
        QVERIFY(iEncoded * 10 >= int(uLast - uFirst + 1) * 9);
    }
};

QTEST_GUILESS_MAIN(TestTranslatorRoundTrip)
#include "tst_translatorroundtrip.moc"
