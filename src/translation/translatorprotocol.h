// A way of finding messages in a frame: the bytes at its id positions name a message in its table or
// match one of its regular expressions.
#pragma once

#include "translation/translatornode.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QString>

class Translator;
class TranslatorMessage;

// A named way of finding messages in a frame: the bytes at the id positions (shifted by the offset) form the
// frame's id text, which names a message in the table or matches one of the regular expressions.
class TranslatorProtocol : public QObject
{
    Q_OBJECT

public:
    // Made by Translator::createProtocol only.
    TranslatorProtocol(Translator* pTranslator, const QString& strName, uint uOffset,
                       const QString& strMessageIdPositions);
    ~TranslatorProtocol() override;

    // The frame's id text: the bytes at the id positions as lower-case hexadecimal.
    QString getMessageId(const QByteArray& aFrom) const;
    // The same into strId; iIdEnd becomes the end of the last id byte read (0 when none was read).
    void getMessageId(const QByteArray& aFrom, QString& strId, qint64& iIdEnd) const;
    // getMessageById for a text that is lower case already, as frame id texts are.
    TranslatorMessage* findMessage(const QString& strLowerId) const;
    // Puts pMessage into the table under strKey (lower case), replacing what was there; no row is added.
    void insertMessage(const QString& strKey, TranslatorMessage* pMessage);
    // The message in the table under strKey, without the regular expressions.
    TranslatorMessage* tableMessage(const QString& strKey) const { return m_hMessages.value(strKey); }
    // Takes messages that are about to be deleted out of the table and the expression list.
    void removeMessages(const QSet<TranslatorMessage*>& setMessages);

    const QString& name() const { return m_strName; }
    uint offset() const { return m_uOffset; }
    const QString& messageIdPositions() const { return m_strMessageIdPositions; }
    const QList<QPair<uint, uint>>& messageIdPositionList() const { return m_lMessageIdPositions; }
    TranslatorNode* treeItem() { return &m_treeItem; }
    // The rows below this protocol changed.
    void itemChanged();

    // The (start, count) entries of an id-position text such as "4,7-9"; entries that are no number, and ranges
    // that end before they start, are left out.
    static QList<QPair<uint, uint>> parseMessageIdPositions(const QString& strMessageIdPositions);

public Q_SLOTS:
    QString getName();
    TranslatorProtocol* append(TranslatorMessage* pMessage);
    TranslatorProtocol* append(TranslatorMessage* pMessage, QString strRegExp);
    TranslatorMessage* getMessage(QString strId);
    TranslatorMessage* getMessageById(QString strId);

private:
    // The checks both appends share; false when pMessage may not be appended.
    bool checkAppend(TranslatorMessage* pMessage, const QString& strKey, bool bByRegExp);
    // The first message whose expression matches strId.
    TranslatorMessage* matchRegExp(const QString& strId) const;
    // pMessage itself, or its copy when another protocol has it already; its row goes below this one.
    TranslatorMessage* takeMessage(TranslatorMessage* pMessage);

    Translator* m_pTranslator = nullptr;
    QString m_strName;
    QString m_strMessageIdPositions;
    QList<QPair<uint, uint>> m_lMessageIdPositions;
    QHash<QString, TranslatorMessage*> m_hMessages;
    QList<QPair<QRegularExpression, TranslatorMessage*>> m_lRegExpMessages;
    TranslatorNode m_treeItem;
    uint m_uOffset = 0;
};
