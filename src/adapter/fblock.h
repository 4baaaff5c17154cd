// A function block of the adapter as scripts see it: ids, pins, whether it is active, what it conflicts with.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

// One function-block instance of the adapter. Scripts read the fields as properties; the adapter object owns
// the records and replaces them when its variant changes.
class FBlock : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive CONSTANT)
    Q_PROPERTY(int fblockId READ fblockId CONSTANT)
    Q_PROPERTY(int instId READ instId CONSTANT)
    Q_PROPERTY(int key READ key CONSTANT)
    Q_PROPERTY(int pinCount READ pinCount CONSTANT)
    Q_PROPERTY(int interruptMask READ interruptMask CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QList<int> conflictKeys READ conflictKeyList CONSTANT)

public:
    FBlock(quint8 uFBlockId, quint8 uInstId, quint8 uPinCount);

    bool isActive() const { return m_bActive; }
    int fblockId() const { return m_uFBlockId; }
    int instId() const { return m_uInstId; }
    int key() const { return m_uKey; }
    int pinCount() const { return m_uPinCount; }
    int interruptMask() const { return m_uInterruptMask; }
    QString name() const { return m_strName; }
    QList<int> conflictKeyList() const;

    bool m_bActive = false;
    quint8 m_uFBlockId = 0;
    quint8 m_uInstId = 0;
    quint16 m_uKey = 0;
    quint8 m_uPinCount = 0;
    quint8 m_uInterruptMask = 0;
    QString m_strName;
    QList<quint16> m_lConflictKeys;
};
