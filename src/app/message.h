// The value passed along every line of a project: received data, commands, responses and data to send, cheap
// to copy, with look-ups of named parameters in its text.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

// The value that travels through the whole system: received data, commands, responses and data to send.
// Every field is implicitly shared, so a copy costs a few reference-count increments. The type is a plain
// value (no QObject base) because an object base would allocate on every copy of every message.
class Message
{
public:
    Message() = default;
    Message(const QString& strSource, const QString& strTarget, const QDateTime& tTimestamp,
            const QString& strPayload, const QString& strMetadata);
    Message(const QString& strSource, const QString& strTarget, const QDateTime& tTimestamp,
            const QByteArray& baPayload, const QString& strMetadata);
    Message(const Message&) = default;
    Message(Message&&) noexcept = default;
    Message& operator=(const Message&) = default;
    Message& operator=(Message&&) noexcept = default;
    virtual ~Message() = default;

    // Looks for an item "key=value" in the text (or, when the text holds no match of the pattern, the
    // metadata) and returns the captured value with the key removed.
    QString findParameter(const QString& strSeparator, const QString& strPattern, const QString& strKey) const;
    // Returns what follows "name" (and one "=") in the first separated part that begins with name.
    QString getParameter(const QString& strSeparator, const QString& strName) const;

    QString m_strSource;
    QString m_strSourceProject;
    QString m_strTarget;
    QString m_strTargetProject;
    QDateTime m_tTimestamp;
    QString m_strPayload;
    QByteArray m_baPayload;
    QString m_strMetadata;
    bool m_bRaw = false;
    // The bytes carry their own frame boundaries (byte stuffing), so a driver may write them in several chunks
    // when they exceed its write limit.
    bool m_bSelfDelimited = false;
    // A mark that carries no data: the link's byte stream ended here (its peer closed, another peer was taken, the
    // device was closed or opened again), so what follows begins a new stream. Decoders of a stream settle what
    // they hold of the old one; the communication object hands the mark to them alone.
    bool m_bStreamEnd = false;
};

Q_DECLARE_METATYPE(Message)

// Registers the type for queued connections under the name "Message"; safe to call more than once.
void registerMessageMetaType();
