// The firmware file and image units: the Intel HEX reader (fixtures, a table of good and bad files, and
// python3-intelhex as a peer on generated files), finding the adapter's descriptors and the version between
// them, writing a serial number, the chunk telegrams, and the installed serial number the adapter reports.

#include "intelhexwriter.h"
#include "telmcantestsupport.h"

#include "adapter/firmwareimage.h"
#include "adapter/intelhex.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

namespace {

using IntelHexWriter::record;
using IntelHexWriter::segment;

// Checks the adapter's Intel HEX reader and its firmware-image helpers against hand-built hex
// text, fixtures and a Python peer. Small helpers assemble records (via IntelHexWriter), UTF-16
// descriptors and random damaged files. Table rows go to IntelHex::read, and the tests compare its
// Result fields bOk, uStart, aImage, strError and iLine. The differential test writes 400 seeded
// random files, reads each in process, then runs one python3 process over all paths and compares
// the two sets of results line by line. The FirmwareImage tests run identify first, then pass its
// Identification to readVersion or replaceSerial, and check the chunk telegrams and the installed
// serial number parsed by a TelmCanFixture object.
const QByteArray g_aEnd = IntelHexWriter::endOfFile();

// Every line, the last included, gets a '\n' ending; rows that test other endings build their text
// by hand.
QByteArray lines(const QList<QByteArray>& lLines)
{
    return lLines.join('\n') + '\n';
}

// Two bytes per UTF-16 code unit, in host memory order; size() counts code units, so a character
// outside the BMP takes four bytes.
QByteArray utf16(const QString& str)
{
    return QByteArray(reinterpret_cast<const char*>(str.utf16()), str.size() * 2);
}

// A descriptor of arbitrary characters, as the firmware holds the serial number.
QByteArray descriptor(const QString& str)
{
    // The length byte covers itself, the 0x03 type byte, the text and the two zero bytes: "abc"
    // gives 2*3+4 = 10 = 0x0A, and 1+1+6+2 = 10 bytes in all. Since it is a single char, 125
    // characters give 254, while 126 give 256, which truncates to 0.
    return QByteArray(1, char(2 * str.size() + 4)) + char(0x03) + utf16(str) + QByteArray(2, '\0');
}

QByteArray fixture(const char* pszName)
{
    // Reads from the hex/ folder under the VORANTIS_TEST_DATA path; a file that cannot be opened
    // yields an empty array, which callers can check for.
    QFile file(QStringLiteral(VORANTIS_TEST_DATA "/hex/") + QLatin1String(pszName));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Prints NOMODULE once and stops if the library is missing; otherwise it prints one line per path
// in argument order. A file with data gives its lowest address in lowercase hex and the bytes from
// there through maxaddr inclusive, so gaps come out as the library's padding byte. The format
// matches ourRead so the strings compare directly.
const char* const g_pszPeer = R"(
import sys
try:
    import intelhex
except ImportError:
    print("NOMODULE")
    sys.exit(0)
for path in sys.argv[1:]:
    try:
        ih = intelhex.IntelHex(path)
    except Exception:
        print("ERR")
        continue
    if len(ih) == 0:
        print("OK")
    else:
        start = ih.minaddr()
        print("OK %x %s" % (start, ih.tobinstr(start=start, end=ih.maxaddr()).hex()))
)";

// What python3-intelhex makes of each file: "OK", "OK <start> <bytes>" or "ERR"; empty without the peer.
QStringList peerRead(const QStringList& lFiles, QString* pstrSkip)
{
    // Only this fixed path is tried. Each refusal sets *pstrSkip and returns an empty list, which
    // callers turn into QSKIP.
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) {
        *pstrSkip = QStringLiteral("no /usr/bin/python3");
        return {};
    }
    QProcess peer;
    // One process handles every file, so its output lines line up with lFiles by index.
    peer.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromLatin1(g_pszPeer)} + lFiles);
    // 120000 ms: two minutes for the whole batch.
    if (!peer.waitForFinished(120000)) {
        *pstrSkip = QStringLiteral("python3 did not finish");
        return {};
    }
    const QString strOut = QString::fromLatin1(peer.readAllStandardOutput());
    if (strOut.startsWith(QLatin1String("NOMODULE"))) {
        *pstrSkip = QStringLiteral("python3-intelhex is not installed (scripts/install-deps installs it)");
        return {};
    }
    // SkipEmptyParts drops the empty piece after the final newline, leaving one entry per file.
    return strOut.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Matches the peer's text: arg(..., 0, 16) gives lowercase hex with no leading zeros, and toHex is
// lowercase too. For example, start 0x10 with bytes 01 02 03 04 gives "OK 10 01020304".
QString ourRead(const QByteArray& aText)
{
    const IntelHex::Result result = IntelHex::read(aText);
    if (!result.bOk)
        return QStringLiteral("ERR");
    if (result.aImage.isEmpty())
        return QStringLiteral("OK");
    return QStringLiteral("OK %1 %2").arg(result.uStart, 0, 16).arg(QString::fromLatin1(result.aImage.toHex()));
}

// A file as a careless tool or a damaged transfer may leave it: records of types 00, 02 and 03 in random order,
// with gaps, sometimes an overlap, a bad checksum or a short line, CR LF or lower case, lines after the end.
QByteArray randomFile(QRandomGenerator& random)
{
    QList<QByteArray> lLines;
    // Between 1 and 11 record attempts; bounded's upper limit is exclusive.
    const int iRecords = random.bounded(1, 12);
    std::map<quint32, int> written; // address -> length, to place most records without overlap
    bool bStart = false;
    for (int i = 0; i < iRecords; ++i) {
        // kind 0 (one draw in ten) gives a segment record; kind 1 gives a start record while
        // bStart allows it; every other case gives a data record.
        const int iKind = random.bounded(10);
        if (iKind == 0) {
            // Clearing the low four bits makes the segment value a multiple of 0x10, e.g. 0x1234
            // becomes 0x1230.
            lLines.append(segment(quint16(random.bounded(0, 0x10000) & 0xFFF0)));
            continue;
        }
        if (iKind == 1 && !bStart) {
            lLines.append(record(3, 0, QByteArray::fromHex("12345678")));
            // In one case out of four bStart stays false, so another type 03 can follow. The
            // reader refuses that file, as the "second type 03" row shows.
            bStart = random.bounded(4) != 0; // sometimes a second one follows
            continue;
        }
        // Lengths of 0 to 39; zero-length data records are part of the mix.
        const int iLength = random.bounded(0, 40);
        // Offsets 0 to 0x3FF, spread over the whole 16-bit range in a third of the draws by the
        // factor 64 (up to 0x3FF*64 = 0xFFC0).
        const quint32 uOffset = quint32(random.bounded(0, 0x400)) * (random.bounded(3) == 0 ? 64 : 1);
        if (uOffset + quint32(iLength) > 0x10000)
            continue;
        QByteArray aData(iLength, '\0');
        for (char& c : aData)
            c = char(random.bounded(256));
        lLines.append(record(0, uOffset, aData));
        written[uOffset] = iLength;
        // Repeats the first up-to-four bytes 0 to 3 addresses further on. This overlaps only when
        // the first record actually covers that address, so an empty or one-byte record may yield
        // no overlap.
        if (random.bounded(8) == 0) // the same stretch again, shifted a little: an overlap when data is there
            lLines.append(record(0, uOffset + quint32(random.bounded(0, 4)), aData.left(4)));
    }
    // The end record always follows the generated records; the stray text line, when added, comes
    // after it.
    lLines.append(g_aEnd);
    if (random.bounded(4) == 0)
        lLines.append(":this is not read");
    // Only draws 0 to 2 of 12 damage a line. The victim can be any line, including the end record
    // or the stray text.
    const int iFault = random.bounded(12);
    const int iVictim = random.bounded(int(lLines.size()));
    if (iFault == 0) { // bad checksum
        QByteArray& aLine = lLines[iVictim];
        // Sets the final character to '0', or to '1' if it already is '0', so the last digit
        // always changes.
        aLine[aLine.size() - 1] = aLine.endsWith('0') ? '1' : '0';
    } else if (iFault == 1) { // short line
        // Dropping two digits removes a whole byte pair, so the line keeps an even digit count but
        // is one byte short.
        lLines[iVictim].chop(2);
    } else if (iFault == 2) { // long line
        lLines[iVictim].append("00");
    }
    // A third of the files use CR LF; the trailing line end is always added.
    QByteArray aText = lLines.join(random.bounded(3) == 0 ? "\r\n" : "\n") + '\n';
    // Lower case affects the hex digits and the stray text alike.
    if (random.bounded(3) == 0)
        aText = aText.toLower();
    return aText;
}

} // namespace

// Each private slot is a test case; a slot ending in _data supplies the rows for the slot of the
// same name.
class TestTelmCanFirmware : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fixtures();
    void readTable_data();
    void readTable();
    void imageStaysInTheSegmentSpace();
    void endlessLineAndHugeFileAreRefused();
    void differentialAgainstPythonIntelHex();
    void intendedDivergences_data();
    void intendedDivergences();

    void identification_data();
    void identification();
    void serial_data();
    void serial();
    void serialNeedsADescriptorPair();
    void chunks300Bytes();
    void chunks64BytesAndPageTen();
    void installedSerialNumber();
};

void TestTelmCanFirmware::fixtures()
{
    // in.hex must give 64 bytes starting at 0x100.
    const IntelHex::Result in = IntelHex::read(fixture("in.hex"));
    QVERIFY2(in.bOk, qPrintable(in.strError));
    QCOMPARE(in.uStart, 0x100u);
    QCOMPARE(in.aImage.size(), 64);
    QCOMPARE(in.aImage.left(4), QByteArray::fromHex("21460136"));

    for (const char* pszName : {"linear_address_descending.hex", "empty_main.hex"}) {
        const QByteArray aText = fixture(pszName);
        // A non-empty read proves the fixture was found, so the refusal below comes from its
        // contents and not from a missing file.
        QVERIFY(!aText.isEmpty());
        const IntelHex::Result result = IntelHex::read(aText);
        QVERIFY2(!result.bOk, pszName);
        // Both fixtures must be refused on their first line because of a record type.
        QVERIFY(result.strError.contains(QLatin1String("record type")));
        QCOMPARE(result.iLine, 1);
    }
}

void TestTelmCanFirmware::readTable_data()
{
    // For a refused row, only bOk matters; uStart and aImage are given as 0 and empty.
    QTest::addColumn<QByteArray>("aText");
    QTest::addColumn<bool>("bOk");
    QTest::addColumn<quint32>("uStart");
    QTest::addColumn<QByteArray>("aImage");

    const QByteArray a4 = record(0, 0x10, QByteArray::fromHex("01020304"));
    // aFF holds the same four bytes a4 carries, which is the image a4 alone produces.
    const QByteArray aFF = QByteArray::fromHex("01020304");
    QTest::newRow("one record") << lines({a4, g_aEnd}) << true << 0x10u << aFF;
    QTest::newRow("no end-of-file record") << lines({a4}) << false << 0u << QByteArray();
    // The correct checksum is 0xE2: 04+00+10+00+01+02+03+04 = 0x1E, and its two's complement is
    // 0xE2; E1 is off by one.
    QTest::newRow("bad checksum") << lines({":0400100001020304E1", g_aEnd}) << false << 0u << QByteArray();
    QTest::newRow("non-hex pair") << lines({":04001000010G0304E2", g_aEnd}) << false << 0u << QByteArray();
    QTest::newRow("empty line") << lines({a4, "", g_aEnd}) << false << 0u << QByteArray();
    QTest::newRow("missing colon") << lines({a4.mid(1), g_aEnd}) << false << 0u << QByteArray();
    QTest::newRow("short line") << lines({a4.left(a4.size() - 2), g_aEnd}) << false << 0u << QByteArray();
    QTest::newRow("long line") << lines({a4 + "00", g_aEnd}) << false << 0u << QByteArray();
    QTest::newRow("odd digits") << lines({a4 + "0", g_aEnd}) << false << 0u << QByteArray();
    // :00000001 gives count, two address bytes and type, but no checksum byte: four bytes where a
    // record needs five.
    QTest::newRow("too short for a record") << lines({":00000001", g_aEnd}) << false << 0u << QByteArray();
    QTest::newRow("CR LF") << QByteArray(a4 + "\r\n" + g_aEnd + "\r\n") << true << 0x10u << aFF;
    QTest::newRow("lower case") << lines({a4.toLower(), g_aEnd}) << true << 0x10u << aFF;
    // The last line may lack a line end.
    QTest::newRow("no line end at all") << QByteArray(a4 + '\n' + g_aEnd) << true << 0x10u << aFF;
    // Records at 0x12 and 0x10 in that order still give 01 02 03 04 starting at 0x10.
    QTest::newRow("out of order, placed by address")
        << lines({record(0, 0x12, QByteArray::fromHex("0304")), record(0, 0x10, QByteArray::fromHex("0102")), g_aEnd})
        << true << 0x10u << aFF;
    // The bytes at 0x11 and 0x12 were never written and come out as FF.
    QTest::newRow("gap filled with FF")
        << lines({record(0, 0x10, QByteArray::fromHex("01")), record(0, 0x13, QByteArray::fromHex("04")), g_aEnd})
        << true << 0x10u << QByteArray::fromHex("01FFFF04");
    // 0x11 already holds 02, so a second byte there is refused even though no earlier value is
    // lost.
    QTest::newRow("overlap")
        << lines({record(0, 0x10, QByteArray::fromHex("0102")), record(0, 0x11, QByteArray::fromHex("AA")), g_aEnd})
        << false << 0u << QByteArray();
    QTest::newRow("same address twice, same data")
        << lines({a4, a4, g_aEnd}) << false << 0u << QByteArray();
    // Segment 0x1000 gives base 0x1000*16 = 0x10000, so offset 0x10 lands at 0x10010.
    QTest::newRow("type 02 sets the base")
        << lines({segment(0x1000), record(0, 0x0010, QByteArray::fromHex("AB")), g_aEnd}) << true << 0x10010u
        << QByteArray::fromHex("AB");
    // 0xFFFF under base 0 and offset 0 under base 0x10000 are adjacent; the filler is 0x10000 -
    // 0xFFFF - 1 = 0 bytes long, giving the image 01 02.
    QTest::newRow("type 02 base and low records")
        << lines({record(0, 0xFFFF, QByteArray::fromHex("01")), segment(0x1000), record(0, 0, QByteArray::fromHex("02")),
                  g_aEnd})
        << true << 0xFFFFu << QByteArray::fromHex("01") + QByteArray(0x10000 - 0xFFFF - 1, char(0xFF)) +
                                    QByteArray::fromHex("02");
    // A type 02 record must carry two data bytes and, in the next row, an address field of zero.
    QTest::newRow("type 02 of the wrong size")
        << lines({record(2, 0, QByteArray::fromHex("10")), a4, g_aEnd}) << false << 0u << QByteArray();
    QTest::newRow("type 02 with an address")
        << lines({record(2, 4, QByteArray::fromHex("1000")), a4, g_aEnd}) << false << 0u << QByteArray();
    // A single type 03 record is accepted and leaves uStart at the data's lowest address, 0x10.
    QTest::newRow("type 03 accepted")
        << lines({record(3, 0, QByteArray::fromHex("12345678")), a4, g_aEnd}) << true << 0x10u << aFF;
    QTest::newRow("type 03 of the wrong size")
        << lines({record(3, 0, QByteArray::fromHex("1234")), a4, g_aEnd}) << false << 0u << QByteArray();
    QTest::newRow("second type 03")
        << lines({record(3, 0, QByteArray::fromHex("12345678")), record(3, 0, QByteArray::fromHex("12345678")), a4,
                  g_aEnd})
        << false << 0u << QByteArray();
    QTest::newRow("type 04") << lines({record(4, 0, QByteArray::fromHex("0001")), a4, g_aEnd}) << false << 0u
                             << QByteArray();
    QTest::newRow("type 05") << lines({record(5, 0, QByteArray::fromHex("00000100")), a4, g_aEnd}) << false << 0u
                             << QByteArray();
    QTest::newRow("type 06") << lines({record(6, 0, QByteArray()), a4, g_aEnd}) << false << 0u << QByteArray();
    // An end record that carries data is refused, and the file then has no valid end.
    QTest::newRow("end with data") << lines({a4, record(1, 0, QByteArray::fromHex("00"))}) << false << 0u
                                   << QByteArray();
    QTest::newRow("lines after the end are not read")
        << lines({a4, g_aEnd, "garbage", record(0, 0, QByteArray::fromHex("99"))}) << true << 0x10u << aFF;
    // An empty record at 0x40 neither moves the start nor extends the image.
    QTest::newRow("empty data record") << lines({record(0, 0x40, QByteArray()), a4, g_aEnd}) << true << 0x10u << aFF;
    // With no data the result is accepted, with start 0 and an empty image.
    QTest::newRow("no data at all") << lines({g_aEnd}) << true << 0u << QByteArray();
    // 0xFFFE + 3 bytes reaches 0x10001, past the 0x10000 a segment offset can address.
    QTest::newRow("data past the segment's end")
        << lines({record(0, 0xFFFE, QByteArray::fromHex("010203")), g_aEnd}) << false << 0u << QByteArray();
}

void TestTelmCanFirmware::readTable()
{
    QFETCH(QByteArray, aText);
    QFETCH(bool, bOk);
    QFETCH(quint32, uStart);
    QFETCH(QByteArray, aImage);
    const IntelHex::Result result = IntelHex::read(aText);
    QCOMPARE(result.bOk, bOk);
    // strError is empty exactly when the read succeeds.
    QCOMPARE(result.strError.isEmpty(), bOk);
    if (bOk) {
        QCOMPARE(result.uStart, uStart);
        // Comparing as hex makes a mismatch print readably.
        QCOMPARE(result.aImage.toHex(), aImage.toHex());
    } else {
        QVERIFY(result.aImage.isEmpty());
    }
}

// Records at both ends of the 20-bit segment space give the largest image there can be.
void TestTelmCanFirmware::imageStaysInTheSegmentSpace()
{
    // Segment 0xFFFF gives base 0xFFFF0, and offset 0xFFFF puts BB at 0x10FFEF. The image spans 0
    // through that address, 0x10FFF0 bytes, which the test expects to equal g_uAddressEnd.
    const IntelHex::Result result = IntelHex::read(
        lines({record(0, 0, QByteArray::fromHex("AA")), segment(0xFFFF), record(0, 0xFFFF, QByteArray::fromHex("BB")),
               g_aEnd}));
    QVERIFY2(result.bOk, qPrintable(result.strError));
    QCOMPARE(result.aImage.size(), qsizetype(IntelHex::g_uAddressEnd));
    QCOMPARE(quint8(result.aImage.front()), quint8(0xAA));
    QCOMPARE(quint8(result.aImage.back()), quint8(0xBB));
    // Byte 1 lies in the gap, so it is filler.
    QCOMPARE(quint8(result.aImage[1]), quint8(0xFF));
}

// What a hostile file can be: one endless line, or more text than any firmware file needs.
void TestTelmCanFirmware::endlessLineAndHugeFileAreRefused()
{
    const IntelHex::Result endless = IntelHex::read(':' + QByteArray(8 * 1024 * 1024, '0'));
    QVERIFY(!endless.bOk);
    QCOMPARE(endless.iLine, 1);
    QByteArray aHuge = lines({record(0, 0, QByteArray(16, 'x')), g_aEnd});
    // The valid records plus g_iMaxFileSize newlines exceed the limit by the length of those
    // records, and the file must be refused for its size alone.
    aHuge += QByteArray(IntelHex::g_iMaxFileSize, '\n');
    const IntelHex::Result huge = IntelHex::read(aHuge);
    QVERIFY(!huge.bOk);
    QVERIFY(huge.strError.contains(QLatin1String("larger")));
}

void TestTelmCanFirmware::differentialAgainstPythonIntelHex()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A fixed seed makes the 400 files the same on every run, so a mismatch can be reproduced.
    QRandomGenerator random(20261213);
    QStringList lFiles;
    QStringList lOurs;
    for (int i = 0; i < 400; ++i) {
        const QByteArray aText = randomFile(random);
        const QString strFile = dir.filePath(QStringLiteral("f%1.hex").arg(i));
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(aText);
        lFiles.append(strFile);
        // The reader gets the same bytes the file was written with.
        lOurs.append(ourRead(aText));
    }
    QString strSkip;
    const QStringList lPeer = peerRead(lFiles, &strSkip);
    if (!strSkip.isEmpty())
        QSKIP(qPrintable(strSkip));
    // The peer prints one line per file, so the counts must agree before the lines are compared by
    // index.
    QCOMPARE(lPeer.size(), lOurs.size());
    int iAccepted = 0;
    for (int i = 0; i < lOurs.size(); ++i) {
        QVERIFY2(lOurs[i] == lPeer[i], qPrintable(QStringLiteral("%1: ours %2, peer %3")
                                                      .arg(lFiles[i], lOurs[i].left(80), lPeer[i].left(80))));
        iAccepted += lOurs[i].startsWith(QLatin1String("OK")) ? 1 : 0;
    }
    // Both outcomes are well represented, or the comparison proves little.
    QVERIFY2(iAccepted > 100 && iAccepted < 350, qPrintable(QString::number(iAccepted)));
}

// Where the peer accepts and the adapter's reader refuses, on purpose.
void TestTelmCanFirmware::intendedDivergences_data()
{
    // Each row must be accepted by the peer and refused by the adapter's reader.
    QTest::addColumn<QByteArray>("aText");
    const QByteArray a4 = record(0, 0x10, QByteArray::fromHex("01020304"));
    QTest::newRow("type 04") << lines({record(4, 0, QByteArray::fromHex("0001")), a4, g_aEnd});
    QTest::newRow("type 05") << lines({record(5, 0, QByteArray::fromHex("00000100")), a4, g_aEnd});
    QTest::newRow("empty line") << lines({a4, "", g_aEnd});
    QTest::newRow("missing end") << lines({a4});
    QTest::newRow("past the segment's end") << lines({record(0, 0xFFFE, QByteArray::fromHex("010203")), g_aEnd});
}

void TestTelmCanFirmware::intendedDivergences()
{
    QFETCH(QByteArray, aText);
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("d.hex"));
    QFile file(strFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(aText);
    file.close();
    QString strSkip;
    const QStringList lPeer = peerRead({strFile}, &strSkip);
    if (!strSkip.isEmpty())
        QSKIP(qPrintable(strSkip));
    QCOMPARE(lPeer.size(), 1);
    // The peer's acceptance is checked first, so a row proves a real difference rather than two
    // refusals.
    QVERIFY2(lPeer[0].startsWith(QLatin1String("OK")), qPrintable(lPeer[0]));
    QCOMPARE(ourRead(aText), QStringLiteral("ERR"));
}

void TestTelmCanFirmware::identification_data()
{
    QTest::addColumn<QByteArray>("aImage");
    // From the rows: layout 1 is a family descriptor followed by a product descriptor, 2 the
    // reverse, and 0 means no pair was found.
    QTest::addColumn<int>("iLayout");
    QTest::addColumn<QByteArray>("aBetween");
    QTest::addColumn<QString>("strVersion"); // empty: none

    const QByteArray aF = FirmwareImage::familyDescriptor();
    const QByteArray aP = FirmwareImage::productDescriptor();
    const QByteArray aS = FirmwareImage::serialPlaceholder();
    // 13 characters, "01.02.0003.04", each field read as hex: FF.A0.BEEF.0C gives
    // 255.160.48879.12.
    const QByteArray aV = descriptor(QStringLiteral("01.02.0003.04"));
    const QByteArray aHead = QByteArray::fromHex("A1B2C3");
    const QByteArray aTail = QByteArray::fromHex("D4E5");

    QTest::newRow("layout 1, placeholder") << aHead + aF + aS + aP + aTail << 1 << aS << "0.0.0.0";
    QTest::newRow("layout 2, version") << aHead + aP + aV + aF + aTail << 2 << aV << "1.2.3.4";
    QTest::newRow("hex letters") << aF + descriptor(QStringLiteral("FF.A0.BEEF.0C")) + aP << 1
                                 << descriptor(QStringLiteral("FF.A0.BEEF.0C")) << "255.160.48879.12";
    // Thirteen zero code units are accepted and read as 0 in every field.
    QTest::newRow("zero characters count as 0") << aF + descriptor(QString(13, QChar(0))) + aP << 1
                                                << descriptor(QString(13, QChar(0))) << "0.0.0.0";
    QTest::newRow("lower-case letter: no version") << aF + descriptor(QStringLiteral("0a.02.0003.04")) + aP << 1
                                                   << descriptor(QStringLiteral("0a.02.0003.04")) << "";
    QTest::newRow("not a hex character: no version") << aF + descriptor(QStringLiteral("01.0G.0003.04")) + aP << 1
                                                     << descriptor(QStringLiteral("01.0G.0003.04")) << "";
    // QChar 0x0134 has low byte 0x34, the digit '4', so only its nonzero high byte makes it
    // unreadable.
    QTest::newRow("high byte set: no version") << aF + descriptor(QStringLiteral("01.02.0003.0") + QChar(0x0134)) + aP
                                               << 1 << descriptor(QStringLiteral("01.02.0003.0") + QChar(0x0134)) << "";
    QTest::newRow("too short: no version") << aF + descriptor(QStringLiteral("0102")) + aP << 1
                                           << descriptor(QStringLiteral("0102")) << "";
    QTest::newRow("repeated pairs: the first") << aF + aV + aP + aF + aS + aP << 1 << aV << "1.2.3.4";
    // With two family descriptors before the product, the span starts at the one nearest the
    // product.
    QTest::newRow("repeated family: the nearest") << aF + aS + aF + aV + aP << 1 << aV << "1.2.3.4";
    // An earlier product-then-family pair loses to a family-then-product pair that appears later.
    QTest::newRow("family first wins over an earlier product pair") << aP + aS + aF + aV + aP << 1 << aV << "1.2.3.4";
    QTest::newRow("only one descriptor") << aHead + aF + aS << 0 << QByteArray() << "";
    QTest::newRow("nothing") << aHead << 0 << QByteArray() << "";
    // A pair with nothing between is still layout 1, but there is no version to read.
    QTest::newRow("adjacent pair") << aF + aP << 1 << QByteArray() << "";

    // Shifted by half a byte: the hex text holds both descriptors, the bytes do not.
    const QByteArray aShifted = QByteArray::fromHex("A" + aF.toHex() + aS.toHex() + aP.toHex() + "B");
    // Confirms that the hex text really holds the family descriptor, so only byte alignment keeps
    // identify from finding it.
    QVERIFY(aShifted.toHex().toUpper().contains(aF.toHex().toUpper()));
    QTest::newRow("misaligned descriptors are not found") << aShifted << 0 << QByteArray() << "";
}

void TestTelmCanFirmware::identification()
{
    QFETCH(QByteArray, aImage);
    QFETCH(int, iLayout);
    QFETCH(QByteArray, aBetween);
    QFETCH(QString, strVersion);
    const FirmwareImage::Identification found = FirmwareImage::identify(aImage);
    QCOMPARE(found.iLayout, iLayout);
    // iBetween and iBetweenLength are checked only when a pair was found.
    if (iLayout != 0)
        QCOMPARE(aImage.mid(found.iBetween, found.iBetweenLength).toHex(), aBetween.toHex());
    QString strWhy;
    const std::optional<FirmwareImage::Version> version = FirmwareImage::readVersion(aImage, found, &strWhy);
    QCOMPARE(version ? version->text() : QString(), strVersion);
    // strWhy is filled exactly when no version is returned.
    QCOMPARE(strWhy.isEmpty(), !strVersion.isEmpty());
}

void TestTelmCanFirmware::serial_data()
{
    QTest::addColumn<QByteArray>("aOld");
    QTest::addColumn<QString>("strSerial");
    QTest::addColumn<QByteArray>("aNew"); // empty: refused

    const QByteArray aS = FirmwareImage::serialPlaceholder();
    // The placeholder is 30 bytes, the size of a 13-character descriptor (2*13+4). "abc" takes 10
    // bytes, so 20 zero bytes keep the span the same size.
    QTest::newRow("abc") << aS << "abc" << QByteArray::fromHex("0A03610062006300" "0000") + QByteArray(20, '\0');
    QTest::newRow("13 characters fit") << aS << "ABCDEFGHIJKLM" << descriptor(QStringLiteral("ABCDEFGHIJKLM"));
    // 14 characters need 2*14+4 = 32 bytes, more than the 30 available.
    QTest::newRow("14 are refused") << aS << "ABCDEFGHIJKLMN" << QByteArray();
    // é is 0x00E9 and € is 0x20AC, each one code unit, so the length is 2*2+4 = 8 and 22 zero
    // bytes pad to 30.
    QTest::newRow("UTF-16 code units") << aS << QStringView(u"é€").toString()
                                       << QByteArray::fromHex("0803E900AC200000") + QByteArray(22, '\0');
    const QByteArray aLarge = descriptor(QString(126, QLatin1Char('x')));
    // The old descriptor spans 256 bytes; 125 characters take 254, and two zero bytes fill the
    // rest.
    QTest::newRow("125 fit the length byte")
        << aLarge << QString(125, QLatin1Char('y')) << descriptor(QString(125, QLatin1Char('y'))) + QByteArray(2, '\0');
    // 126 characters would fit the 256-byte span, but their length of 256 does not fit the length
    // byte, so the serial is refused.
    QTest::newRow("126 overflow it") << aLarge << QString(126, QLatin1Char('y')) << QByteArray();
}

void TestTelmCanFirmware::serial()
{
    QFETCH(QByteArray, aOld);
    QFETCH(QString, strSerial);
    QFETCH(QByteArray, aNew);
    const QByteArray aF = FirmwareImage::familyDescriptor();
    const QByteArray aP = FirmwareImage::productDescriptor();
    const QByteArray aHead = QByteArray::fromHex("0102");
    // The 0x77 tail shows that nothing past the product descriptor is touched.
    const QByteArray aTail(40, char(0x77));
    QByteArray aImage = aHead + aF + aOld + aP + aTail;
    const QByteArray aBefore = aImage;
    const FirmwareImage::Identification found = FirmwareImage::identify(aImage);
    QCOMPARE(found.iLayout, 1);
    QString strWhy;
    const bool bOk = FirmwareImage::replaceSerial(aImage, found, strSerial, &strWhy);
    QCOMPARE(bOk, !aNew.isEmpty());
    // The image never changes size, and a refusal leaves it byte for byte as before.
    QCOMPARE(aImage.size(), aBefore.size());
    if (!bOk) {
        QVERIFY(!strWhy.isEmpty());
        QCOMPARE(aImage, aBefore);
        return;
    }
    QCOMPARE(aImage.toHex(), (aHead + aF + aNew + aP + aTail).toHex());
}

// A typed serial with nowhere to go is refused instead of being dropped without a word.
void TestTelmCanFirmware::serialNeedsADescriptorPair()
{
    // 0x11 bytes contain neither descriptor, so identify reports layout 0.
    QByteArray aImage(100, char(0x11));
    const FirmwareImage::Identification found = FirmwareImage::identify(aImage);
    QCOMPARE(found.iLayout, 0);
    QString strWhy;
    QVERIFY(!FirmwareImage::replaceSerial(aImage, found, QStringLiteral("abc"), &strWhy));
    QVERIFY(strWhy.contains(QLatin1String("no serial-number descriptor")));
    QCOMPARE(aImage, QByteArray(100, char(0x11)));
}

void TestTelmCanFirmware::chunks300Bytes()
{
    QByteArray aImage(300, '\0');
    for (int i = 0; i < aImage.size(); ++i)
        aImage[i] = char(i * 7 + 1);
    // 300 bytes in 32-byte chunks: 9 full chunks plus 12 bytes, so 10 chunks.
    QCOMPARE(FirmwareImage::chunkCount(aImage.size()), 10);
    QStringList lTelegrams;
    for (int iIndex = 0; iIndex < 10; ++iIndex)
        lTelegrams.append(FirmwareImage::chunkTelegram(aImage, iIndex / 8, iIndex % 8));
    for (int iIndex = 0; iIndex < 8; ++iIndex) {
        // The expected head is 000104, 00, then a flag that is 01 on chunk 7, then a four-digit
        // page, a four-digit chunk number and the hex length 20. Decimal padding matches hex here
        // because every chunk number is below 8.
        const QString strHead = QStringLiteral("00010400") + (iIndex == 7 ? QStringLiteral("01") : QStringLiteral("00")) +
                                QStringLiteral("0000") + QStringLiteral("%1").arg(iIndex, 4, 10, QLatin1Char('0')) +
                                QStringLiteral("20");
        QCOMPARE(lTelegrams[iIndex], strHead + QString::fromLatin1(aImage.mid(32 * iIndex, 32).toHex().toUpper()));
    }
    QCOMPARE(lTelegrams[8], QStringLiteral("0001040000" "0001" "0000" "20") +
                                QString::fromLatin1(aImage.mid(256, 32).toHex().toUpper()));
    // The final chunk holds 300 - 288 = 12 bytes, written as lowercase 0c, and carries flag 01.
    QCOMPARE(lTelegrams[9], QStringLiteral("0001040001" "0001" "0001" "0c") +
                                QString::fromLatin1(aImage.mid(288, 12).toHex().toUpper()));
    // Page 1, chunk 2 would start at 256 + 64 = 320, past the 300 bytes, so no telegram is made;
    // chunk 8 lies outside any page.
    QVERIFY(FirmwareImage::chunkTelegram(aImage, 1, 2).isEmpty());
    QVERIFY(FirmwareImage::chunkTelegram(aImage, 0, 8).isEmpty());
    // The expected echo holds 0C where the telegram holds 00, the same value as the chunk's
    // 12-byte length, and its hex is all upper case.
    QCOMPARE(FirmwareImage::chunkEcho(lTelegrams[9]), QStringLiteral("0001040C01" "0001" "0001" "0C") +
                                                          QString::fromLatin1(aImage.mid(288, 12).toHex().toUpper()));
    QCOMPARE(FirmwareImage::endTelegram(), QStringLiteral("0001040002"));
}

void TestTelmCanFirmware::chunks64BytesAndPageTen()
{
    const QByteArray a64(64, char(0xAB));
    QCOMPARE(FirmwareImage::chunkCount(64), 2);
    QCOMPARE(FirmwareImage::chunkTelegram(a64, 0, 0), QStringLiteral("00010400000000000020") + QString(32, QLatin1Char('X')).replace(QLatin1Char('X'), QLatin1String("AB")));
    // The last of two chunks in a 64-byte image is expected to carry 00 in the flag position.
    QCOMPARE(FirmwareImage::chunkTelegram(a64, 0, 1).left(20), QStringLiteral("00010400000000000120"));
    QVERIFY(FirmwareImage::chunkTelegram(a64, 0, 2).isEmpty());

    // 11 pages of 256 bytes make page 10 exist. Its page number is written as 000a, showing the
    // page field is lowercase hex.
    const QByteArray aLarge(11 * 256, char(0xFE));
    const QString strPage10 = FirmwareImage::chunkTelegram(aLarge, 10, 3);
    QCOMPARE(strPage10.left(20), QStringLiteral("0001040000000a000320"));
    QCOMPARE(strPage10.mid(20), QString(32, QLatin1Char('X')).replace(QLatin1Char('X'), QLatin1String("FE")));
}

void TestTelmCanFirmware::installedSerialNumber()
{
    TelmCanFixture fixture;
    fixture.init();
    ConfigItemTelmCan* pObject = fixture.create({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV2")}});
    // 20 digits: five characters; a shorter rest is not read; a pair that is not hex counts as 0.
    pObject->processMessage(TelmCanFixture::received(QStringLiteral("0001060C") + QStringLiteral("54004300") +
                                                     QStringLiteral("2D0034003200") + QStringLiteral("ABC")));
    QCOMPARE(pObject->getInstalledSerialNumber(), QStringLiteral("TC-42"));
    // 60 digits would give 15 units of 0x3333, but only 13 characters are kept.
    pObject->processMessage(TelmCanFixture::received(QStringLiteral("0001060C") + QString(60, QLatin1Char('3'))));
    QCOMPARE(pObject->getInstalledSerialNumber(), QString(13, QChar(0x3333)));
    // Writes the stored hex directly: "zz00" has a non-hex pair, which counts as 0 and gives QChar
    // 0, and 4100 gives 'A'.
    pObject->m_strInstalledSerialNumber = QStringLiteral("zz00" "4100");
    QCOMPARE(pObject->getInstalledSerialNumber(), QString(QChar(0)) + QLatin1Char('A'));
    fixture.cleanup();
}

QTEST_MAIN(TestTelmCanFirmware)
#include "tst_telmcanfirmware.moc"
