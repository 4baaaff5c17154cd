// MOST function catalogues and VoCom catalogues: hand-written catalogues for the edge cases, generated ones
// (catalogues.h) for the same content in both forms, and TelmCom frames decoded through both.
#include "translation/translator.h"
#include "translation/translatorimportmostxml.h"
#include "translation/translatorimportvocomxml.h"
#include "translation/translatormessage.h"
#include "translation/translatorprotocol.h"
#include "translation/translatorsignalmost.h"
#include "translation/translatorsignalmostnumber.h"

#include "catalogues.h"
#include "heappeak.h"
#include "translatortestsupport.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

// Checks the MOST and VoCom catalogue imports of Translator. Small XML catalogues are written to
// temporary files and loaded, and the resulting message tables are rendered as sorted text lines
// and compared with expected lines. TelmCom frames built by telmComFrame are decoded, and their
// texts and consumed byte counts are compared. Rendering goes through key, messageText and
// signalText, so each line reads as an eight-digit hex id, the dotted message name and its
// signals. Warnings are captured by installing recordWarnings only around an open call, and
// Q_DECLARE_METATYPE lets CatalogueOptions serve as a data column in workingMemory_data.
Q_DECLARE_METATYPE(CatalogueOptions)

namespace {

// Warning texts collected by recordWarnings; init clears them, so each test function and each data
// row sees only its own.
QStringList g_lWarnings;

// Message handler that keeps warning texts and drops every other message type, so while it is
// installed nothing else reaches the default output.
void recordWarnings(QtMsgType eType, const QMessageLogContext&, const QString& strMessage)
{
    if (eType == QtWarningMsg)
        g_lWarnings.append(strMessage);
}

// Renders a signal as its class name without the TranslatorSignalMost prefix, then its name, then
// its op type mask as four zero-padded hex digits, and adds " sizeN" for number signals. For
// example, a TranslatorSignalMostNumber named Level with mask 0x1000 and size 2 gives "Number
// Level 1000 size2". pSignal must be a TranslatorSignalMost, because the cast result is
// dereferenced.
QString signalText(TranslatorSignal* pSignal)
{
    QString strClass = QString::fromLatin1(pSignal->metaObject()->className()).remove(QLatin1String("TranslatorSignalMost"));
    auto* pMost = qobject_cast<TranslatorSignalMost*>(pSignal);
    QString strText = QStringLiteral("%1 %2 %3").arg(strClass, pSignal->name()).arg(pMost->opTypeMask(), 4, 16, QLatin1Char('0'));
    if (auto* pNumber = qobject_cast<TranslatorSignalMostNumber*>(pSignal))
        strText += QStringLiteral(" size%1").arg(pNumber->size());
    return strText;
}

// Joins the signal texts with ", " after "key name: ". A message without signals still ends in ":
// ", as in "01000201 B.P.Get: ".
QString messageText(const QString& strKey, TranslatorMessage* pMessage)
{
    QStringList lSignals;
    for (TranslatorSignal* pSignal : pMessage->signalList())
        lSignals.append(signalText(pSignal));
    return QStringLiteral("%1 %2: %3").arg(strKey, pMessage->name(), lSignals.join(QLatin1String(", ")));
}

// Parses the message id as hex and prints it back as eight lower-case zero-padded digits, so
// "1204010C" and "1204010c" give the same key. An id that does not parse gives "00000000".
QString key(TranslatorMessage* pMessage)
{
    return QStringLiteral("%1").arg(pMessage->messageId().toUInt(nullptr, 16), 8, 16, QLatin1Char('0'));
}

// The id table of a MOST import, sorted by id.
QStringList mostMessages(const Translator& translator)
{
    QStringList lMessages;
    for (TranslatorMessage* pMessage : translator.messages()) {
        // A message is kept only if the id lookup returns that very message, so one shadowed by
        // another message with the same id is left out. Sorting makes the list independent of
        // import order.
        if (translator.messageForId(pMessage->messageId().toUInt(nullptr, 16)) == pMessage)
            lMessages.append(messageText(key(pMessage), pMessage));
    }
    lMessages.sort();
    return lMessages;
}

// Finds the protocol named VoCom, or returns null when there is none, as after a MOST import.
TranslatorProtocol* vocomProtocol(Translator& translator)
{
    for (TranslatorProtocol* pProtocol : translator.protocols()) {
        if (pProtocol->name() == QLatin1String("VoCom"))
            return pProtocol;
    }
    return nullptr;
}

// The VoCom protocol's table, sorted by id text.
QStringList vocomMessages(Translator& translator)
{
    QStringList lMessages;
    TranslatorProtocol* pProtocol = vocomProtocol(translator);
    // Without a VoCom protocol the table is empty, so a MOST translator gives an empty list here.
    if (!pProtocol)
        return lMessages;
    for (TranslatorMessage* pMessage : translator.messages()) {
        // As in mostMessages, a message counts only if the protocol table returns it for its own
        // eight-digit key text.
        if (pProtocol->tableMessage(key(pMessage)) == pMessage)
            lMessages.append(messageText(key(pMessage), pMessage));
    }
    lMessages.sort();
    return lMessages;
}

// A TelmCom frame of message type 3: FBlock, instance, function, operation type and parameters.
QByteArray telmComFrame(uchar uFBlock, ushort uFunction, uchar uOpType, const QByteArray& aParameters)
{
    // Seven fixed bytes, then the FBlock byte, two instance bytes, two function bytes and the op
    // type byte make up the 13 header bytes that resultCountsTheFrame counts. The parameters are
    // appended unchanged.
    QByteArray aFrame = bytes("0000 03 0101 0202");
    aFrame.append(char(uFBlock));
    aFrame.append(bytes("0001"));
    // Function ids are written high byte first, so 0x401 gives the bytes 04 01.
    aFrame.append(char(uFunction >> 8));
    aFrame.append(char(uFunction & 0xFF));
    aFrame.append(char(uOpType));
    return aFrame + aParameters;
}

// Runs one translation starting at read position 0 and returns the text, passing the translator's
// result through piResult when it is given. Callers expect an empty text for frames that do not
// decode.
QString decode(Translator& translator, Translator::mode_e eMode, const QByteArray& aFrame, int* piResult = nullptr)
{
    QString strTo;
    int iReadPos = 0;
    const int iResult = translator.translate(aFrame, strTo, eMode, iReadPos);
    if (piResult)
        *piResult = iResult;
    return strTo;
}

// A small MOST catalogue from its FBlock elements.
QByteArray most(const char* pszFBlocks)
{
    return QByteArray("<FunctionCatalog>") + pszFBlocks + "</FunctionCatalog>";
}

// One MOST parameter. pszType is inserted as raw XML such as "<TBool/>", and pszOpTypes as the op
// type elements inside G, for example "<Set/><Get/>".
QByteArray mostParameter(const char* pszName, const char* pszType, const char* pszOpTypes)
{
    return QByteArray("<Param><ParamName>") + pszName + "</ParamName><ParamType>" + pszType
        + "</ParamType><ParamOPType><G>" + pszOpTypes + "</G></ParamOPType></Param>";
}

QByteArray mostFunction(const char* pszId, const char* pszName, const char* pszKind, const QByteArray& aParameters)
{
    // A null pszId leaves FunctionID out; the rows use this to test the 0xFFFF default and the
    // carrying over of the previous id. pszKind names both the opening and the closing class tag,
    // such as Property or Method.
    QByteArray aId = pszId ? QByteArray("<FunctionID>") + pszId + "</FunctionID>" : QByteArray();
    return "<Function>" + aId + "<FunctionName>" + pszName + "</FunctionName><FunctionClass><" + pszKind
        + "><List>" + aParameters + "</List></" + pszKind + "></FunctionClass></Function>";
}

} // namespace

// QTest runs the private slots in declaration order, and data slots feed the slot of the same name
// without _data. m_dir holds every catalogue file that file() writes during the run.
class TestTranslatorCatalogues : public QObject
{
    Q_OBJECT

private:
    // Created once for the whole run; QTemporaryDir removes the directory and its files when the
    // object is destroyed.
    QTemporaryDir m_dir;

    // Writes aText to a new file and returns its path. The static counter gives every call a fresh
    // name, such as catalogue7.xml, so rows never overwrite each other's files. A failed or short
    // write aborts the run through qFatal, since no test can go on without its file.
    QString file(const QByteArray& aText)
    {
        static int s_iCount = 0;
        const QString strPath = m_dir.filePath(QStringLiteral("catalogue%1.xml").arg(++s_iCount));
        QFile file(strPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(aText) != aText.size())
            qFatal("cannot write %s", qPrintable(strPath));
        return strPath;
    }

    // Two FBlocks used in both catalogue forms: AudioAmp 0x12 with Volume 0x401 and Play 0x200,
    // and Tuner 0x31 with Station 0x10. Each function lists its parameters as name and type, then
    // its messages with the names of the parameters they carry, in order. The frames in several
    // tests rely on these ids and orders.
    static QList<CatalogueFBlock> sample()
    {
        CatalogueFunction volume{0x401, QStringLiteral("Volume"), false,
                                 {{QStringLiteral("Level"), QStringLiteral("TUWord")},
                                  {QStringLiteral("Mute"), QStringLiteral("TBool")},
                                  {QStringLiteral("Label"), QStringLiteral("TString")}},
                                 {{QStringLiteral("Set"), {QStringLiteral("Level")}},
                                  {QStringLiteral("Status"),
                                   {QStringLiteral("Level"), QStringLiteral("Mute"), QStringLiteral("Label")}}}};
        // Unlike Volume, Play has its flag set, and its messages are StartResult, Result and
        // Error. In sameTextsBothForms, op type 12 decodes as Result and 15 as Error.
        CatalogueFunction play{0x200, QStringLiteral("Play"), true,
                               {{QStringLiteral("Track"), QStringLiteral("TULong")},
                                {QStringLiteral("Info"), QStringLiteral("TCStream")},
                                {QStringLiteral("Blob"), QStringLiteral("TStream")}},
                               {{QStringLiteral("StartResult"), {QStringLiteral("Track")}},
                                {QStringLiteral("Result"), {QStringLiteral("Track"), QStringLiteral("Info"), QStringLiteral("Blob")}},
                                {QStringLiteral("Error"), {QStringLiteral("Blob")}}}};
        // Station's Status carries Band before Name, the reverse of their declaration order; Tuner
        // appears in decoded texts in that order.
        return {{0x12, QStringLiteral("AudioAmp"), {volume, play}},
                {0x31, QStringLiteral("Tuner"), {{0x10, QStringLiteral("Station"), false,
                                                  {{QStringLiteral("Name"), QStringLiteral("TShortStream")},
                                                   {QStringLiteral("Band"), QStringLiteral("TEnum")}},
                                                  {{QStringLiteral("Status"), {QStringLiteral("Band"), QStringLiteral("Name")}}}}}}};
    }

private Q_SLOTS:
    // Only debug output of the default category is turned off. Warnings still pass, which the
    // tests that count warnings depend on.
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        g_lWarnings.clear();
    }

    // Each row is a MOST catalogue and the full sorted table, rendered by mostMessages, that it
    // should give.
    void mostCatalogue_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("expected");
        // Without FBlockID and FunctionID, the key takes 0xFF and 0xFFFF, so Status of this
        // function reads "ffffff0c".
        QTest::newRow("defaults 0xFF and 0xFFFF")
            << most("<FBlock><FBlockName>B</FBlockName>" + mostFunction(nullptr, "F", "Property",
                                                                      mostParameter("p", "<TBool/>", "<Status/>"))
                    + "</FBlock>")
            << QStringList{"ffffff0c B.F.Status: Bool p 1000"};
        // Only the low byte of FBlockID 1A3 and the low 16 bits of FunctionID 12345 are kept: a3,
        // then 2345, then 01 for Get.
        QTest::newRow("low bits of 1A3 and 12345")
            << most("<FBlock><FBlockID>1A3</FBlockID><FBlockName>B</FBlockName>"
                    + mostFunction("12345", "F", "Property", mostParameter("p", "<TEnum/>", "<Get/>")) + "</FBlock>")
            << QStringList{"a3234501 B.F.Get: Enum p 0002"};
        // One parameter with three op types gives one message per op type, with keys ending in 00,
        // 01 and 0c. The TNumber basis type sets the size, which is 2 for TUWord.
        QTest::newRow("set, get, status masks")
            << most("<FBlock><FBlockID>12</FBlockID><FBlockName>AudioAmp</FBlockName>"
                    + mostFunction("401", "Volume", "Property",
                                   mostParameter("Level", "<TNumber><BasisDataType><TUWord/></BasisDataType></TNumber>",
                                                 "<Set/><Get/><Status/>"))
                    + "</FBlock>")
            << QStringList{"12040100 AudioAmp.Volume.Set: Number Level 0001 size2",
                           "12040101 AudioAmp.Volume.Get: Number Level 0003 size2",
                           "1204010c AudioAmp.Volume.Status: Number Level 1003 size2"};
        // Method op type elements carry an Op prefix. The expected table holds no message for
        // OpSet, only the three that are listed.
        QTest::newRow("method names")
            << most("<FBlock><FBlockID>1</FBlockID><FBlockName>B</FBlockName>"
                    + mostFunction("2", "M", "Method",
                                   mostParameter("p", "<TBool/>",
                                                 "<OpStartResultAck/><OpResultAck/><OpSet/><OpStartResult/>"))
                    + "</FBlock>")
            << QStringList{"01000202 B.M.StartResult: Bool p 2044", "01000206 B.M.StartResultAck: Bool p 0040",
                           "0100020d B.M.ResultAck: Bool p 2040"};
        QTest::newRow("property SetGet")
            << most("<FBlock><FBlockID>1</FBlockID><FBlockName>B</FBlockName>"
                    + mostFunction("2", "P", "Property", mostParameter("p", "<TBool/>", "<OpSetGet/>")) + "</FBlock>")
            << QStringList{"01000202 B.P.SetGet: Bool p 0004"};
        // Of TVoid, TRecord, TArray and an unknown type, only TVoid gives a signal, a one-byte
        // Number.
        QTest::newRow("void, record, array, unknown")
            << most("<FBlock><FBlockID>1</FBlockID><FBlockName>B</FBlockName>"
                    + mostFunction("2", "P", "Property",
                                   mostParameter("v", "<TVoid/>", "<Status/>") + mostParameter("r", "<TRecord/>", "<Status/>")
                                       + mostParameter("a", "<TArray/>", "<Status/>")
                                       + mostParameter("u", "<TWhatever/>", "<Status/>"))
                    + "</FBlock>")
            << QStringList{"0100020c B.P.Status: Number v 1000 size1"};
        // A parameter without a ParamName still creates the Get message, but no signal.
        QTest::newRow("parameter without name makes the message only")
            << most("<FBlock><FBlockID>1</FBlockID><FBlockName>B</FBlockName>"
                    + mostFunction("2", "P", "Property", "<Param><ParamType><TBool/></ParamType><ParamOPType><G><Get/>"
                                                         "</G></ParamOPType></Param>")
                    + "</FBlock>")
            << QStringList{"01000201 B.P.Get: "};
        // A missing FunctionID repeats the previous function's id, and a missing FBlockID repeats
        // the previous FBlock's. G therefore gets 7 and FBlock B gets 5, giving A.G.Set 05000700
        // beside A.F.Get 05000701, and B.H.Status 0500070c.
        QTest::newRow("ids carried over")
            << most("<FBlock><FBlockID>5</FBlockID><FBlockName>A</FBlockName>"
                    + mostFunction("7", "F", "Property", mostParameter("p", "<TBool/>", "<Get/>"))
                    + mostFunction(nullptr, "G", "Property", mostParameter("q", "<TBool/>", "<Set/>")) + "</FBlock>"
                    + "<FBlock><FBlockName>B</FBlockName>"
                    + mostFunction(nullptr, "H", "Property", mostParameter("r", "<TBool/>", "<Status/>")) + "</FBlock>")
            << QStringList{"05000700 A.G.Set: Bool q 0001", "05000701 A.F.Get: Bool p 0002",
                           "0500070c B.H.Status: Bool r 1000"};
        // Comments placed first in FBlock, Function, Property, ParamType, TNumber and
        // BasisDataType must not hide the element after them. TSLong gives size 4.
        QTest::newRow("comments as first children")
            << most("<FBlock><!-- x --><FBlockID>1</FBlockID><FBlockName>B</FBlockName><Function><!-- y -->"
                    "<FunctionID>2</FunctionID><FunctionName>P</FunctionName><FunctionClass><Property><!-- z -->"
                    "<List><Param><ParamName>p</ParamName><ParamType><!-- t --><TNumber><!-- b --><BasisDataType>"
                    "<!-- c --><TSLong/></BasisDataType></TNumber></ParamType><ParamOPType><G><Status/></G>"
                    "</ParamOPType></Param></List></Property></FunctionClass></Function></FBlock>")
            << QStringList{"0100020c B.P.Status: Number p 1000 size4"};
        // Text on both sides of a comment is joined, so FBlockID 1<!-- x -->2 reads as 12.
        QTest::newRow("text split by a comment") << most("<FBlock><FBlockID>1<!-- x -->2</FBlockID><FBlockName>B</FBlockName>"
                                                         + mostFunction("2", "P", "Property", mostParameter("p", "<TBool/>", "<Get/>"))
                                                         + "</FBlock>")
                                                 << QStringList{"12000201 B.P.Get: Bool p 0002"};
        // Names longer than the slices the text is read in, with a character cut at either byte.
        const QString strLong(40000, QChar(0xC4));
        const QByteArray aFunction = mostFunction("2", "P", "Property", mostParameter("p", "<TBool/>", "<Get/>"));
        // Each U+00C4 takes two bytes in UTF-8, so the name is 80000 bytes long. The one- or
        // two-character FBlockID before it shifts where the slice edges fall inside those
        // characters.
        for (const char* pszId : {"1", "01"})
            QTest::addRow("a name longer than a slice, FBlockID %s", pszId)
                << most("<FBlock><FBlockID>" + QByteArray(pszId) + "</FBlockID><FBlockName>" + strLong.toUtf8()
                        + "</FBlockName>" + aFunction + "</FBlock>")
                << QStringList{QStringLiteral("01000201 %1.P.Get: Bool p 0002").arg(strLong)};
        // Declared as ISO-8859-1, each of the 70000 bytes 0xC4 decodes to one U+00C4, so the name
        // has 70000 characters.
        QTest::newRow("a name longer than a slice, Latin-1")
            << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                   + most("<FBlock><FBlockID>1</FBlockID><FBlockName>" + QByteArray(70000, '\xC4') + "</FBlockName>"
                          + aFunction + "</FBlock>")
            << QStringList{QStringLiteral("01000201 %1.P.Get: Bool p 0002").arg(QString(70000, QChar(0xC4)))};
    }

    // Loading must set MODE_MOST, give exactly the expected table and create no protocol, since
    // only VoCom imports add one.
    void mostCatalogue()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, expected);
        Translator translator;
        QVERIFY(translator.openMostXmlFile(file(xml)));
        QCOMPARE(translator.mode(), Translator::MODE_MOST);
        QCOMPARE(mostMessages(translator), expected);
        QVERIFY(translator.protocols().isEmpty());
    }

    // VoCom rows: expected lists lines that must be in the table, warnings lists texts each of
    // which must appear in some captured warning, and mandatory is how many lines the table holds
    // beyond expected.
    void vocomCatalogue_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("warnings"); // each a part of one warning line
        QTest::addColumn<int>("mandatory");         // messages of the mandatory FBlock functions
        // Ids are decimal here: FBlock 18 and function 1025 give the same key, 1204010c, as the
        // MOST row with 12 and 401. This FBlock also brings 16 mandatory messages.
        QTest::newRow("1204010c")
            << QByteArray("<FunctionCatalog><FBlock Id=\"18\" Name=\"AudioAmp\"><Function Id=\"1025\" Name=\"Volume\">"
                          "<Parameters><Parameter Name=\"Level\"><DataType><TUWord/></DataType></Parameter></Parameters>"
                          "<Property><Status><ParameterReference Name=\"Level\"/></Status></Property></Function>"
                          "</FBlock></FunctionCatalog>")
            << QStringList{"1204010c AudioAmp.Volume.Status: Number Level 1000 size2"} << QStringList() << 16;
        // "0x12" and "0x10" are not decimal and read as 0, so F.Get's key is 00000001 and no
        // mandatory messages appear.
        QTest::newRow("ids are decimal")
            << QByteArray("<FunctionCatalog><FBlock Id=\"0x12\" Name=\"B\"><Function Id=\"0x10\" Name=\"F\"><Property>"
                          "<Get/></Property></Function></FBlock></FunctionCatalog>")
            << QStringList{"00000001 B.F.Get: "} << QStringList() << 0;
        // An FBlock with id 7 and no functions yields an empty table.
        QTest::newRow("FBlock 7 has no mandatory functions")
            << QByteArray("<FunctionCatalog><FBlock Id=\"7\" Name=\"B\"/></FunctionCatalog>") << QStringList()
            << QStringList() << 0;
        // PropertyList acts as Property and GetMethods as Method. In Both, only Start gives a
        // message, with key ending 00.
        QTest::newRow("class element names")
            << QByteArray("<FunctionCatalog><FBlock Id=\"1\" Name=\"B\">"
                          "<Function Id=\"2\" Name=\"P\"><PropertyList><Result/><Status/></PropertyList></Function>"
                          "<Function Id=\"3\" Name=\"M\"><GetMethods><Result/></GetMethods></Function>"
                          "<Function Id=\"4\" Name=\"Both\"><PropertyList/><GetMethods><Start/></GetMethods></Function>"
                          "</FBlock></FunctionCatalog>")
            << QStringList{"0100020c B.P.Status: ", "0100030c B.M.Result: ", "01000400 B.Both.Start: "} << QStringList() << 0;
        // Notes is not a class element, so F yields nothing while G still loads.
        QTest::newRow("no kind before the first class element")
            << QByteArray("<FunctionCatalog><FBlock Id=\"1\" Name=\"B\"><Function Id=\"2\" Name=\"F\">"
                          "<Notes><Result/></Notes></Function><Function Id=\"3\" Name=\"G\"><Property><Get/></Property>"
                          "</Function></FBlock></FunctionCatalog>")
            << QStringList{"01000301 B.G.Get: "} << QStringList() << 0;
        // The Id 9 of Description is taken by the following Function, which has no Id of its own.
        QTest::newRow("description element read as a function")
            << QByteArray("<FunctionCatalog><FBlock Id=\"1\" Name=\"B\"><Description Id=\"9\" Name=\"D\"/>"
                          "<Function Name=\"F\"><Property><Get/></Property></Function></FBlock></FunctionCatalog>")
            << QStringList{"01000901 B.F.Get: "} << QStringList() << 0;
        // TSLongLong gives size 8, TVoid size 1, TBoolean a Bool, TLengthCodedString a String and
        // TBitField a Bitfield. TRecord gives no signal.
        QTest::newRow("data types")
            << QByteArray("<FunctionCatalog><FBlock Id=\"1\" Name=\"B\"><Function Id=\"2\" Name=\"F\"><Parameters>"
                          "<Parameter Name=\"a\"><DataType><TSLongLong/></DataType></Parameter>"
                          "<Parameter Name=\"b\"><DataType><TVoid/></DataType></Parameter>"
                          "<Parameter Name=\"c\"><DataType><TRecord/></DataType></Parameter>"
                          "<Parameter Name=\"d\"><DataType><TBoolean/></DataType></Parameter>"
                          "<Parameter Name=\"e\"><DataType><TLengthCodedString/></DataType></Parameter>"
                          "<Parameter Name=\"f\"><DataType><TBitField/></DataType></Parameter>"
                          "</Parameters><Property><Status><ParameterReference Name=\"a\"/><ParameterReference Name=\"b\"/>"
                          "<ParameterReference Name=\"c\"/><ParameterReference Name=\"d\"/><ParameterReference Name=\"e\"/>"
                          "<ParameterReference Name=\"f\"/></Status></Property></Function></FBlock></FunctionCatalog>")
            << QStringList{"0100020c B.F.Status: Number a 1000 size8, Number b 1000 size1, Bool d 1000, String e 1000, "
                           "Bitfield f 1000"}
            << QStringList() << 0;
        // Each unresolved name is reported in a warning and skipped, which leaves Status without
        // signals.
        QTest::newRow("unresolved references skipped")
            << QByteArray("<FunctionCatalog><FBlock Id=\"1\" Name=\"B\"><SharedFunctionReference Name=\"NoFunction\"/>"
                          "<Function Id=\"2\" Name=\"F\"><Parameters><SharedParameterReference Name=\"NoShared\"/>"
                          "</Parameters><Property><Status><ParameterReference Name=\"NoParameter\"/></Status></Property>"
                          "</Function></FBlock></FunctionCatalog>")
            << QStringList{"0100020c B.F.Status: "}
            << QStringList{"NoFunction", "NoShared", "NoParameter"} << 0;
        // References resolve to SharedFunctions and SharedParameters defined after the FBlock that
        // uses them.
        QTest::newRow("shared definitions")
            << QByteArray("<FunctionCatalog><FBlock Id=\"1\" Name=\"B\"><SharedFunctionReference Name=\"SF\"/></FBlock>"
                          "<SharedFunctions><SharedFunction Name=\"SF\"><Function Id=\"5\" Name=\"Real\"><Parameters>"
                          "<SharedParameterReference Name=\"SP\"/></Parameters><Method><Result>"
                          "<ParameterReference Name=\"Def\"/></Result></Method></Function></SharedFunction>"
                          "</SharedFunctions><SharedParameters><SharedParameter Name=\"SP\"><Parameter Name=\"Def\">"
                          "<DataType><TULong/></DataType></Parameter></SharedParameter></SharedParameters>"
                          "</FunctionCatalog>")
            << QStringList{"0100050c B.Real.Result: Number Def 1000 size4"} << QStringList() << 0;
        // A ParameterReference may name a SharedParameter directly, and then gets the parameter
        // inside it, Def.
        QTest::newRow("shared parameter referenced directly")
            << QByteArray("<FunctionCatalog><SharedParameters><SharedParameter Name=\"SP\"><Parameter Name=\"Def\">"
                          "<DataType><TEnum/></DataType></Parameter></SharedParameter></SharedParameters>"
                          "<FBlock Id=\"1\" Name=\"B\"><Function Id=\"2\" Name=\"F\"><Property><Get/><Status>"
                          "<ParameterReference Name=\"SP\"/></Status></Property></Function></FBlock></FunctionCatalog>")
            << QStringList{"01000201 B.F.Get: ", "0100020c B.F.Status: Enum Def 1002"} << QStringList() << 0;
        // Later duplicates are ignored: SP keeps First, q keeps TUWord and SF keeps One.
        // Referencing SP directly repeats First, so Status has three signals.
        QTest::newRow("the first definition of a name counts")
            << QByteArray("<FunctionCatalog><SharedParameters>"
                          "<SharedParameter Name=\"SP\"><Parameter Name=\"First\"><DataType><TUByte/></DataType>"
                          "</Parameter></SharedParameter><SharedParameter Name=\"SP\"><Parameter Name=\"Second\">"
                          "<DataType><TBool/></DataType></Parameter></SharedParameter></SharedParameters>"
                          "<SharedFunctions><SharedFunction Name=\"SF\"><Function Id=\"5\" Name=\"One\"><Parameters>"
                          "<SharedParameterReference Name=\"SP\"/><Parameter Name=\"q\"><DataType><TUWord/></DataType>"
                          "</Parameter><Parameter Name=\"q\"><DataType><TEnum/></DataType></Parameter></Parameters>"
                          "<Property><Status><ParameterReference Name=\"First\"/><ParameterReference Name=\"q\"/>"
                          "<ParameterReference Name=\"SP\"/></Status></Property></Function></SharedFunction>"
                          "<SharedFunction Name=\"SF\"><Function Id=\"6\" Name=\"Two\"><Property><Get/></Property>"
                          "</Function></SharedFunction></SharedFunctions>"
                          "<FBlock Id=\"1\" Name=\"B\"><SharedFunctionReference Name=\"SF\"/></FBlock></FunctionCatalog>")
            << QStringList{"0100050c B.One.Status: Number First 1000 size1, Number q 1000 size2, Number First 1000 size1"}
            << QStringList() << 0;
        // Shared definitions without any FBlock give an empty table, and the load still succeeds.
        QTest::newRow("only shared definitions")
            << QByteArray("<FunctionCatalog><SharedParameters><SharedParameter Name=\"SP\"><Parameter Name=\"D\"/>"
                          "</SharedParameter></SharedParameters></FunctionCatalog>")
            << QStringList() << QStringList() << 0;
        // A comment placed first inside each element, shared function S included, must not stop
        // the elements after it.
        QTest::newRow("comment as first child")
            << QByteArray("<FunctionCatalog><FBlock Id=\"1\" Name=\"B\"><!-- c --><Function Id=\"2\" Name=\"F\"><Parameters>"
                          "<!-- c --><Parameter Name=\"p\"><!-- c --><DataType><!-- c --><TUByte/></DataType></Parameter>"
                          "</Parameters><Property><!-- c --><Get><!-- c --><ParameterReference Name=\"p\"/></Get>"
                          "</Property></Function></FBlock><SharedFunctions><SharedFunction Name=\"S\"><!-- c -->"
                          "<Function Id=\"3\" Name=\"G\"><Property><Set/></Property></Function></SharedFunction>"
                          "</SharedFunctions><FBlock Id=\"2\" Name=\"C\"><SharedFunctionReference Name=\"S\"/></FBlock>"
                          "</FunctionCatalog>")
            << QStringList{"01000201 B.F.Get: Number p 0002 size1", "02000300 C.G.Set: "} << QStringList() << 0;
    }

    // The handler is installed only for the open call, and nullptr restores Qt's default handler.
    // The protocol's offset and id positions are the same for every row. The size check catches
    // surplus messages, while contains checks the listed ones.
    void vocomCatalogue()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, warnings);
        QFETCH(int, mandatory);
        Translator translator;
        qInstallMessageHandler(recordWarnings);
        const bool bResult = translator.openVoComXmlFile(file(xml));
        qInstallMessageHandler(nullptr);
        QVERIFY(bResult);
        QCOMPARE(translator.mode(), Translator::MODE_VOCOM);
        QVERIFY(vocomProtocol(translator));
        QCOMPARE(vocomProtocol(translator)->offset(), 3u);
        QCOMPARE(vocomProtocol(translator)->messageIdPositions(), QStringLiteral("4,7-9"));
        const QStringList lMessages = vocomMessages(translator);
        QCOMPARE(lMessages.size(), expected.size() + mandatory);
        for (const QString& strMessage : expected)
            QVERIFY2(lMessages.contains(strMessage), qPrintable(strMessage));
        for (const QString& strWarning : warnings) {
            bool bFound = false;
            for (const QString& strLine : std::as_const(g_lWarnings))
                bFound = bFound || strLine.contains(strWarning);
            QVERIFY2(bFound, qPrintable(strWarning));
        }
    }

    // FBlock 8 gets 16 mandatory messages and FBlock 7 none, so the table holds 16. A Version
    // Status frame then decodes through one of those definitions.
    void mandatoryFunctions()
    {
        Translator translator;
        QVERIFY(translator.openVoComXmlFile(file("<FunctionCatalog><FBlock Id=\"8\" Name=\"Amplifier\"/>"
                                                 "<FBlock Id=\"7\" Name=\"Small\"/></FunctionCatalog>")));
        const QStringList lMessages = vocomMessages(translator);
        QCOMPARE(lMessages.size(), 16);
        QVERIFY(lMessages.contains(QStringLiteral(
            "0800100c Amplifier.Version.Status: Number Major 1000 size1, Number Minor 1000 size1, Number Build 1000 size1")));
        QVERIFY(lMessages.contains(QStringLiteral(
            "0800000f Amplifier.FktIDs.Error: Number ErrorCode 8000 size1, Number ErrorInfo 8000 size1, Stream Data 8000")));
        QVERIFY(lMessages.contains(QStringLiteral(
            "08000100 Amplifier.Notification.Set: Number Control 0001 size1, Number DeviceID 0001 size2, Stream FktIDList 0001")));
        QVERIFY(lMessages.contains(QStringLiteral("08001001 Amplifier.Version.Get: ")));
        // Function 0x010 with op type 12 is Version.Status, and each one-byte number prints as two
        // hex digits.
        QCOMPARE(decode(translator, Translator::MODE_VOCOM, telmComFrame(8, 0x010, 12, bytes("01 02 03"))),
                 QStringLiteral("Amplifier.Version.Status,Major=01,Minor=02,Build=03"));
    }

    // The catalogue's own definition of a mandatory function stays.
    void ownVersionKept()
    {
        // The catalogue defines Version itself. The total staying at 16 shows that its Status took
        // the mandatory one's place instead of adding a line.
        Translator translator;
        QVERIFY(translator.openVoComXmlFile(file(
            "<FunctionCatalog><FBlock Id=\"8\" Name=\"Amp\"><Function Id=\"16\" Name=\"Version\"><Parameters>"
            "<Parameter Name=\"Text\"><DataType><TString/></DataType></Parameter></Parameters><Property><Status>"
            "<ParameterReference Name=\"Text\"/></Status></Property></Function></FBlock></FunctionCatalog>")));
        const QStringList lMessages = vocomMessages(translator);
        QCOMPARE(lMessages.size(), 16);
        QVERIFY(lMessages.contains(QStringLiteral("0800100c Amp.Version.Status: String Text 1000")));
        // The parameter bytes 76 31 are the characters v and 1, and they show up as the String
        // Text.
        QCOMPARE(decode(translator, Translator::MODE_VOCOM, telmComFrame(8, 0x010, 12, bytes("02 76 31 00"))),
                 QStringLiteral("Amp.Version.Status,Text=v1"));
    }

    // Each row must fail with one warning that names the given line and a column; vocom picks
    // which import is used.
    void malformed_data()
    {
        QTest::addColumn<bool>("vocom");
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("position");
        QTest::newRow("most, unclosed") << false << QByteArray("<FunctionCatalog>\n<FBlock>\n</FunctionCatalog>") << "line 3";
        QTest::newRow("vocom, unclosed") << true << QByteArray("<FunctionCatalog>\n<FBlock>\n</FunctionCatalog>") << "line 3";
        // An empty file still reports a position, so only the word "line" is checked.
        QTest::newRow("vocom, empty") << true << QByteArray() << "line";
        QTest::newRow("most, text") << false << QByteArray("BO_ 1 M: 8 X\n") << "line 1";
        // Far deeper than any catalogue: refused at once, before the depth can cost time or stack.
        const QByteArray aDeep = QByteArray("<FunctionCatalog>\n") + QByteArray("<FBlock>").repeated(100000)
                                 + QByteArray("</FBlock>").repeated(100000) + QByteArray("</FunctionCatalog>");
        QTest::newRow("most, deep") << false << aDeep << "line 2";
        QTest::newRow("vocom, deep") << true << aDeep << "line 2";
        const QByteArray aJustTooDeep = QByteArray("<FunctionCatalog>\n") + QByteArray("<FBlock>").repeated(128)
                                        + QByteArray("</FBlock>").repeated(128) + QByteArray("</FunctionCatalog>");
        QTest::newRow("most, one level too deep") << false << aJustTooDeep << "line 2";
    }

    // A failed load must leave MODE_NONE with no messages or protocols, and must report exactly
    // one warning.
    void malformed()
    {
        QFETCH(bool, vocom);
        QFETCH(QByteArray, xml);
        QFETCH(QString, position);
        Translator translator;
        qInstallMessageHandler(recordWarnings);
        const bool bResult = vocom ? translator.openVoComXmlFile(file(xml)) : translator.openMostXmlFile(file(xml));
        qInstallMessageHandler(nullptr);
        QVERIFY(!bResult);
        QCOMPARE(translator.mode(), Translator::MODE_NONE);
        QVERIFY(translator.protocols().isEmpty());
        QVERIFY(translator.messages().isEmpty());
        QCOMPARE(g_lWarnings.size(), 1);
        QVERIFY2(g_lWarnings.at(0).contains(position) && g_lWarnings.at(0).contains(QLatin1String("column")),
                 qPrintable(g_lWarnings.at(0)));
        // Nothing was taken: another kind still loads.
        QVERIFY(translator.openCanDbcFile(QStringLiteral(VORANTIS_TEST_DATA "/dbc/motohawk.dbc")));
    }

    void modes()
    {
        const QString strMost = file(Catalogues::mostCatalogue(sample()).toUtf8());
        const QString strVoCom = file(Catalogues::vocomCatalogue(sample()).toUtf8());
        // A translator created in MODE_CAN refuses both catalogue kinds and stays empty.
        Translator can(Translator::MODE_CAN);
        QVERIFY(!can.openMostXmlFile(strMost));
        QVERIFY(!can.openVoComXmlFile(strVoCom));
        QCOMPARE(can.mode(), Translator::MODE_CAN);
        QVERIFY(can.messages().isEmpty() && can.protocols().isEmpty());

        // A MODE_NONE translator stays in that mode after a missing file and an empty path, then
        // takes a MOST catalogue. After that it refuses VoCom, because its mode is now MOST.
        Translator none;
        QVERIFY(!none.openMostXmlFile(m_dir.filePath(QStringLiteral("missing.xml"))));
        QVERIFY(!none.openVoComXmlFile(QString()));
        QCOMPARE(none.mode(), Translator::MODE_NONE);
        QVERIFY(none.openMostXmlFile(strMost));
        QVERIFY(!none.openVoComXmlFile(strVoCom));
    }

    void reload_data()
    {
        QTest::addColumn<bool>("vocom");
        QTest::newRow("most") << false;
        QTest::newRow("vocom") << true;
    }

    // Loading the same catalogue six times must neither grow the message and signal counts nor
    // change the table, so a reload replaces what the earlier load created.
    void reload()
    {
        QFETCH(bool, vocom);
        const QList<CatalogueFBlock> lFBlocks = Catalogues::generated(3, 4) + sample();
        const QString strFile = file((vocom ? Catalogues::vocomCatalogue(lFBlocks) : Catalogues::mostCatalogue(lFBlocks)).toUtf8());
        Translator translator;
        auto load = [&] { return vocom ? translator.openVoComXmlFile(strFile) : translator.openMostXmlFile(strFile); };
        QVERIFY(load());
        const QStringList lOnce = vocom ? vocomMessages(translator) : mostMessages(translator);
        const qsizetype iMessages = translator.messages().size();
        const qsizetype iSignals = translator.signalList().size();
        QVERIFY(iSignals > 0);
        for (int i = 0; i < 5; ++i)
            QVERIFY(load());
        QCOMPARE(translator.messages().size(), iMessages);
        QCOMPARE(translator.signalList().size(), iSignals);
        QCOMPARE(vocom ? vocomMessages(translator) : mostMessages(translator), lOnce);
        QCOMPARE(translator.protocols().size(), vocom ? 1 : 0);
    }

    // A second catalogue adds to the first; what both define is the second one's.
    void secondCatalogueAdds_data()
    {
        QTest::addColumn<bool>("vocom");
        QTest::newRow("most") << false;
        QTest::newRow("vocom") << true;
    }

    void secondCatalogueAdds()
    {
        QFETCH(bool, vocom);
        // lFirst is a single generated FBlock. The second catalogue's AudioAmp and its Volume take
        // that FBlock's id and its first function's id, so both catalogues define the same keys.
        QList<CatalogueFBlock> lFirst = Catalogues::generated(1, 1);
        QList<CatalogueFBlock> lSecond = sample();
        lSecond.first().uId = lFirst.first().uId; // AudioAmp takes the id of Block0
        lSecond.first().lFunctions.first().uId = lFirst.first().lFunctions.first().uId;
        auto text = [vocom](const QList<CatalogueFBlock>& lFBlocks) {
            return (vocom ? Catalogues::vocomCatalogue(lFBlocks) : Catalogues::mostCatalogue(lFBlocks)).toUtf8();
        };
        Translator translator;
        const Translator::mode_e eMode = vocom ? Translator::MODE_VOCOM : Translator::MODE_MOST;
        auto load = [&](const QByteArray& aText) {
            return vocom ? translator.openVoComXmlFile(file(aText)) : translator.openMostXmlFile(file(aText));
        };
        QVERIFY(load(text(lFirst)));
        QVERIFY(load(text(lSecond)));
        QCOMPARE(translator.protocols().size(), vocom ? 1 : 0);
        // Block0's function 0x100 Status is now AudioAmp.Volume.Status; Set stays replaced as well.
        QCOMPARE(decode(translator, eMode, telmComFrame(0x20, 0x100, 12, bytes("0102 01 02 41 00"))),
                 QStringLiteral("AudioAmp.Volume.Status,Level=0102,Mute=01,Label=A"));
        // Tuner exists only in the second catalogue and is added beside what the first one loaded.
        QCOMPARE(decode(translator, eMode, telmComFrame(0x31, 0x010, 12, bytes("01 00 AA 07"))),
                 QStringLiteral("Tuner.Station.Status,Name={1.AA},Band=07"));
        // Loading the second catalogue again keeps the signal count unchanged.
        const qsizetype iSignals = translator.signalList().size();
        QVERIFY(load(text(lSecond)));
        QCOMPARE(translator.signalList().size(), iSignals);
    }

    // One description, both forms: the same frames give the same texts.
    void sameTextsBothForms_data()
    {
        QTest::addColumn<bool>("comments");
        QTest::addColumn<bool>("sharedParameters");
        QTest::addColumn<bool>("sharedFunctions");
        QTest::addColumn<bool>("sharedAfter");
        QTest::newRow("plain") << false << false << false << false;
        QTest::newRow("comments") << true << false << false << false;
        QTest::newRow("shared before") << false << true << true << false;
        QTest::newRow("shared after") << false << true << true << true;
        QTest::newRow("shared parameters only, after") << true << true << false << true;
    }

    void sameTextsBothForms()
    {
        QFETCH(bool, comments);
        QFETCH(bool, sharedParameters);
        QFETCH(bool, sharedFunctions);
        QFETCH(bool, sharedAfter);
        // The same FBlocks, written once as MOST and once as VoCom with the same options, must
        // decode every frame to the same text and the same result.
        const QList<CatalogueFBlock> lFBlocks = sample() + Catalogues::generated(2, 3);
        const CatalogueOptions options{comments, sharedParameters, sharedFunctions, sharedAfter};
        Translator most;
        Translator vocom;
        QVERIFY(most.openMostXmlFile(file(Catalogues::mostCatalogue(lFBlocks, options).toUtf8())));
        QVERIFY(vocom.openVoComXmlFile(file(Catalogues::vocomCatalogue(lFBlocks, options).toUtf8())));

        // The frames cover Set and Status of a property, Result and Error of Play, Tuner's stream
        // and a generated function. Numbers print as hex bytes in frame order.
        const QList<QPair<QByteArray, QString>> lFrames = {
            {telmComFrame(0x12, 0x401, 12, bytes("0102 01 02 48 69 00")), "AudioAmp.Volume.Status,Level=0102,Mute=01,Label=Hi"},
            {telmComFrame(0x12, 0x401, 0, bytes("0A0B")), "AudioAmp.Volume.Set,Level=0a0b"},
            {telmComFrame(0x12, 0x200, 12, bytes("00000007 0004 5800 11 2233")),
             "AudioAmp.Play.Result,Track=00000007,Info={4.\"X\".1122},Blob=33"},
            {telmComFrame(0x12, 0x200, 15, bytes("DEAD")), "AudioAmp.Play.Error,Blob=DEAD"},
            {telmComFrame(0x31, 0x010, 12, bytes("02 03 FF 41 42")), "Tuner.Station.Status,Name={2.FF41},Band=42"},
            {telmComFrame(0x21, 0x102, 12, bytes("0001 00 FFEE")), "Block1.Function2.Status,Level=0001,On=00,Data=FFEE"},
        };
        for (const auto& frame : lFrames) {
            int iMostResult = 0;
            int iVoComResult = 0;
            const QString strMost = decode(most, Translator::MODE_MOST, frame.first, &iMostResult);
            QCOMPARE(decode(vocom, Translator::MODE_VOCOM, frame.first, &iVoComResult), frame.second);
            QCOMPARE(strMost, frame.second);
            // Equal results that stay within the frame length show that both imports read the same
            // parameter bytes.
            QCOMPARE(iMostResult, iVoComResult);
            QVERIFY(iMostResult <= frame.first.size());
        }
        // Unknown function, short frame, wrong mode.
        QCOMPARE(decode(most, Translator::MODE_MOST, telmComFrame(0x12, 0x402, 12, bytes("01"))), QString());
        // left(12) cuts off the op type byte, so the 13-byte header is incomplete.
        QCOMPARE(decode(most, Translator::MODE_MOST, telmComFrame(0x12, 0x401, 12, QByteArray()).left(12)), QString());
        // Asking a MOST-loaded translator for MODE_VOCOM yields no text.
        QCOMPARE(decode(most, Translator::MODE_VOCOM, telmComFrame(0x12, 0x401, 12, bytes("01"))), QString());
    }

    // Beside the messages and signals it makes, an import holds a few times the file at most, whether the
    // content comes in one FBlock or in many, in shared definitions or in place.
    void workingMemory_data()
    {
        // Rows compare one FBlock of 600 functions with 60 FBlocks of 10, the same 600 functions
        // in all, across plain, commented and shared layouts.
        QTest::addColumn<bool>("vocom");
        QTest::addColumn<int>("fblocks");
        QTest::addColumn<int>("functions");
        QTest::addColumn<CatalogueOptions>("options");
        const CatalogueOptions plain;
        CatalogueOptions comments;
        comments.bComments = true;
        CatalogueOptions shared;
        shared.bSharedParameters = true;
        shared.bSharedFunctions = true;
        CatalogueOptions sharedAfter = shared;
        sharedAfter.bSharedAfter = true;
        QTest::newRow("MOST, one FBlock") << false << 1 << 600 << plain;
        QTest::newRow("MOST, many FBlocks") << false << 60 << 10 << plain;
        QTest::newRow("MOST, one FBlock with comments") << false << 1 << 600 << comments;
        QTest::newRow("VoCom, one FBlock") << true << 1 << 600 << plain;
        QTest::newRow("VoCom, many FBlocks") << true << 60 << 10 << plain;
        QTest::newRow("VoCom, one FBlock of shared definitions") << true << 1 << 600 << shared;
        QTest::newRow("VoCom, shared definitions after many FBlocks") << true << 60 << 10 << sharedAfter;
    }

    void workingMemory()
    {
        QFETCH(bool, vocom);
        QFETCH(int, fblocks);
        QFETCH(int, functions);
        QFETCH(CatalogueOptions, options);
        // Skipped when HeapPeak cannot count the heap.
        if (!HeapPeak::available())
            QSKIP("the heap is counted through the address sanitizer's hooks");
        const QList<CatalogueFBlock> lFBlocks = Catalogues::generated(fblocks, functions);
        const QByteArray aText = (vocom ? Catalogues::vocomCatalogue(lFBlocks, options)
                                        : Catalogues::mostCatalogue(lFBlocks, options)).toUtf8();
        Translator translator;
        bool bOk = false;
        // The import runs on the text directly, with no file, so only its own allocations fall
        // inside the measured call.
        const qint64 iPeak = HeapPeak::of([&] {
            bOk = vocom ? TranslatorImportVoComXml(&translator).import(aText)
                        : TranslatorImportMostXml(&translator).import(aText);
        });
        QVERIFY(bOk);
        QVERIFY(!translator.messages().isEmpty());
        // The bound applies to the peak minus HeapPeak::lastHeld(). A 100000-byte file, for
        // example, may use up to 400000 such bytes.
        const qint64 iWorking = iPeak - HeapPeak::lastHeld();
        QVERIFY2(iWorking <= 4 * aText.size(),
                 qPrintable(QStringLiteral("%1 bytes held beside the messages for a file of %2 bytes")
                                .arg(iWorking)
                                .arg(aText.size())));
    }

    // The result counts the 13 header bytes and the parameters read, so frames back to back can be walked.
    void resultCountsTheFrame()
    {
        // The result must cover the 13 header bytes and the 2 parameter bytes, 15 in all, and must
        // leave the trailing FFFF unread, so it marks where a following frame would begin.
        Translator translator;
        QVERIFY(translator.openMostXmlFile(file(Catalogues::mostCatalogue(sample()).toUtf8())));
        const QByteArray aFirst = telmComFrame(0x12, 0x401, 0, bytes("0A0B"));
        int iResult = 0;
        QCOMPARE(decode(translator, Translator::MODE_MOST, aFirst + bytes("FFFF"), &iResult),
                 QStringLiteral("AudioAmp.Volume.Set,Level=0a0b"));
        QCOMPARE(iResult, int(aFirst.size()));
    }
};

// Runs the tests without a GUI application; the moc include supplies the Q_OBJECT code for the
// class declared in this .cpp file.
QTEST_GUILESS_MAIN(TestTranslatorCatalogues)
#include "tst_translatorcatalogues.moc"
