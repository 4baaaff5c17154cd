// A received chunk as text or as bytes for the framing, and the bytes of a UTF-8 character that arrives split
// across chunks.
#include "app/messagecollector.h"

#include "app/messagecollector_common.h"

#include <utility>

using namespace MessageCollectorShared;

QString MessageCollector::decodeUtf8(const QByteArray& baBytes)
{
    QByteArray baAll = baBytes;
    if (!m_baUtf8Pending.isEmpty())
        baAll.prepend(std::exchange(m_baUtf8Pending, QByteArray()));
    const qsizetype iTail = incompleteUtf8Tail(baAll);
    if (iTail == 0)
        return QString::fromUtf8(baAll);
    m_baUtf8Pending = baAll.right(iTail);
    return QString::fromUtf8(baAll.constData(), baAll.size() - iTail);
}

QString MessageCollector::takeUtf8Pending()
{
    // Decoded as it is (a broken character) once nothing completes it any more.
    return QString::fromUtf8(std::exchange(m_baUtf8Pending, QByteArray()));
}

QString MessageCollector::chunkText(const Message& mMsg)
{
    if (m_bBinaryMode) {
        if (mMsg.m_baPayload.isEmpty())
            return QString::fromUtf8(QByteArray::fromHex(mMsg.m_strPayload.toLatin1()));
        QString strHex;
        appendHex(strHex, mMsg.m_baPayload);
        return strHex;
    }
    if (!mMsg.m_baPayload.isEmpty())
        return decodeUtf8(mMsg.m_baPayload);
    // A time-out leaves an unfinished character waiting; the link's end, or text that cannot complete it, lets it go.
    if (m_baUtf8Pending.isEmpty() || (mMsg.m_strPayload.isEmpty() && !m_bLinkEnds))
        return mMsg.m_strPayload;
    return takeUtf8Pending() + mMsg.m_strPayload;
}

QByteArray MessageCollector::chunkBytes(const Message& mMsg)
{
    if (m_bBinaryMode) {
        if (mMsg.m_baPayload.isEmpty())
            return QByteArray::fromHex(mMsg.m_strPayload.toLatin1());
        QByteArray baHex;
        appendHex(baHex, mMsg.m_baPayload);
        return baHex;
    }
    if (!mMsg.m_baPayload.isEmpty())
        return mMsg.m_baPayload;
    return mMsg.m_strPayload.toUtf8();
}
