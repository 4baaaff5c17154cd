// Turns received messages into decoded text with a translator, on the CAN, TelmCom or script path.
#pragma once

#include "app/message.h"
#include "translation/translator.h"

#include <QByteArray>
#include <QString>

class ReceiveDecoderHost;

// Turns received messages into decoded text with a translator: CAN frames as the CAN device delivers them,
// TelmCom frames back to back, and byte payloads for script-defined protocols. Every received message leaves
// exactly once on the CAN and TelmCom paths, decoded or unchanged.
class ReceiveDecoder
{
public:
    enum path_e { PATH_NONE, PATH_CAN, PATH_TELMCOM, PATH_SCRIPT };

    ReceiveDecoder(Translator& translator, ReceiveDecoderHost& host);

    // The path the configured files select: TelmCom first, then script, then CAN; a MOST catalogue alone
    // decodes TelmCom frames too.
    static path_e pathFor(const QString& strCanFile, const QString& strMostFile, const QString& strTelmComFile,
                          const QString& strScriptFile);
    void setPath(path_e ePath, Translator::mode_e eTelmComMode = Translator::MODE_VOCOM);
    path_e path() const { return m_ePath; }

    // Decodes the message on the chosen path; what is not decoded goes on unchanged.
    void decode(const Message& mMsg);

    void decodeCan(const Message& mMsg);
    void decodeTelmCom(const Message& mMsg, Translator::mode_e eMode);
    void decodeScript(const Message& mMsg);

private:
    // Decodes the TelmCom frame at iPos; false when it is none or nothing decodes it.
    bool decodeTelmComFrame(const QByteArray& aBytes, QStringView strText, Translator::mode_e eMode, int& iPos,
                            QString& strTo, QString& strMetadata);
    void passOn(const Message& mMsg);

    Translator& m_translator;
    ReceiveDecoderHost& m_host;
    path_e m_ePath = PATH_NONE;
    Translator::mode_e m_eTelmComMode = Translator::MODE_VOCOM;
};
